import QtQuick
import Velloquin

// The product's mark and wordmark on night surfaces. size: the font size of the wordmark.
//
// The mark is drawn with rounded rectangles rather than shown as a picture: the first page of a start
// draws it, and a picture costs the start its decoding and, on the software rasteriser, the drawing
// paths of textured geometry (compiled on the first frame of a fresh start, some 70 ms of CPU), where
// upright rounded rectangles use the paths every page sets up anyway. Its geometry is that of the brand's
// 256-unit picture: a rounded square with a diagonal blue gradient (a vertical one with a horizontal
// one over it) and a white V whose right arm ends in a dot.
Row {
    id: logo

    property real size: 18

    spacing: 0.6 * size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Velloquin"

    Item {
        id: mark

        // One unit of the brand's 256-unit picture.
        readonly property real u: width / 256
        // The discs of the V's arms (below), 21 along each, in this item's pixels.
        readonly property var armDiscs: {
            const discs = []
            const steps = 20
            for (let i = 0; i <= 2 * steps; ++i) {
                const leftArm = i <= steps
                const along = (leftArm ? i : i - steps) / steps
                const x = leftArm ? 68 + 60 * along : 128 + 61.5 * along
                const y = leftArm ? 72 + 112 * along : 184 - 104 * along
                discs.push(Qt.rect((x - 12.5) * u, (y - 12.5) * u, 25 * u, 25 * u))
            }
            return discs
        }

        objectName: "logoMark"
        anchors.verticalCenter: parent.verticalCenter
        width: 1.75 * logo.size
        height: width
        Accessible.ignored: true

        Rectangle {
            x: 8 * mark.u
            y: 8 * mark.u
            width: 240 * mark.u
            height: width
            radius: 58 * mark.u
            gradient: Gradient {
                GradientStop { position: 0; color: "#009dea" }
                GradientStop { position: 1; color: "#0070d2" }
            }

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#8c00b4f6" }
                    GradientStop { position: 0.5; color: "#00000000" }
                    GradientStop { position: 1; color: "#8c0059c7" }
                }
            }
        }
        // The V's arms, from the top of each to the bottom at (128, 184): each a line of overlapping
        // discs (their edges waver by under half a unit), since a rotated rectangle is drawn with
        // paths of its own, which the first frame would have to set up on top of those of the page.
        Repeater {
            model: mark.armDiscs

            Rectangle {
                required property rect modelData

                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                radius: width / 2
                color: "#f9fcff"
            }
        }
        // The dot at the right arm's end.
        Rectangle {
            x: (189.5 - 20) * mark.u
            y: 60 * mark.u
            width: 40 * mark.u
            height: width
            radius: width / 2
            color: "#f9fcff"
        }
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
