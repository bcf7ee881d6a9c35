import QtQuick
import Velloquin

// The title strip of a list column or pane: 56 high, a window-drag area, the title in one line (a
// heading for assistive technology) and the pane's action controls at its end.
DesktopDragArea {
    id: strip

    property string title
    default property alias actions: actionRow.data

    implicitHeight: 56
    height: 56

    PbxText {
        x: 16
        width: actionRow.x - 24
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textStyle: PbxTheme.type.withSize(PbxTheme.type.titleLarge, 20, 26)
        text: strip.title
        Accessible.role: Accessible.Heading
        Accessible.name: strip.title
    }
    Row {
        id: actionRow

        x: strip.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
