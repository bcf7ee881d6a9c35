import QtQuick
import Velloquin

// The header of a phone tab page: the title, actions at the end of its line, and an optional banner
// (the phone status line) under it.
Column {
    id: header

    property string title
    property Component banner
    default property alias actions: actionRow.data

    leftPadding: 20
    topPadding: 4
    rightPadding: 12
    spacing: banner ? 4 : 0

    Item {
        width: header.width - 32
        height: Math.max(actionRow.children.length > 0 ? 44 : 0, titleText.implicitHeight)

        PbxText {
            id: titleText

            anchors.left: parent.left
            anchors.right: actionRow.left
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.headlineMedium
            elide: Text.ElideRight
            text: header.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: actionRow

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Loader {
        width: header.width - 40
        active: header.banner !== null
        sourceComponent: header.banner
    }
}
