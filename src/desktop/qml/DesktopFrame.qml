import QtQuick
import Velloquin

// The desktop frame around every page: the custom title bar (40 px) above the page.
Item {
    id: frame

    default property alias content: body.data

    DesktopTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        clip: true
    }
}
