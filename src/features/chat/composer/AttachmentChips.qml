import QtQuick
import Velloquin

// The files of the next message above the composer's input: a horizontally scrolling row of chips,
// each with the file's icon (an alert when its upload failed), its name, its state (the size, the
// whole percent uploaded with a bar along the bottom, or "Not uploaded") and a remove button.
ListView {
    id: chips

    // Each {name, icon, failed, uploading, progress, state, removeLabel}.
    property var attachments: []

    signal removed(int index)

    implicitHeight: 56
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: chips.attachments

    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    delegate: Rectangle {
        id: chip

        required property var modelData
        required property int index

        objectName: "attachmentChip"
        width: 208
        height: 56
        radius: 12
        color: PbxTheme.colors.surface
        border.width: 1
        border.color: chip.modelData.failed ? PbxTheme.colors.danger : PbxTheme.colors.outline
        clip: true
        Accessible.role: Accessible.StaticText
        Accessible.name: chip.modelData.name + ", " + chip.modelData.state

        PbxIcon {
            id: icon

            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: chip.modelData.failed ? "circle-alert" : chip.modelData.icon
            size: 22
            color: chip.modelData.failed ? PbxTheme.colors.danger : PbxTheme.colors.primary
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: 10
            anchors.right: remove.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1

            PbxText {
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: PbxTheme.type.labelLarge
                text: chip.modelData.name
            }
            PbxText {
                objectName: "chipState"
                width: parent.width
                elide: Text.ElideRight
                textStyle: PbxTheme.type.tabular(PbxTheme.type.bodySmall)
                color: chip.modelData.failed ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                text: chip.modelData.state
            }
        }
        PbxButton {
            id: remove

            objectName: "removeAttachment"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            kind: "icon"
            iconName: "x"
            Accessible.name: chip.modelData.removeLabel
            onClicked: chips.removed(chip.index)

            PbxToolTip {
                visible: remove.hovered
                text: chip.modelData.removeLabel
            }
        }
        PbxProgressBar {
            objectName: "chipProgress"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 3
            visible: chip.modelData.uploading
            value: chip.modelData.progress
        }
    }
    // qmllint enable unqualified
}
