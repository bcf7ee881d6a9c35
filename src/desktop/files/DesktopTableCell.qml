import QtQuick
import Velloquin

// One cell of a desktop table row: its text on one line, padded at both sides, at the end when end is
// set; the secondary text colour unless a colour is given.
Item {
    id: cell

    property string text
    property bool end: false
    property bool small: false
    property color color: PbxTheme.colors.textMuted

    height: parent ? parent.height : 36

    PbxText {
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: cell.end ? Text.AlignRight : Text.AlignLeft
        textStyle: cell.small ? PbxTheme.type.labelSmall : PbxTheme.type.bodySmall
        color: cell.color
        elide: Text.ElideRight
        text: cell.text
    }
}
