import QtQuick
import Velloquin

// Who is typing in the conversation: a small incoming bubble with three still dots, then the text on one
// line. Announced as it changes.
Item {
    id: typing

    property string text

    implicitHeight: 32

    PbxLiveRegion {
        target: typing
        text: typing.text
    }

    Rectangle {
        id: bubble

        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 26
        radius: 13
        color: PbxTheme.colors.muted

        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 13
            height: 13
            radius: 3
            color: parent.color
        }
        Row {
            anchors.centerIn: parent
            spacing: 4

            Repeater {
                model: [1.0, 0.7, 0.45]

                Rectangle {
                    required property real modelData

                    width: 6
                    height: 6
                    radius: 3
                    color: PbxTheme.colors.textMuted
                    opacity: modelData
                }
            }
        }
    }
    PbxText {
        anchors.left: bubble.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.bodySmall
        font.pixelSize: 13
        color: PbxTheme.colors.textMuted
        elide: Text.ElideRight
        maximumLineCount: 1
        text: typing.text
        Accessible.ignored: true
    }
}
