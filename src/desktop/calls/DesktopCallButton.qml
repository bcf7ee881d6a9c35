import QtQuick
import QtQuick.Templates as T
import Velloquin

// A call's filled button: 40 high, corner radius 10, its icon and text in white on the tone (red to end
// or decline, green to answer). Disabled: the muted fill. The call tones are the same in both themes, so
// their ink is the white of filled danger buttons, not the primary ink (dark in the dark theme).
T.Button {
    id: button

    property string iconName
    property color tone: PbxTheme.colors.callAccept
    property real cornerRadius: 10

    implicitHeight: 40
    implicitWidth: implicitContentWidth + 32
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: if (button.enabled) button.clicked()
    Keys.onEnterPressed: if (button.enabled) button.clicked()

    background: Rectangle {
        radius: button.cornerRadius
        color: !button.enabled ? PbxTheme.colors.muted : (button.down ? Qt.darker(button.tone, 1.15) : button.tone)
        border.width: button.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.focus

        // The focus colour against the tone is faint: a ring in the button's white ink inside it.
        Rectangle {
            visible: button.visualFocus && button.enabled
            anchors.fill: parent
            anchors.margins: 2
            radius: parent.radius - 2
            color: "transparent"
            border.width: 2
            border.color: PbxTheme.colors.onDanger
        }
    }
    // Sized by its one child, the row (no id inside a deferred property).
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: 8

            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 18
                color: button.enabled ? PbxTheme.colors.onDanger : PbxTheme.colors.textMuted
            }
            PbxText {
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelLarge, Font.DemiBold)
                color: button.enabled ? PbxTheme.colors.onDanger : PbxTheme.colors.textMuted
                text: button.text
            }
        }
    }
}
