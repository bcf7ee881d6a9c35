import QtQuick
import Velloquin

// Placeholder rows while a list loads: a leading shape (a circle, or a rounded square with `square`),
// two bars of varying width and a short trailing bar per row, in the muted surface colour, with an
// optional short header bar above them. It fades in over 200 ms, does not scroll and is hidden from
// assistive technology. Its implicit height is that of its rows; with `shrinkWrap` it keeps to it,
// otherwise it fills the height it is given and clips what does not fit.
Item {
    id: skeleton

    property int rows: 8
    property bool header: false
    property bool square: false
    property bool shrinkWrap: false

    // Widths of the two bars as fractions of the text width, by row index modulo 5.
    readonly property var topFractions: [0.62, 0.48, 0.55, 0.4, 0.58]
    readonly property var bottomFractions: [0.4, 0.56, 0.46, 0.52, 0.36]
    readonly property real rowHeight: 68
    readonly property real headerHeight: 36
    readonly property real padding: 20
    readonly property real leadingSize: 44
    readonly property real leadingGap: 14
    readonly property real trailingGap: 16

    implicitWidth: 360
    implicitHeight: column.implicitHeight
    clip: !shrinkWrap
    Accessible.ignored: true

    NumberAnimation on opacity {
        from: 0
        to: 1
        duration: 200
        running: true
    }

    Column {
        id: column

        width: parent.width

        Item {
            objectName: "skeletonHeader"
            visible: skeleton.header
            width: parent.width
            height: visible ? skeleton.headerHeight : 0

            Rectangle {
                x: skeleton.padding
                anchors.verticalCenter: parent.verticalCenter
                width: 64
                height: 12
                radius: 6
                color: PbxTheme.colors.muted
            }
        }

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: skeleton.rows

            Item {
                id: row

                required property int index
                readonly property real textX: skeleton.padding + skeleton.leadingSize + skeleton.leadingGap
                readonly property real textWidth: Math.max(0, width - textX - skeleton.trailingGap - 36 - skeleton.padding)

                objectName: "skeletonRow"
                width: column.width
                height: skeleton.rowHeight

                PbxRowDivider {
                    visible: row.index > 0
                    width: parent.width
                    inset: row.textX
                }
                Rectangle {
                    objectName: "skeletonLeading"
                    x: skeleton.padding
                    anchors.verticalCenter: parent.verticalCenter
                    width: skeleton.leadingSize
                    height: skeleton.leadingSize
                    radius: skeleton.square ? 12 : width / 2
                    color: PbxTheme.colors.muted
                }
                Rectangle {
                    objectName: "skeletonTopBar"
                    x: row.textX
                    y: (row.height - 14 - 8 - 12) / 2
                    width: row.textWidth * skeleton.topFractions[row.index % 5]
                    height: 14
                    radius: 7
                    color: PbxTheme.colors.muted
                }
                Rectangle {
                    objectName: "skeletonBottomBar"
                    x: row.textX
                    y: (row.height - 14 - 8 - 12) / 2 + 14 + 8
                    width: row.textWidth * skeleton.bottomFractions[row.index % 5]
                    height: 12
                    radius: 6
                    color: PbxTheme.colors.muted
                }
                Rectangle {
                    objectName: "skeletonTrailing"
                    x: row.width - skeleton.padding - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 12
                    radius: 6
                    color: PbxTheme.colors.muted
                }
            }
        }
        // qmllint enable unqualified
    }
}
