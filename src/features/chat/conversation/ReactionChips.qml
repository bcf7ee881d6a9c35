import QtQuick
import Velloquin

// The reactions under a message, one chip per kind in the message's order: the kind's icon and the
// count, accented for a reaction of one's own. A chip toggles its reaction when the row allows it
// (toggle), and is announced with its label and who reacted. Smaller on desktop.
Flow {
    id: chips

    property var reactions: []
    property bool desktop: false
    property bool canToggle: true

    // The width of the chips on one line: a Flow measures itself by the width it is given, so a row
    // that sizes the chips by their implicit width would get one chip per line.
    readonly property real naturalWidth: {
        let width = 0
        let shown = 0
        for (let i = 0; i < chips.children.length; ++i) {
            const item = chips.children[i]
            if (item.visible && item.width > 0) {
                width += item.width
                ++shown
            }
        }
        return width + Math.max(0, shown - 1) * chips.spacing
    }

    signal toggle(int kind)

    spacing: 6

    function iconOf(kind) {
        return ["thumbs-up", "check", "hand-heart", "eye", "circle-help"][kind] ?? "circle-help"
    }

    // The chips reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Repeater {
        model: chips.reactions

        Rectangle {
            id: chip

            required property var modelData

            width: content.implicitWidth + 2 * (chips.desktop ? 8 : 9)
            height: chips.desktop ? 28 : 32
            radius: chips.desktop ? 9 : 10
            color: modelData.mine ? PbxTheme.colors.primarySoft : PbxTheme.colors.surface
            border.width: modelData.mine ? 1.5 : 1
            border.color: modelData.mine ? PbxTheme.colors.primary : PbxTheme.colors.outline

            Accessible.role: chips.canToggle ? Accessible.Button : Accessible.StaticText
            Accessible.name: modelData.accessibleName
            Accessible.onPressAction: if (chips.canToggle) chips.toggle(chip.modelData.kind)

            Row {
                id: content

                anchors.centerIn: parent
                spacing: 5

                PbxIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: chips.iconOf(chip.modelData.kind)
                    size: chips.desktop ? 14 : 16
                    color: chip.modelData.mine ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                }
                PbxText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.labelMedium
                    font.pixelSize: chips.desktop ? 12 : PbxTheme.type.labelMedium.size
                    font.weight: 700
                    color: chip.modelData.mine ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                    text: chip.modelData.count
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: chips.canToggle
                cursorShape: chips.canToggle ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: chips.toggle(chip.modelData.kind)
            }
        }
    }
}
