import QtQuick
import Velloquin

// A segmented switch: one segment per option on a muted track, the selected one raised. Segments share
// the width equally while every label fits; otherwise by their labels' widths, and when even that does
// not fit the labels shrink instead of being cut. A tap reports the segment's value, also when it is
// already selected.
Rectangle {
    id: segmented

    property var options: []
    property var selected

    signal changed(var value)

    readonly property var labelStyle: PbxTheme.type.labelLarge
    readonly property var shares: PbxKit.shareSegments(segmented.options.map(o => o.label),
                                                       segmented.options.map(o => (o.count || 0) > 0),
                                                       segmented.labelStyle.font, segmented.width)

    implicitWidth: 320
    implicitHeight: 44
    radius: 12
    color: PbxTheme.colors.muted

    Row {
        x: 1.5
        height: parent.height

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: segmented.options

            Item {
                id: segment

                required property var modelData
                required property int index
                readonly property bool isSelected: segment.modelData.value === segmented.selected
                readonly property real shrink: segmented.shares.scales[segment.index] ?? 1

                width: segmented.shares.widths[segment.index] ?? 0
                height: segmented.height
                activeFocusOnTab: true

                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: isSelected
                Accessible.name: segment.modelData.label + (segment.modelData.countLabel ? ", " + segment.modelData.countLabel : "")
                Accessible.onPressAction: segmented.changed(segment.modelData.value)
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            segmented.changed(segment.modelData.value)
                    }
                }
                TapHandler { onTapped: segmented.changed(segment.modelData.value) }

                Rectangle {
                    x: 1.5
                    y: 3
                    width: parent.width - 3
                    height: 38
                    radius: 9
                    color: segment.isSelected ? (PbxTheme.dark ? PbxTheme.colors.surfaceRaised : PbxTheme.colors.surface)
                                              : "transparent"
                    border.width: segment.activeFocus ? 2 : 0
                    border.color: PbxTheme.colors.focus
                    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }

                    Row {
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 12)
                        spacing: 4

                        Item {
                            readonly property real room: parent.parent.width - 12 - (dot.visible ? 12 : 0)

                            width: Math.min(label.implicitWidth * segment.shrink, room)
                            height: label.height

                            PbxText {
                                id: label

                                width: segment.shrink < 1 ? implicitWidth : parent.width
                                scale: segment.shrink
                                transformOrigin: Item.Left
                                textStyle: segmented.labelStyle
                                color: segment.isSelected ? PbxTheme.colors.text : PbxTheme.colors.textMuted
                                elide: segment.shrink < 1 ? Text.ElideNone : Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                                text: segment.modelData.label
                                Accessible.ignored: true
                            }
                        }
                        Rectangle {
                            id: dot

                            anchors.verticalCenter: parent.verticalCenter
                            visible: (segment.modelData.count || 0) > 0
                            width: 8
                            height: 8
                            radius: 4
                            color: PbxTheme.colors.primary
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
