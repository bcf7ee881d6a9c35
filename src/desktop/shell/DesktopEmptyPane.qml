import QtQuick
import Velloquin

// A pane with nothing chosen yet: the kit's empty state, at most 420 wide, centred.
Item {
    id: pane

    property string icon
    property string title
    property string text

    objectName: "desktopEmptyPane"

    PbxEmptyState {
        anchors.centerIn: parent
        width: Math.min(420, pane.width - 32)
        icon: pane.icon
        title: pane.title
        body: pane.text
    }
}
