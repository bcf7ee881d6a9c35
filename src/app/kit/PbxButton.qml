import QtQuick
import QtQuick.Templates as T
import Velloquin

// The application's button in one of four kinds:
//   "filled"   (default) primary fill,      text in onPrimary
//   "outlined" surface fill, 1 px outline,  text in text
//   "text"     no fill,                      text in primary
//   "icon"     44 by 44, the glyph only
// destructive: the filled look in dangerFill (a confirming or destructive action).
// small: a compact button (labelLarge 14, padding 16, at least 40 by 40).
// iconColor: the content colour of the icon, text and outlined kinds in place of their own.
// Hover and press change the fill and the content colour only; keyboard focus draws a 2 px focus border
// (on a filled fill, with a ring in the content colour inside it).
T.Button {
    id: button

    property string kind: "filled"
    property bool destructive: false
    property bool small: false
    // A glyph of the icon font shown before the text (or alone for the icon kind).
    property string iconName
    // The content colour of an icon or text button when set.
    property color iconColor: "transparent"

    readonly property bool iconOnly: kind === "icon"
    readonly property var textStyle: small ? PbxTheme.type.labelLarge : PbxTheme.type.button
    readonly property color fillColor: {
        const c = PbxTheme.colors
        if (destructive)
            return !enabled ? c.muted : c.dangerFill
        switch (kind) {
        case "icon":
            return down ? c.muted : "transparent"
        case "outlined":
            return !enabled || down ? c.muted : c.surface
        case "text":
            return down ? c.primarySoft : "transparent"
        default:
            if (!enabled) return c.muted
            if (down) return c.primaryPressed
            if (hovered) return c.primaryHover
            return c.primary
        }
    }
    readonly property color contentColor: {
        const c = PbxTheme.colors
        if (destructive)
            return !enabled ? c.textMuted : c.onDanger
        switch (kind) {
        case "icon":
            return !enabled ? c.outline : (iconColor.a > 0 ? iconColor : c.text)
        case "outlined":
            return !enabled ? c.textMuted : (iconColor.a > 0 ? iconColor : c.text)
        case "text":
            if (!enabled) return c.textMuted
            if (iconColor.a > 0) return iconColor
            if (down) return c.primaryPressed
            if (hovered) return c.primaryHover
            return c.primary
        default:
            return !enabled ? c.textMuted : c.onPrimary
        }
    }

    implicitWidth: iconOnly ? 44 : Math.max(small ? 40 : (kind === "text" ? 44 : 64), implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: iconOnly ? 44 : Math.max(small ? 40 : (kind === "text" ? 44 : 48), implicitContentHeight + topPadding + bottomPadding)
    leftPadding: iconOnly ? 0 : (small ? 16 : (kind === "text" ? 12 : 20))
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    spacing: 8
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: text
    // Enter presses a focused button too (Space is the toolkit's own); a held key presses it once.
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat && button.enabled)
                button.clicked()
        }
    }

    // Sized by its one child, the row (no id inside a deferred property).
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: button.spacing

            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName.length > 0
                name: button.iconName
                size: button.iconOnly ? 24 : 20
                color: button.contentColor
                Behavior on color { ColorAnimation { duration: 150 } }
            }

            PbxText {
                anchors.verticalCenter: parent.verticalCenter
                visible: !button.iconOnly && button.text.length > 0
                textStyle: button.textStyle
                color: button.contentColor
                text: button.text
                elide: Text.ElideRight
                Behavior on color { ColorAnimation { duration: 150 } }
            }
        }
    }

    background: Rectangle {
        implicitWidth: button.iconOnly ? 44 : 64
        implicitHeight: button.iconOnly ? 44 : 48
        radius: 12
        color: button.fillColor
        border.width: button.visualFocus ? 2 : (button.kind === "outlined" && !button.destructive ? 1 : 0)
        border.color: button.visualFocus ? PbxTheme.colors.focus : PbxTheme.colors.outline
        Behavior on color { ColorAnimation { duration: 150 } }

        // On a filled button the focus colour is too close to the fill to be seen: a second ring in the
        // button's ink inside the focus border stands out against the fill.
        Rectangle {
            visible: button.visualFocus && (button.kind === "filled" || button.destructive)
            anchors.fill: parent
            anchors.margins: 2
            radius: parent.radius - 2
            color: "transparent"
            border.width: 2
            border.color: button.contentColor
        }
    }
}
