import QtQuick
import Velloquin

// The root: the routed page in the frame of the layout (the desktop frame with its title bar, or the
// page alone on phones), in the theme and language in force.
Item {
    id: root

    readonly property bool isDesktop: AppRouter.isDesktop

    Rectangle {
        anchors.fill: parent
        color: PbxTheme.colors.background
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.isDesktop ? desktopLayout : phoneLayout
    }

    // Snack messages of every page, above the page in both layouts.
    PbxSnackHost {}

    Component {
        id: desktopLayout
        DesktopFrame {
            RoutedPage {
                anchors.fill: parent
            }
        }
    }

    // On phones every page sits in the minimised-call frame; the signed-in pages sit in the tab shell,
    // the other pages cover it.
    Component {
        id: phoneLayout
        MinimisedCallFrame {
            Loader {
                anchors.fill: parent
                // The page components are this file's; qmllint cannot follow ids into a component.
                // qmllint disable unqualified
                sourceComponent: AppRouter.inShell ? shellPage : barePage
                // qmllint enable unqualified
            }
        }
    }

    Component {
        id: shellPage
        AppShell {
            path: AppRouter.location.split("?")[0]
            RoutedPage {
                anchors.fill: parent
            }
        }
    }
    Component {
        id: barePage
        RoutedPage {}
    }
}
