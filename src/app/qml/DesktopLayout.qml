import QtQuick
import Velloquin

// On desktops every page sits in the desktop frame; the signed-in locations in the one workspace
// shell, which lays them out itself and keeps the router's empty page offstage. The shell is loaded
// by address the first time someone is signed in (see VelloquinApp.qml).
DesktopFrame {
    Loader {
        anchors.fill: parent
        source: AppRouter.inShell ? "DesktopShellLayout.qml" : "RoutedPage.qml"
    }
}
