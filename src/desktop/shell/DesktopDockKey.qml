import QtQuick
import QtQuick.Templates as T
import Velloquin

// One key of the phone dock's keypad: its character on a tinted tile, 44 high.
T.AbstractButton {
    id: key

    property string label

    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: key.label

    background: Rectangle {
        radius: PbxTheme.desktopControlRadius
        color: key.down ? PbxTheme.colors.primarySoft : PbxTheme.colors.muted
    }
    contentItem: PbxText {
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textStyle: PbxTheme.type.withSize(PbxTheme.type.titleMedium, 18, 24)
        color: key.enabled ? PbxTheme.colors.text : PbxTheme.colors.textHint
        text: key.label
    }
}
