import QtQuick
import QtQuick.Templates as T
import Velloquin

// One entry of the navigation rail: the icon with its label below (or the icon alone, with the label
// as a tooltip), a filled background when selected or hovered, and the count as a badge over the
// icon ("99+" above 99). Assistive technology hears one tab: the label and the count's own text.
T.TabButton {
    id: item

    property string iconName
    property string label
    property bool selected: false
    property int count: 0
    property string countText
    property bool iconOnly: false

    implicitWidth: 68
    implicitHeight: iconOnly ? 48 : 60
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // A tab of the window's pages for assistive technology, checked while its page is shown.
    // The control's own checked state and role carry it: the control writes both into the accessible
    // state when accessibility starts, so separate bindings would read "not checked" on first display.
    // A press puts the binding back (the page decides); no exclusivity of its own.
    autoExclusive: false
    checked: item.selected
    onToggled: item.checked = Qt.binding(() => item.selected)
    Accessible.role: Accessible.PageTab
    Accessible.name: item.countText.length > 0 ? item.label + ", " + item.countText : item.label
    Accessible.selectable: true
    Accessible.selected: item.selected
    // The toolkit's own press action does nothing in Qt Quick: a press is a click.
    Accessible.onPressAction: item.clicked()
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()

    background: Rectangle {
        radius: 12
        color: item.selected || item.hovered ? PbxTheme.colors.primarySoft : "transparent"
        border.width: item.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.focus
    }

    contentItem: Item {
        PbxIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            y: item.iconOnly ? (parent.height - height) / 2 : 11
            name: item.iconName
            size: 20
            color: item.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
        }
        PbxText {
            objectName: "railItemLabel"
            visible: !item.iconOnly
            // The rail's whole width but 4 on each side (76 of its 84), so that "Conversations" fits
            // at 10 pixels.
            width: parent.width + 8
            x: (parent.width - width) / 2
            y: 35
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            // A label longer than the item ("Połączenia" in semi-bold) shrinks to fit rather than
            // being cut; only below 10 pixels would it take the ellipsis.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            textStyle: PbxTheme.type.withWeight(PbxTheme.type.withSize(PbxTheme.type.labelSmall, 12, 16),
                                                item.selected ? 600 : 500)
            color: item.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
            text: item.label
        }
    }

    Rectangle {
        objectName: "railBadge"
        visible: item.count > 0
        x: 38
        y: 6
        width: Math.max(18, badgeText.implicitWidth + 8)
        height: 18
        radius: 9
        color: PbxTheme.colors.danger
        Accessible.ignored: true

        PbxText {
            id: badgeText

            anchors.centerIn: parent
            textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
            color: PbxTheme.colors.onDanger
            text: DesktopWorkspace.railBadge(item.count)
        }
    }

    PbxToolTip {
        visible: item.iconOnly && item.hovered
        text: item.label
    }
}
