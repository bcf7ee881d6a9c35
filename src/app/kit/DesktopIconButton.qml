import QtQuick
import QtQuick.Templates as T
import Velloquin

// The square icon button of desktop toolbars and headers: 36 by 36, the desktop corner radius, a tool
// tip. A toggled button is filled with the accent tint and drawn in the accent; otherwise it has no
// fill and draws in iconColor (the text colour when none is given). Without an action (enabled false)
// it is disabled.
T.Button {
    id: button

    property string iconName
    property string toolTip
    property int iconSize: 18
    property color iconColor: "transparent"
    // Buttons that switch something (mute, a shown panel) say whether it is on; null for plain
    // actions. (AbstractButton's own "toggled" is a signal.)
    property var isToggled: null

    readonly property bool on: isToggled === true

    implicitWidth: 36
    implicitHeight: 36
    width: 36
    height: 36
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: toolTip
    Accessible.role: Accessible.Button
    Accessible.checkable: isToggled !== null
    Accessible.checked: on
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat && button.enabled)
                button.clicked()
        }
    }
    contentItem: Item {
        PbxIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: {
                const c = PbxTheme.colors
                if (!button.enabled) return c.outline
                if (button.on) return c.primary
                return button.iconColor.a > 0 ? button.iconColor : c.text
            }
        }
    }

    background: Rectangle {
        radius: PbxTheme.desktopControlRadius
        color: {
            const c = PbxTheme.colors
            if (button.on) return c.primarySoft
            return button.down || button.hovered ? c.muted : "transparent"
        }
        border.width: button.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.focus
    }

    PbxToolTip {
        visible: button.hovered && button.toolTip.length > 0
        text: button.toolTip
    }
}
