import QtQuick
import QtQuick.Templates as T
import Velloquin

// A control of the video view: a 56-pixel circle with a 24-pixel icon. Toggled controls are drawn
// light, the danger control (end call) red; without an action it is drawn at 40 % opacity and is
// disabled. For assistive technology it is one button with its label, and its toggled state unless
// it is the danger control.
T.AbstractButton {
    id: button

    property string iconName
    property string label
    property bool toggled: false
    property bool danger: false
    property bool actionable: true

    enabled: actionable
    opacity: actionable ? 1 : 0.4
    implicitWidth: 56
    implicitHeight: 56
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: !danger
    Accessible.checked: toggled && !danger

    contentItem: Item {}
    background: Rectangle {
        radius: width / 2
        color: button.danger ? PbxTheme.colors.callEnd : button.toggled ? PbxTheme.colors.onNight : PbxTheme.colors.nightFill
        border.width: button.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.nightAccent
        Behavior on color { ColorAnimation { duration: 200 } }

        PbxIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: 24
            color: button.danger ? PbxTheme.colors.onDanger : button.toggled ? PbxTheme.colors.night : PbxTheme.colors.onNight
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
    PbxToolTip {
        visible: button.hovered
        text: button.label
    }
}
