import QtQuick
import Velloquin

// One line of the history: a day header ({header}), or a call with the other side's avatar (square for
// a client, a phone without a name), the name with a colleague's extension, the direction and its
// description (missed ones in the missed colour), the time and the call-back button. The whole call is
// one button for assistive technology, read as its title, description and time.
Item {
    id: row

    property var entry: ({})
    property bool canDial: false
    readonly property bool isHeader: entry.header !== undefined
    readonly property color lineColor: entry.missed ? PbxTheme.colors.danger : PbxTheme.colors.textMuted

    signal callBack()
    signal opened()

    implicitHeight: isHeader ? header.implicitHeight + 8 : 64

    PbxGroupHeader {
        id: header

        x: 16
        y: 8
        width: parent.width - 32
        visible: row.isHeader
        title: row.entry.header || ""
    }

    Rectangle {
        id: call

        anchors.fill: parent
        visible: !row.isHeader
        color: press.pressed ? PbxTheme.colors.muted : "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.entry.label || ""
        Accessible.onPressAction: row.opened()
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                event.accepted = true
                if (!event.isAutoRepeat)
                    row.opened()
            }
        }

        TapHandler {
            id: press

            onTapped: row.opened()
        }
        PbxFocusRing { shown: call.activeFocus; radius: 0 }
        PbxRowDivider {
            width: parent.width - 72
            anchors.right: parent.right
            visible: row.entry.divided === true
        }
        PbxAvatar {
            id: avatar

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 40
            tone: "muted"
            name: row.entry.avatarName || ""
            icon: (row.entry.avatarName || "").length > 0 ? "" : "phone"
            square: row.entry.isClient === true
            Accessible.ignored: true
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Row {
                width: parent.width
                spacing: 6

                PbxText {
                    width: Math.min(implicitWidth, parent.width - (extension.visible ? extension.implicitWidth + 6 : 0))
                    textStyle: PbxTheme.type.titleSmall
                    elide: Text.ElideRight
                    text: row.entry.title || ""
                    Accessible.ignored: true
                }
                PbxText {
                    id: extension

                    visible: text.length > 0
                    textStyle: PbxTheme.type.titleSmall
                    color: PbxTheme.colors.textMuted
                    text: row.entry.extension || ""
                    Accessible.ignored: true
                }
            }
            Row {
                width: parent.width
                spacing: 4

                PbxIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    color: row.lineColor
                    name: row.entry.outgoing ? "phone-outgoing" : (row.entry.missed ? "phone-missed" : "phone-incoming")
                }
                PbxText {
                    width: parent.width - 18
                    textStyle: PbxTheme.type.bodySmall
                    font.weight: row.entry.missed ? Font.Medium : Font.Normal
                    color: row.lineColor
                    elide: Text.ElideRight
                    text: row.entry.description || ""
                    Accessible.ignored: true
                }
            }
        }
        Row {
            id: trailing

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            PbxText {
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: row.entry.time || ""
                Accessible.ignored: true
            }
            PbxButton {
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "phone"
                iconColor: PbxTheme.colors.primary
                visible: row.entry.callable === true
                enabled: row.canDial
                Accessible.name: row.entry.callTip || ""
                onClicked: row.callBack()

                PbxToolTip {
                    text: row.entry.callTip || ""
                }
            }
        }
    }
}
