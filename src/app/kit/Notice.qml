import QtQuick
import Velloquin

// A hint or an error in one line that wraps: an information or alert glyph and the message. Changes of
// the message are announced.
Row {
    id: notice

    property string message
    property bool isError: false

    spacing: 8
    Accessible.role: isError ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: message

    PbxLiveRegion {
        target: notice
        text: notice.message
    }
    PbxIcon {
        name: notice.isError ? "circle-alert" : "info"
        size: 18
        color: notice.isError ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
    }
    PbxText {
        width: notice.width - 26
        textStyle: PbxTheme.type.bodyMedium
        color: notice.isError ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
        wrapMode: Text.Wrap
        text: notice.message
        Accessible.ignored: true
    }
}
