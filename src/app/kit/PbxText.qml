import QtQuick
import Velloquin

// Text in a style of the type scale (PbxTheme.type.*): family, size, weight, letter spacing, colour and
// line height come from the style.
Text {
    property var textStyle: PbxTheme.type.bodyMedium

    font: textStyle.font
    color: textStyle.color
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.FixedHeight
    verticalAlignment: Text.AlignVCenter
}
