import QtQuick
import Velloquin

// A table of the queues page in a rounded, bordered box: a head line of small muted titles, then one
// line per entry with a divider above it; the cells share the width by the columns' ratios, a column
// never below its minimum. cell is
// the component of one cell, given {line, column, width}.
Rectangle {
    id: table

    property var titles: []
    property var ratios: []
    property var lines: []
    property Component cell

    // The least width of a column (a switch must fit), taken before the others share the rest.
    property var minimums: []
    readonly property var widths: {
        const inner = table.width - 32
        const sum = table.ratios.reduce((a, b) => a + b, 0)
        let fixed = 0
        let shared = 0
        const narrow = table.ratios.map((r, i) => inner * r / sum < (table.minimums[i] || 0))
        table.ratios.forEach((r, i) => {
            if (narrow[i])
                fixed += table.minimums[i]
            else
                shared += r
        })
        return table.ratios.map((r, i) => narrow[i] ? table.minimums[i] : (inner - fixed) * r / Math.max(shared, 1))
    }

    function columnWidth(column) { return table.widths[column] || 0 }

    implicitHeight: content.implicitHeight
    height: implicitHeight
    radius: 16
    color: PbxTheme.colors.surface
    border.width: 1
    border.color: PbxTheme.colors.divider
    clip: true

    Column {
        id: content

        width: parent.width

        Row {
            x: 16
            height: 36

            // qmllint disable unqualified
            Repeater {
                model: table.titles

                PbxText {
                    required property string modelData
                    required property int index

                    width: table.columnWidth(index)
                    anchors.verticalCenter: parent.verticalCenter
                    rightPadding: 8
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.labelSmall
                    color: PbxTheme.colors.textMuted
                    text: modelData
                }
            }
        }
        // By count, so that a line keeps its items (and a switch its focus) while its data changes.
        Repeater {
            model: table.lines.length

            Column {
                id: line

                required property int index

                width: table.width

                Rectangle {
                    width: parent.width
                    height: 1
                    color: PbxTheme.colors.divider
                }
                Row {
                    id: cells

                    property real tallest: 0

                    x: 16
                    height: Math.max(48, cells.tallest + 16)

                    Repeater {
                        model: table.ratios.length

                        Loader {
                            id: cellLoader

                            required property int index

                            width: table.columnWidth(index)
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: table.cell
                            onLoaded: {
                                item.line = Qt.binding(() => table.lines[line.index] || ({}))
                                item.column = cellLoader.index
                                item.width = Qt.binding(() => cellLoader.width - 8)
                            }
                            onImplicitHeightChanged: cells.tallest = Math.max(cells.tallest, implicitHeight)
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
