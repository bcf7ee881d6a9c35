import QtQuick
import QtQuick.Templates as T
import Velloquin

// A tooltip: a night box with radius 8 and bodySmall text in onNight, centred under its control and
// kept inside the window.
T.ToolTip {
    id: tip

    // The templates give a tooltip no size of its own: without one the box is not drawn and the tip
    // cannot be moved back inside the window.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 4 : 0
    padding: 8
    leftPadding: 10
    rightPadding: 10
    delay: 500
    // Kept inside the window: a tip over a control at the window's edge (the title bar's close
    // button) moves in rather than being cut.
    margins: 8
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
