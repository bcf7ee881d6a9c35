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
    // A loader letting go of a page stops the page's bindings before the page leaves the window, so
    // a tip still waiting out its delay would open afterwards with no window to open in. The page's
    // end comes here first: the tip gives up its wait.
    Component.onDestruction: tip.visible = false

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
