import QtQuick
import Velloquin

// Facts in a card, one per line with a divider between neighbours. facts: a list of
// {label, value, mono}.
PbxCard {
    id: card

    property var facts: []
    property real rowMinHeight: 44
    property real labelSize: 14
    property real valueSize: 15

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column

        width: parent.width

        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        Repeater {
            model: card.facts

            Column {
                id: fact

                required property var modelData
                required property int index

                width: column.width

                PbxDivider {
                    objectName: "factDivider"
                    x: 16
                    width: parent.width - 32
                    visible: fact.index > 0
                }
                Item {
                    width: parent.width
                    height: Math.max(card.rowMinHeight, Math.max(labelText.implicitHeight, valueText.implicitHeight) + 24)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: fact.modelData.label + ": " + fact.modelData.value

                    PbxText {
                        id: labelText

                        x: 16
                        // Beside a narrow card a long label wraps and the value keeps up to 60 % of the line.
                        width: Math.min(implicitWidth, parent.width - valueText.width - 44)
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.withSize(PbxTheme.type.bodyMedium, card.labelSize, 20)
                        color: PbxTheme.colors.textMuted
                        text: fact.modelData.label
                        Accessible.ignored: true
                    }
                    PbxText {
                        id: valueText

                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max((parent.width - 44) * 0.6, parent.width - labelText.implicitWidth - 44))
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        textStyle: fact.modelData.mono
                                   ? PbxTheme.type.withWeight(PbxTheme.type.mono(PbxTheme.type.withSize(PbxTheme.type.bodyMedium, 15, 22)), 500)
                                   : PbxTheme.type.withSize(PbxTheme.type.titleSmall, card.valueSize, card.valueSize >= 16 ? 22 : 20)
                        text: fact.modelData.value
                        Accessible.ignored: true
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
