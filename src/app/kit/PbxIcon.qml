import QtQuick
import Velloquin

// One glyph of the outline icon font, by name ("phone", "message-square").
Text {
    property string name
    property real size: 24

    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: PbxIcons.family
    font.pixelSize: size
    color: PbxTheme.colors.text
    text: name.length > 0 ? PbxIcons.glyph(name) : ""
    Accessible.ignored: true
}
