import QtQuick
import Velloquin

// One cell of the history table: its text on one line with 12 of inner space, cut with an ellipsis;
// a head cell in the small label style at weight 600.
Item {
    id: cell

    property alias text: label.text
    property bool head: false
    property bool alignRight: false
    property bool strong: false
    property color color: cell.head ? PbxTheme.colors.textMuted : PbxTheme.colors.text
    property int weight: cell.head || cell.strong ? 600 : 400

    height: parent ? parent.height : 36

    PbxText {
        id: label

        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: cell.alignRight ? Text.AlignRight : Text.AlignLeft
        maximumLineCount: 1
        elide: Text.ElideRight
        textStyle: PbxTheme.type.withWeight(cell.head ? PbxTheme.type.labelSmall : PbxTheme.type.bodyMedium, cell.weight)
        color: cell.color
        Accessible.ignored: true
    }
}
