import QtQuick
import Velloquin

// What a device with limited content access sees of chat and files; nothing otherwise.
Item {
    id: notice

    objectName: "contentLimitNotice"
    implicitWidth: 360
    implicitHeight: trust.limited ? banner.implicitHeight : 0
    visible: trust.limited

    ContentTrustModel {
        id: trust
    }

    PbxInfoBanner {
        id: banner

        objectName: "contentLimitBanner"
        width: parent.width
        warning: trust.strong
        icon: trust.strong ? "triangle-alert" : "clock"
        title: trust.noticeTitle
        body: trust.noticeBody
    }
}
