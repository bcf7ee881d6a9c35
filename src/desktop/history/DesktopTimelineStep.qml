import QtQuick
import Velloquin

// One step of a call's course: its time in a 76-wide column, a 28-wide rail with the connector line
// and a 12 round dot (hollow in the accent, or filled muted), then the title with the detail under it.
Item {
    id: step

    property string time
    property string title
    property string detail
    property bool first: false
    property bool last: false
    property bool filled: false

    implicitHeight: Math.max(24, texts.height + 12)
    height: implicitHeight

    PbxText {
        y: 2
        width: 76
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.textMuted
        text: step.time
    }
    Rectangle {
        x: 76 + 13
        y: step.first ? 6 : 0
        width: 2
        height: step.last ? 6 - y : parent.height - y
        color: PbxTheme.colors.divider
    }
    Rectangle {
        x: 76 + 8
        y: 4
        width: 12
        height: 12
        radius: 6
        color: step.filled ? PbxTheme.colors.textMuted : PbxTheme.colors.surface
        border.width: 2
        border.color: step.filled ? PbxTheme.colors.textMuted : PbxTheme.colors.primary
    }
    Column {
        id: texts

        x: 76 + 28
        width: parent.width - x

        PbxText {
            width: parent.width
            elide: Text.ElideRight
            textStyle: PbxTheme.type.bodyMedium
            text: step.title
        }
        PbxText {
            visible: step.detail.length > 0
            width: parent.width
            elide: Text.ElideRight
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: step.detail
        }
    }
}
