import QtQuick
import Velloquin

// One colleague or client in the contacts list: the avatar (round with the presence mark for a
// colleague, a rounded square for a client), the name with its suffix, and the presence label before
// the subtitle. One selectable button for assistive technology.
Rectangle {
    id: row

    property var entry: ({})
    property int cornerRadius: 12

    signal chosen(string key)

    readonly property bool selected: row.entry.selected === true

    implicitHeight: Math.max(56, lines.implicitHeight + 16)
    radius: row.cornerRadius
    color: row.selected ? PbxTheme.colors.primarySoft : tap.containsMouse ? PbxTheme.colors.muted : "transparent"
    Accessible.role: Accessible.Button
    Accessible.selectable: true
    Accessible.selected: row.selected
    Accessible.name: row.entry.accessible || ""
    Accessible.onPressAction: row.chosen(row.entry.key)
    Keys.onReturnPressed: row.chosen(row.entry.key)
    Keys.onEnterPressed: row.chosen(row.entry.key)
    Keys.onSpacePressed: row.chosen(row.entry.key)

    Behavior on color {
        ColorAnimation {
            duration: 200
        }
    }

    PbxAvatar {
        id: avatar

        x: 10
        anchors.verticalCenter: parent.verticalCenter
        size: 36
        square: row.entry.round !== true
        name: row.entry.title || ""
        presence: row.entry.presenceShape || ""
        tone: row.entry.self === true ? "primary" : "muted"
    }
    Column {
        id: lines

        anchors.left: avatar.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter

        Row {
            width: parent.width
            spacing: 4

            PbxText {
                width: Math.min(implicitWidth, parent.width - (suffix.visible ? suffix.implicitWidth + 4 : 0))
                textStyle: PbxTheme.type.labelLarge
                color: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                elide: Text.ElideRight
                text: row.entry.title || ""
                Accessible.ignored: true
            }
            PbxText {
                id: suffix

                visible: text.length > 0
                textStyle: PbxTheme.type.labelLarge
                font.weight: Font.Normal
                color: PbxTheme.colors.textMuted
                text: row.entry.suffix || ""
                Accessible.ignored: true
            }
        }
        Row {
            width: parent.width

            PbxText {
                id: presenceLabel

                objectName: "contactPresence"
                visible: text.length > 0
                textStyle: PbxTheme.type.bodySmall
                font.weight: Font.Medium
                color: row.selected ? PbxTheme.colors.onPrimarySoft : (row.entry.presenceColor || PbxTheme.colors.textMuted)
                text: (row.entry.presenceLabel || "").length > 0 ? row.entry.presenceLabel + ", " : ""
                Accessible.ignored: true
            }
            PbxText {
                objectName: "contactSubtitle"
                width: parent.width - (presenceLabel.visible ? presenceLabel.implicitWidth : 0)
                textStyle: PbxTheme.type.bodySmall
                color: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: row.entry.subtitle || ""
                Accessible.ignored: true
            }
        }
    }
    PbxFocusRing {
        shown: row.activeFocus
        radius: row.radius
    }
    MouseArea {
        id: tap

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.chosen(row.entry.key)
    }
}
