import QtQuick
import Velloquin

// The product's mark and wordmark on night surfaces. size: the font size of the wordmark.
Row {
    id: logo

    property real size: 18

    spacing: 0.6 * size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Velloquin"

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 1.75 * logo.size
        height: width
        source: "qrc:/qt/qml/Velloquin/assets/brand/velloquin-mark.png"
        // Scaled once when loaded to the screen's own pixels, so it is drawn one to one: no mipmaps,
        // whose filtering is a drawing path of its own to set up on the first frame.
        sourceSize.width: Math.round(width * Screen.devicePixelRatio)
        sourceSize.height: Math.round(height * Screen.devicePixelRatio)
        smooth: true
        Accessible.ignored: true
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.StyledText
        font.family: "Geist"
        font.pixelSize: logo.size
        font.weight: Font.Medium
        font.letterSpacing: -0.035 * logo.size
        lineHeight: 1.0
        text: "<font color=\"" + PbxTheme.colors.onNight + "\"><b>VELLO</b></font><font color=\""
              + PbxTheme.colors.onNightMuted + "\">QUIN</font>"
        Accessible.ignored: true
    }
}
