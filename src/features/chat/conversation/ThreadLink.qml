import QtQuick
import Velloquin

// Under a thread's root message: the thread icon, the number of replies in the accent colour and when
// the last one came; opens the thread.
Item {
    id: link

    property string replies
    property string last

    signal open()

    implicitWidth: line.implicitWidth
    implicitHeight: 40

    Accessible.role: Accessible.Button
    Accessible.name: link.replies + ", " + link.last
    Accessible.description: Texts.l10n.text("chatOpenThread")
    Accessible.onPressAction: link.open()

    Row {
        id: line

        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, link.width)
        spacing: 8

        PbxIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "messages-square"
            size: 18
            color: PbxTheme.colors.primary
        }
        PbxText {
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.labelLarge
            font.weight: 700
            color: PbxTheme.colors.primary
            text: link.replies
        }
        PbxText {
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.labelMedium
            color: PbxTheme.colors.textMuted
            elide: Text.ElideRight
            text: link.last
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.open()
    }
}
