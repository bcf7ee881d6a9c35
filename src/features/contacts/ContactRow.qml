import QtQuick
import Velloquin

// One entry of the contacts lists: a group header ({group}), or a colleague or client with the avatar,
// the name (the user's own row marked), a second line (a colleague's presence label in its colour, then
// the number and department; a client's company and number) and the write and call buttons.
Item {
    id: row

    property var entry: ({})
    property bool divided: false
    property bool canDial: false
    readonly property bool isGroup: (entry.group || "").length > 0
    readonly property bool colleague: entry.presenceLabel !== undefined

    signal call()
    signal write()

    implicitHeight: isGroup ? header.implicitHeight : 68

    PbxGroupHeader {
        id: header

        x: 16
        width: parent.width - 32
        visible: row.isGroup
        title: row.entry.group || ""
    }

    Item {
        anchors.fill: parent
        visible: !row.isGroup

        PbxRowDivider {
            width: parent.width - 76
            anchors.right: parent.right
            visible: row.divided
        }
        PbxAvatar {
            id: avatar

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 44
            name: row.entry.name || ""
            presence: row.entry.presenceShape || ""
            Accessible.ignored: true
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Row {
                width: parent.width

                PbxText {
                    width: Math.min(implicitWidth, parent.width - own.implicitWidth)
                    textStyle: PbxTheme.type.titleSmall
                    elide: Text.ElideRight
                    text: row.entry.name || ""
                }
                PbxText {
                    id: own

                    textStyle: PbxTheme.type.titleSmall
                    color: PbxTheme.colors.textMuted
                    text: row.entry.ownMark || ""
                }
            }
            Row {
                width: parent.width
                spacing: 6

                PresenceMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: (row.entry.presenceShape || "").length > 0
                    shape: row.entry.presenceShape || "available"
                    size: 8
                }
                PbxText {
                    id: label

                    visible: row.colleague
                    width: Math.min(implicitWidth, parent.width - 14)
                    textStyle: PbxTheme.type.bodySmall
                    color: row.entry.presenceColor || PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: (row.entry.presenceLabel || "") + ((row.entry.detail || "").length > 0 ? "," : "")
                }
                PbxText {
                    width: Math.max(0, parent.width - (label.visible ? label.width + 14 : 0))
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: row.entry.detail || ""
                }
            }
        }
        Row {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter

            PbxButton {
                id: writeButton

                kind: "icon"
                iconName: "message-circle"
                iconColor: PbxTheme.colors.primary
                visible: (row.entry.personId || "").length > 0
                Accessible.name: row.entry.writeLabel || ""
                onClicked: row.write()

                PbxToolTip {
                    visible: writeButton.hovered
                    text: writeButton.Accessible.name
                }
            }
            PbxButton {
                id: callButton

                kind: "icon"
                iconName: "phone"
                iconColor: PbxTheme.colors.primary
                visible: row.entry.self !== true
                enabled: row.canDial
                Accessible.name: row.entry.callLabel || ""
                onClicked: row.call()

                PbxToolTip {
                    visible: callButton.hovered
                    text: callButton.Accessible.name
                }
            }
        }
    }
}
