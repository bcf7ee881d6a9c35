import QtQuick
import Velloquin

// Text in a style of the type scale (PbxTheme.type.*): family, size, weight, letter spacing, colour and
// line height come from the style. Plain text unless a view asks for markup: names, titles and messages
// come from other people, and anything in them that looks like markup is drawn as the characters it is.
Text {
    property var textStyle: PbxTheme.type.bodyMedium

    font: textStyle.font
    color: textStyle.color
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.FixedHeight
    verticalAlignment: Text.AlignVCenter
    // In the accessibility tree as the text it shows, as a sighted user reads it (a caller, a timer, a
    // column head); a view that names the text otherwise, or hides it, says so itself.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    textFormat: Text.PlainText
}
