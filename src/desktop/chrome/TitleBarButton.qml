import QtQuick
import Velloquin

// A window button of the title bar, named by its label (spoken and as its tooltip); the close button
// draws a larger glyph and turns red under the pointer.
Rectangle {
    id: button

    property string icon
    property string label
    property bool closeButton: false
    signal clicked()

    width: 46
    height: 40
    color: hover.hovered ? (closeButton ? PbxTheme.colors.dangerFill : PbxTheme.colors.muted) : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    PbxIcon {
        anchors.centerIn: parent
        name: button.icon
        size: button.closeButton ? 16 : 14
        color: hover.hovered && button.closeButton ? PbxTheme.colors.onDanger : PbxTheme.colors.text
    }

    HoverHandler {
        id: hover
    }

    PbxToolTip {
        visible: hover.hovered
        text: button.label
    }

    TapHandler {
        onTapped: button.clicked()
    }
}
