import QtQuick
import QtQuick.Templates as T
import Velloquin

// One key of the phone dock's keypad: its character on a tinted tile, 44 high.
T.AbstractButton {
    id: key

    property string label

    implicitHeight: 44
    // A stop of the Tab order like the number field above it (a click leaves the focus in the field);
    // Enter presses it as Space does.
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: key.label
    Keys.onReturnPressed: key.clicked()
    Keys.onEnterPressed: key.clicked()

    background: Rectangle {
        radius: PbxTheme.desktopControlRadius
        color: key.down ? PbxTheme.colors.primarySoft : PbxTheme.colors.muted
        border.width: key.visualFocus ? 2 : 0
        border.color: PbxTheme.colors.focus
    }
    contentItem: PbxText {
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textStyle: PbxTheme.type.withSize(PbxTheme.type.titleMedium, 18, 24)
        color: key.enabled ? PbxTheme.colors.text : PbxTheme.colors.textHint
        text: key.label
    }
}
