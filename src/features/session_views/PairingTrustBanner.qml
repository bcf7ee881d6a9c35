import QtQuick
import Velloquin

// Above the conversation list: the limited-content notice while this device is limited, else one
// banner per other device that waits for confirmation. trusted() fires when this device has just been
// confirmed (the list passes a refresh of its conversations).
Column {
    id: banner

    signal trusted()

    objectName: "pairingTrustBanner"
    implicitWidth: 360

    ContentTrustModel {
        id: trust

        refreshOnShow: true
        onTrusted: banner.trusted()
    }

    ContentLimitNotice {
        visible: trust.limited
        width: parent.width
    }
    Repeater {
        model: trust.limited ? [] : trust.pendingIds

        PendingPhoneBanner {
            required property string modelData

            width: banner.width
            deviceId: modelData
            padded: true
        }
    }
}
