import QtQuick
import Velloquin

// The five reactions offered with a message's actions, spread over one row: a square button per kind,
// accented when the reaction is one's own, with the tooltip of what pressing it does. Pressing one
// reports its kind (the actions then close with it).
//     items: [{kind, icon, selected, tooltip}] as the screen models give them
Item {
    id: picker

    property var items: []

    signal pick(int kind)

    implicitWidth: 5 * 48 + 4 * 8
    implicitHeight: 56
    Accessible.role: Accessible.Grouping
    Accessible.name: Texts.l10n.text("chatReactions")

    Row {
        anchors.centerIn: parent
        spacing: Math.max(0, (picker.width - 5 * 48) / 5)

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: picker.items

            Rectangle {
                id: button

                required property var modelData

                objectName: "reaction" + button.modelData.kind
                width: 48
                height: 48
                radius: 12
                color: button.modelData.selected ? PbxTheme.colors.primarySoft
                                                 : hover.hovered || button.activeFocus ? PbxTheme.colors.muted
                                                                                       : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: button.modelData.tooltip
                Accessible.checkable: true
                Accessible.checked: button.modelData.selected === true
                Accessible.onPressAction: picker.pick(button.modelData.kind)
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        picker.pick(button.modelData.kind)
                    }
                }

                PbxIcon {
                    anchors.centerIn: parent
                    name: button.modelData.icon
                    size: 22
                    color: button.modelData.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                }
                HoverHandler { id: hover }
                TapHandler { onTapped: picker.pick(button.modelData.kind) }
                PbxToolTip {
                    visible: hover.hovered
                    text: button.modelData.tooltip
                }
            }
        }
        // qmllint enable unqualified
    }
}
