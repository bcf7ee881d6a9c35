import QtQuick
import Velloquin

// The signed-in desktop: the workspace shell around the routed page.
DesktopShell {
    location: AppRouter.visibleLocation

    RoutedPage {
        anchors.fill: parent
    }
}
