import QtQuick
import Velloquin

// The root: the routed page in the frame of the layout (the desktop frame with its title bar, or the
// page alone on phones), in the theme and language in force.
//
// Each layout, and each layout's signed-in shell, is loaded by its file's address rather than declared
// here as an inline component: an inline component makes the engine load every type it names, and
// everything those name, before the first frame, so the signed-out first page paid for the whole
// signed-in workspace and the other layout. By address, only what shows is loaded.
Item {
    id: root

    readonly property bool isDesktop: AppRouter.isDesktop

    // Clipped to the window, which shows nothing beyond it anyway, so that everything drawn is clipped,
    // the page inside its frame as much as the title bar and the background around it: the renderer
    // then draws with one set of paths (on the software rasteriser each is compiled on a fresh
    // start's first frame) rather than a clipped and an unclipped one of each.
    clip: true

    Rectangle {
        anchors.fill: parent
        color: PbxTheme.colors.background
    }

    Loader {
        objectName: "layoutLoader"
        anchors.fill: parent
        source: root.isDesktop ? "DesktopLayout.qml" : "PhoneLayout.qml"
    }

    // Snack messages of every page, above the page in both layouts; on the desktop above the
    // composer and the phone dock at the foot of the panes.
    PbxSnackHost {
        footClearance: root.isDesktop ? 104 : 16
    }
}
