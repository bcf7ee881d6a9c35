import QtQuick
import QtQuick.Templates as T
import Velloquin

// One segment of the history's All / Missed switch: raised on the surface when selected, flat with
// muted text otherwise; a tap reports itself also when it is selected already.
T.AbstractButton {
    id: segment

    property string label
    property bool selected: false

    implicitWidth: Math.max(72, measure.implicitWidth + 28)
    implicitHeight: 30
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: segment.label
    Accessible.checkable: true
    Accessible.checked: segment.selected
    Keys.onReturnPressed: segment.clicked()
    Keys.onEnterPressed: segment.clicked()

    background: Rectangle {
        radius: PbxTheme.desktopControlRadius
        color: segment.selected ? PbxTheme.colors.surface : "transparent"
        border.width: segment.visualFocus ? 2 : (segment.selected ? 1 : 0)
        border.color: segment.visualFocus ? PbxTheme.colors.focus : PbxTheme.colors.divider
    }
    contentItem: PbxText {
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelLarge, segment.selected ? 600 : 500)
        color: segment.selected ? PbxTheme.colors.text : PbxTheme.colors.textMuted
        text: segment.label
    }

    // Measures the label for the width (an id inside contentItem would make it immediate).
    PbxText {
        id: measure

        visible: false
        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelLarge, 600)
        text: segment.label
    }
}
