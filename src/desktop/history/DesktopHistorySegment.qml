import QtQuick
import QtQuick.Templates as T
import Velloquin

// One segment of the history's All / Missed switch: raised on the surface when selected, flat with
// muted text otherwise; a tap reports itself also when it is selected already.
T.RadioButton {
    id: segment

    property string label
    property bool selected: false

    implicitWidth: Math.max(72, measure.implicitWidth + 28)
    implicitHeight: 30
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // A radio item of the switch for assistive technology, checked while it is the chosen one.
    // The control's own checked state and role carry it: the control writes both into the accessible
    // state when accessibility starts, so separate bindings would read "not checked" on first display.
    // A press puts the binding back (the page decides); no exclusivity of its own.
    autoExclusive: false
    checked: segment.selected
    onToggled: segment.checked = Qt.binding(() => segment.selected)
    Accessible.role: Accessible.RadioButton
    Accessible.name: segment.label
    // The toolkit's own press action does nothing in Qt Quick: a press is a click.
    Accessible.onPressAction: segment.clicked()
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
