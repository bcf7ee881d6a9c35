import QtQuick
import Velloquin

// A 1 px divider line, indented on the left by inset.
Item {
    property real inset: 0

    implicitHeight: 1

    Rectangle {
        x: parent.inset
        width: parent.width - parent.inset
        height: 1
        color: PbxTheme.colors.divider
    }
}
