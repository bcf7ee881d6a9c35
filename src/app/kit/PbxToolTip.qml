import QtQuick
import QtQuick.Templates as T
import Velloquin

// A tooltip: a night box with radius 8 and bodySmall text in onNight.
T.ToolTip {
    id: tip

    padding: 8
    leftPadding: 10
    rightPadding: 10
    delay: 500

    contentItem: PbxText {
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.onNight
        text: tip.text
    }

    background: Rectangle {
        radius: 8
        color: PbxTheme.colors.night
    }
}
