import QtQuick
import Velloquin

// One colleague of the people picker: the avatar with the presence (none when unknown), the name with
// the number, the department and presence under it, and an optional trailing part (a selection mark or
// a spinner). At least 64 high; heard as one button, marked selected when the holder says so.
Rectangle {
    id: person

    property var row: ({})
    property bool selected: false
    default property alias trailing: trailingHolder.data

    signal clicked()

    objectName: "personRow"
    implicitHeight: Math.max(64, texts.implicitHeight + 16)
    color: area.containsMouse ? PbxTheme.colors.muted : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: person.row.accessibleName || ""
    Accessible.selected: person.selected
    Accessible.onPressAction: person.clicked()

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: person.clicked()
    }
    ActorAvatar {
        id: avatar

        x: 16
        anchors.verticalCenter: parent.verticalCenter
        size: 44
        displayName: person.row.name || ""
        presence: person.row.presence || ""
    }
    Column {
        id: texts

        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: trailingHolder.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        NameAndNumber {
            width: parent.width
            name: person.row.name || ""
            number: person.row.number || ""
        }
        PbxText {
            width: parent.width
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            elide: Text.ElideRight
            maximumLineCount: 1
            text: person.row.detail || ""
        }
    }
    Item {
        id: trailingHolder

        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
