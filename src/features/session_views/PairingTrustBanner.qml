import QtQuick
import Velloquin

// Above the conversation list: the limited-content notice while this device is limited, else one
// banner per other device that waits for confirmation. trusted() fires when this device has just been
// confirmed (the list passes a refresh of its conversations).
Column {
    id: banner

    // This device sees chat and files only from the moment it was paired.
    readonly property bool limited: trust.limited
    // Something to show: the notice, or a device waiting.
    readonly property bool shown: trust.limited || trust.pendingIds.length > 0

    signal trusted()

    objectName: "pairingTrustBanner"

    ContentTrustModel {
        id: trust

        refreshOnShow: true
        onTrusted: banner.trusted()
    }

    // Inset as the other banners above a list.
    Item {
        width: parent.width
        height: notice.height + 4
        visible: trust.limited

        ContentLimitNotice {
            id: notice

            x: 12
            y: 4
            width: parent.width - 24
        }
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
