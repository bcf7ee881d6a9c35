import QtQuick
import QtQuick.Window
import Velloquin

// The window's own title bar: the application title, dragging and double-click to maximise, and the
// minimise, maximise and close buttons.
Rectangle {
    id: bar

    readonly property bool maximized: Window.window !== null && Window.window.visibility === Window.Maximized

    function toggleMaximized() {
        if (bar.maximized)
            Window.window.showNormal()
        else
            Window.window.showMaximized()
    }

    height: 40
    color: PbxTheme.colors.background

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: PbxTheme.colors.divider
    }

    DragHandler {
        target: null
        onActiveChanged: if (active) bar.Window.window.startSystemMove()
    }

    TapHandler {
        onDoubleTapped: bar.toggleMaximized()
    }

    PbxText {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.labelMedium
        text: Texts.l10n.text("appTitle")
    }

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        TitleBarButton {
            icon: "minus"
            onClicked: bar.Window.window.showMinimized()
        }
        TitleBarButton {
            icon: bar.maximized ? "copy" : "square"
            onClicked: bar.toggleMaximized()
        }
        TitleBarButton {
            icon: "x"
            closeButton: true
            onClicked: bar.Window.window.close()
        }
    }
}
