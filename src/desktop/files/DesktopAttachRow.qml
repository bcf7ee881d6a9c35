import QtQuick
import Velloquin

// One row of the attach dialog: the check mark of a file that can be chosen, its icon, its name and
// cells, and a chevron for a folder. The whole row is one button; a chosen one has the selection colour.
Rectangle {
    id: row

    property string title
    property string icon: "file"
    property string nodeId
    property bool hasThumbnail: false
    // Absent (undefined) for rows that cannot be chosen.
    property var checked
    property bool chevron: false
    property string label
    // [{text, width, end}]
    property var cells: []

    readonly property bool choosable: row.checked !== undefined
    readonly property bool isChecked: row.checked === true

    signal tapped()

    height: 48
    color: row.isChecked ? PbxTheme.colors.primarySoft : tap.containsMouse ? PbxTheme.colors.muted : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.checkable: row.choosable
    Accessible.checked: row.isChecked
    Accessible.name: row.label
    Accessible.onPressAction: row.tapped()
    Keys.onReturnPressed: row.tapped()
    Keys.onSpacePressed: row.tapped()

    Behavior on color {
        ColorAnimation {
            duration: 200
        }
    }

    Item {
        id: mark

        width: 44
        height: parent.height

        PbxSelectionMark {
            visible: row.choosable
            anchors.centerIn: parent
            multiple: true
            selected: row.isChecked
        }
    }
    NodeIcon {
        id: glyph

        x: mark.width
        anchors.verticalCenter: parent.verticalCenter
        size: 28
        icon: row.icon
        nodeId: row.nodeId
        hasThumbnail: row.hasThumbnail
    }
    PbxText {
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: cellRow.left
        anchors.verticalCenter: parent.verticalCenter
        textStyle: PbxTheme.type.labelLarge
        font.weight: Font.Medium
        color: row.isChecked ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
        elide: Text.ElideRight
        text: row.title
    }
    Row {
        id: cellRow

        anchors.right: trailing.left
        height: parent.height

        // qmllint disable unqualified
        Repeater {
            model: row.cells

            delegate: DesktopTableCell {
                required property var modelData

                width: modelData.width
                end: modelData.end === true
                color: row.isChecked ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted
                text: modelData.text
            }
        }
        // qmllint enable unqualified
    }
    Item {
        id: trailing

        anchors.right: parent.right
        width: 24
        height: parent.height

        PbxIcon {
            visible: row.chevron
            anchors.centerIn: parent
            size: 16
            name: "chevron-right"
            color: PbxTheme.colors.textMuted
        }
    }
    PbxFocusRing {
        shown: row.activeFocus
        radius: 0
    }
    PbxDivider {
        anchors.bottom: parent.bottom
        width: parent.width
    }
    MouseArea {
        id: tap

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapped()
    }
}
