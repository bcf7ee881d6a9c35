import QtQuick
import Velloquin

// The header of a list group: its title and an optional trailing control, both on the line's bottom.
Item {
    id: header

    property string title
    default property alias trailing: trailingRow.data

    implicitHeight: Math.max(titleText.implicitHeight, trailingRow.implicitHeight)
    Accessible.role: Accessible.Heading
    Accessible.name: title

    PbxText {
        id: titleText

        anchors.left: parent.left
        anchors.right: trailingRow.left
        anchors.bottom: parent.bottom
        textStyle: PbxTheme.type.groupHeader
        elide: Text.ElideRight
        text: header.title
    }
    Row {
        id: trailingRow

        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
