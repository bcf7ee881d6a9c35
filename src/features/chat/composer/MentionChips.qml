import QtQuick
import Velloquin

// "You will notify:" and one chip per chosen mention, wrapping onto further lines; a chip's delete button
// removes the mention (its name stays in the text as plain words).
Flow {
    id: chips

    property var labels: []
    signal removed(int index)

    objectName: "mentionChips"
    spacing: 6

    PbxText {
        height: 28
        verticalAlignment: Text.AlignVCenter
        textStyle: PbxTheme.type.bodySmall
        color: PbxTheme.colors.textMuted
        text: Texts.l10n.text("chatMentionChipsLead")
    }
    Repeater {
        model: chips.labels
        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified

        Rectangle {
            id: chip

            required property string modelData
            required property int index

            width: label.implicitWidth + remove.width + 14
            height: 28
            radius: 14
            color: PbxTheme.colors.primarySoft

            PbxText {
                id: label

                x: 10
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.withWeight(PbxTheme.type.bodySmall, 600)
                color: PbxTheme.colors.primary
                text: chip.modelData
            }
            DesktopIconButton {
                id: remove

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                iconName: "x"
                iconSize: 14
                toolTip: Texts.l10n.text("chatMentionRemove", { label: chip.modelData })
                onClicked: chips.removed(chip.index)
            }
        }
    }
}
