import QtQuick
import Velloquin

// An icon and a short explanation, with 18 pixels below.
Row {
    id: line

    property string icon
    property string text

    spacing: 12
    bottomPadding: 18

    PbxIcon {
        y: 1
        name: line.icon
        size: 20
    }
    PbxText {
        width: line.width - 32
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 14, 21)
        color: PbxTheme.colors.textMuted
        text: line.text
    }
}
