import QtQuick
import Velloquin

// A window button of the title bar; the close button turns red under the pointer.
Rectangle {
    id: button

    property string icon
    property bool closeButton: false
    signal clicked()

    width: 46
    height: 40
    color: hover.hovered ? (closeButton ? PbxTheme.colors.dangerFill : PbxTheme.colors.muted) : "transparent"
    Accessible.role: Accessible.Button

    PbxIcon {
        anchors.centerIn: parent
        name: button.icon
        size: 16
        color: hover.hovered && button.closeButton ? PbxTheme.colors.onDanger : PbxTheme.colors.text
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        onTapped: button.clicked()
    }
}
