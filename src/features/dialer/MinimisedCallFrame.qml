import QtQuick
import Velloquin

// The frame around every page on phones: while the call is minimised the call strip sits above the
// page. The page is the same item whether the strip shows or not, so it keeps its state (scroll
// position, typed text) while the strip comes and goes.
Item {
    id: frame

    objectName: "minimisedCallFrame"

    default property alias content: page.data
    // The system's top inset; the strip takes it over while it shows.
    property real topInset: 0

    CallStrip {
        id: strip

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: CallViews.minimised
        topInset: frame.topInset
    }

    Item {
        id: page

        objectName: "minimisedCallFramePage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: strip.visible ? strip.bottom : parent.top
        anchors.bottom: parent.bottom
        Accessible.role: Accessible.Pane
    }
}
