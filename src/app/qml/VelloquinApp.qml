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

    // On desktops every page sits in the desktop frame; the signed-in locations in the one workspace
    // shell, which lays them out itself and keeps the router's empty page offstage.
    Component {
        id: desktopLayout
        DesktopFrame {
            Loader {
                anchors.fill: parent
                // qmllint disable unqualified
                sourceComponent: AppRouter.inShell ? desktopShell : desktopPage
                // qmllint enable unqualified
            }
        }
    }
    Component {
        id: desktopShell
        DesktopShell {
            location: AppRouter.visibleLocation
            RoutedPage {
                anchors.fill: parent
            }
        }
    }
    Component {
        id: desktopPage
        RoutedPage {}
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
