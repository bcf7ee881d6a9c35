import QtQuick
import Velloquin

// One status line: a dot in the tone's colour (or a turning loader while busy), the message, an
// optional action and an optional detail under it. tone: "ready", "pending", "idle" or "broken" (the
// broken line stands on a red plate). Changes of the message are announced.
Column {
    id: status

    property string message
    property string tone: "ready"
    property string detail
    property string actionLabel
    property bool busy: false

    readonly property bool broken: tone === "broken"
    readonly property bool hasAction: actionLabel.length > 0

    signal action()

    spacing: 0
    Accessible.role: Accessible.StatusBar
    Accessible.name: message + (detail.length > 0 ? ". " + detail : "")

    PbxLiveRegion {
        target: status
        text: status.message
    }

    Rectangle {
        id: line

        width: status.width
        implicitWidth: row.implicitWidth
        height: Math.max(status.broken || status.hasAction ? 36 : 20, row.implicitHeight)
        radius: 10
        color: status.broken ? PbxTheme.colors.dangerSoft : "transparent"

        Row {
            id: row

            readonly property real leftPad: status.broken ? 12 : 0
            readonly property real rightPad: status.hasAction ? 4 : (status.broken ? 12 : 0)

            x: leftPad
            width: line.width - leftPad - rightPad
            height: parent.height
            spacing: 8

            Item {
                width: status.busy ? 16 : 8
                height: parent.height

                PbxIcon {
                    id: loader

                    y: line.height > 20 ? (line.height - 16) / 2 : 2
                    visible: status.busy
                    name: "loader"
                    size: 16
                    color: PbxTheme.colors.textMuted
                    RotationAnimator on rotation {
                        running: status.busy && status.visible
                        from: 0
                        to: 360
                        loops: Animation.Infinite
                        duration: 1000
                    }
                }
                Rectangle {
                    y: line.height > 20 ? (line.height - 8) / 2 : 6
                    visible: !status.busy
                    width: 8
                    height: 8
                    radius: 4
                    color: status.tone === "ready" ? PbxTheme.colors.online
                         : status.tone === "pending" ? PbxTheme.colors.warning
                         : status.broken ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                }
            }
            PbxText {
                objectName: "statusMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - (status.busy ? 16 : 8) - 8 - (button.visible ? button.width + 8 : 0)
                topPadding: status.broken ? 8 : 0
                bottomPadding: status.broken ? 8 : 0
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, status.broken ? 500 : 400)
                color: status.broken ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                text: status.message
                Accessible.ignored: true
            }
            PbxButton {
                id: button

                anchors.verticalCenter: parent.verticalCenter
                visible: status.hasAction
                kind: "text"
                small: true
                implicitHeight: 36
                leftPadding: 10
                text: status.actionLabel
                iconColor: status.broken ? PbxTheme.colors.danger : "transparent"
                onClicked: status.action()
            }
        }
    }
    PbxText {
        visible: status.detail.length > 0
        width: status.width
        leftPadding: 16
        bottomPadding: 6
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.bodySmall
        text: status.detail
        Accessible.ignored: true
    }
}
