import QtQuick
import QtQuick.Window
import Velloquin

// The window's own title bar: the application title with the live call status (announced as it
// changes), dragging and double-click to maximise, and the minimise, maximise and close buttons.
Rectangle {
    id: bar

    // A maximised window that covers its whole screen (no taskbar, or one that hides itself) is
    // reported full-screen; the application never goes full-screen on its own, so that is maximised too.
    readonly property bool maximized: Window.window !== null
                                      && (Window.window.visibility === Window.Maximized
                                          || Window.window.visibility === Window.FullScreen)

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

    DesktopTitleBarModel {
        id: model
    }

    PbxText {
        id: title

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.text
        text: Texts.l10n.text("appTitle")
    }
    PbxText {
        id: callStatus

        objectName: "titleBarStatus"
        anchors.left: title.right
        anchors.leftMargin: 10
        anchors.right: buttons.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: model.status !== ""
        textStyle: PbxTheme.type.bodySmall
        elide: Text.ElideRight
        maximumLineCount: 1
        text: model.status
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        PbxLiveRegion {
            target: callStatus
            text: model.status
        }
    }

    Row {
        id: buttons

        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        TitleBarButton {
            icon: "minus"
            label: Texts.l10n.text("titleBarMinimize")
            onClicked: bar.Window.window.showMinimized()
        }
        TitleBarButton {
            icon: "square"
            label: Texts.l10n.text("titleBarMaximize")
            onClicked: bar.toggleMaximized()
        }
        TitleBarButton {
            icon: "x"
            label: Texts.l10n.text("titleBarClose")
            closeButton: true
            onClicked: bar.Window.window.close()
        }
    }
}
