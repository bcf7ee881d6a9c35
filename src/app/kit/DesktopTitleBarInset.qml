import QtQuick
import Velloquin

// A page under a title bar the system draws (macOS): a 28-unit strip to drag the window by, then the
// page. Elsewhere, or while not active (a wide sign-in frame, whose side panel leaves that room), the
// page alone.
Item {
    id: inset

    default property alias content: page.data
    property bool active: true
    readonly property int strip: active && PbxTheme.isMacDesktop ? 28 : 0

    Rectangle {
        anchors.fill: parent
        visible: inset.strip > 0
        color: PbxTheme.colors.background
    }

    DesktopDragArea {
        objectName: "titleBarInsetStrip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: inset.strip
        visible: inset.strip > 0
    }

    Item {
        id: page
        anchors.fill: parent
        anchors.topMargin: inset.strip
    }
}
