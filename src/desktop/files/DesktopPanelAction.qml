import QtQuick
import Velloquin

// One action of a desktop details panel: a 16-pixel glyph and its label, the whole row one button;
// in the destructive colour when it destroys something.
Rectangle {
    id: action

    property string icon
    property string text
    property bool destructive: false

    signal clicked()

    width: parent ? parent.width : 200
    height: visible ? 40 : 0
    radius: PbxTheme.desktopControlRadius
    color: tap.containsMouse ? PbxTheme.colors.muted : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: action.text
    Accessible.onPressAction: action.clicked()
    Keys.onReturnPressed: action.clicked()
    Keys.onSpacePressed: action.clicked()

    PbxIcon {
        id: glyph

        x: 8
        anchors.verticalCenter: parent.verticalCenter
        size: 16
        name: action.icon
        color: action.destructive ? PbxTheme.colors.danger : PbxTheme.colors.text
    }
    PbxText {
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.labelLarge
        color: action.destructive ? PbxTheme.colors.danger : PbxTheme.colors.text
        elide: Text.ElideRight
        text: action.text
    }
    PbxFocusRing {
        shown: action.activeFocus
        radius: action.radius
    }
    MouseArea {
        id: tap

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: action.clicked()
    }
}
