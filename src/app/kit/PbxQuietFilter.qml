import QtQuick
import Velloquin

// Low-emphasis filter chips that wrap onto further lines. A tap reports the chip's value, also for the
// selected one; a chip with a count shows it in a danger badge.
Flow {
    id: filter

    property var options: []
    property var selected

    signal changed(var value)

    spacing: 4

    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Repeater {
        model: filter.options

        Item {
            id: chip

            required property var modelData
            readonly property bool isSelected: chip.modelData.value === filter.selected

            width: box.width
            height: 44
            activeFocusOnTab: true
            // One of the filter's choices, spoken as chosen or not.
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: isSelected
            Accessible.name: chip.modelData.label + (chip.modelData.countLabel ? ", " + chip.modelData.countLabel : "")
            Accessible.onPressAction: filter.changed(chip.modelData.value)
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        filter.changed(chip.modelData.value)
                }
            }
            TapHandler { onTapped: filter.changed(chip.modelData.value) }

            Rectangle {
                id: box

                y: 4
                width: content.implicitWidth + 24
                height: 36
                radius: 10
                color: chip.isSelected ? PbxTheme.colors.primarySoft : "transparent"
                border.width: chip.activeFocus ? 2 : 0
                border.color: PbxTheme.colors.focus
                Behavior on color { ColorAnimation { duration: 150 } }

                Row {
                    id: content

                    anchors.centerIn: parent
                    spacing: 6

                    PbxText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.labelLarge
                        color: chip.isSelected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                        text: chip.modelData.label
                        Accessible.ignored: true
                    }
                    PbxCountBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: (chip.modelData.count || 0) > 0
                        count: chip.modelData.count || 0
                        tone: "danger"
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
