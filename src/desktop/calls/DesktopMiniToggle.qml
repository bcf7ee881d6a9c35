import QtQuick
import QtQuick.Templates as T
import Velloquin

// A round-cornered toggle of the mini call window: 44 by 44, an 18-pixel icon, its label as tool tip
// and spoken name. Active draws the colours inverted.
T.AbstractButton {
    id: toggle

    property string iconName
    property string label
    property bool active: false

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: active
    Keys.onReturnPressed: toggle.clicked()
    Keys.onEnterPressed: toggle.clicked()

    background: Rectangle {
        radius: 12
        color: toggle.active ? PbxTheme.colors.text : (toggle.down ? PbxTheme.colors.mutedEdge : PbxTheme.colors.muted)
        border.width: toggle.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.focus
    }
    contentItem: Item {
        PbxIcon {
            anchors.centerIn: parent
            name: toggle.iconName
            size: 18
            color: toggle.active ? PbxTheme.colors.surface : PbxTheme.colors.text
        }
    }

    PbxToolTip {
        visible: toggle.hovered
        text: toggle.label
    }
}
