import QtQuick
import QtQuick.Templates as T
import Velloquin

// One entry of the calls area's sub-navigation: 40 high, the icon, the label (heavier when selected)
// and, from a count of 1, the count badge in the item's tone; a selected entry is filled. Assistive
// technology hears one tab: the label, and with a count ", " and its text.
T.TabButton {
    id: item

    property string iconName
    property string label
    property bool selected: false
    property int count: 0
    property string countText
    property string tone: "primary"

    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // A tab of the calls area's views for assistive technology, checked while its view is shown.
    // The control's own checked state and role carry it: the control writes both into the accessible
    // state when accessibility starts, so separate bindings would read "not checked" on first display.
    // A press puts the binding back (the page decides); no exclusivity of its own.
    autoExclusive: false
    checked: item.selected
    onToggled: item.checked = Qt.binding(() => item.selected)
    Accessible.role: Accessible.PageTab
    Accessible.name: item.count > 0 ? item.label + ", " + item.countText : item.label
    Accessible.selectable: true
    Accessible.selected: item.selected
    // The toolkit's own press action does nothing in Qt Quick: a press is a click.
    Accessible.onPressAction: item.clicked()
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()

    background: Rectangle {
        radius: PbxTheme.desktopControlRadius
        color: item.selected ? PbxTheme.colors.primarySoft : (item.hovered ? PbxTheme.colors.muted : "transparent")
        border.width: item.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.focus
    }
    contentItem: Item {
        PbxIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: item.iconName
            size: 18
            color: item.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
        }
        PbxText {
            x: 42
            width: parent.width - x - (item.count > 0 ? 56 : 12)
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodyMedium, item.selected ? 600 : 500)
            color: item.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
            text: item.label
        }
    }

    PbxCountBadge {
        objectName: "callsNavBadge"
        visible: item.count > 0
        x: item.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        count: item.count
        tone: item.tone
        Accessible.ignored: true
    }
}
