import QtQuick
import Velloquin

// The foot of a list column: while a call is on screen the call dock, otherwise the view it was given
// (the phone dock, or nothing). It follows only whether a call is on screen, so a running call's
// changes rebuild nothing here; when the call ends a fresh view is made.
Item {
    id: slot

    property Component view

    objectName: "desktopDockSlot"
    implicitHeight: loader.item ? (loader.item as Item).implicitHeight : 0

    Loader {
        id: loader

        width: slot.width
        sourceComponent: DesktopWorkspace.showsCallScreen ? callDock : slot.view
    }

    Component {
        id: callDock

        DesktopCallDock {}
    }
}
