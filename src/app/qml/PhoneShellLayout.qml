import QtQuick
import Velloquin

// The signed-in phone: the tab shell around the routed page.
AppShell {
    path: AppRouter.location.split("?")[0]

    RoutedPage {
        anchors.fill: parent
    }
}
