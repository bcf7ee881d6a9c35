import QtQuick
import Velloquin

// One key drawn as a small raised key cap.
Rectangle {
    id: cap

    property string text

    implicitWidth: Math.max(24, label.implicitWidth + 12)
    implicitHeight: 24
    radius: 6
    color: PbxTheme.colors.surface
    border.width: 1
    border.color: PbxTheme.colors.outline

    // The raised edge.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        height: 2
        radius: 6
        color: PbxTheme.colors.divider
    }

    PbxText {
        id: label

        anchors.centerIn: parent
        textStyle: PbxTheme.type.labelMedium
        text: cap.text
    }
}
