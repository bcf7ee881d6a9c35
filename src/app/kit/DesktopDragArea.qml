import QtQuick
import QtQuick.Window
import Velloquin

// Moves the window when the user drags any part of what it holds: pressing and moving starts the
// window manager's own window move; taps and clicks reach the children unchanged.
Item {
    id: area

    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: if (active && area.Window.window) area.Window.window.startSystemMove()
    }
}
