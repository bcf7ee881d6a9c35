import QtQuick
import Velloquin

// Above the conversation list: the limited-content notice while this device is limited, else one
// banner per other device that waits for confirmation. trusted() fires when this device has just been
// confirmed (the list passes a refresh of its conversations).
Column {
    id: banner

    signal trusted()

    objectName: "pairingTrustBanner"

    ContentTrustModel {
        id: trust

        refreshOnShow: true
        onTrusted: banner.trusted()
    }

    ContentLimitNotice {
        visible: trust.limited
        width: parent.width
    }
    // The delegates read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Repeater {
        model: trust.limited ? [] : trust.pendingIds

        PendingPhoneBanner {
            required property string modelData

            width: banner.width
            deviceId: modelData
            padded: true
        }
    }
    // qmllint enable unqualified
}
