import QtQuick
import Velloquin

// The 2-pixel keyboard-focus border drawn over a control.
Rectangle {
    property bool shown: false

    anchors.fill: parent
    color: "transparent"
    radius: 12
    border.width: 2
    border.color: PbxTheme.colors.focus
    visible: shown
}
