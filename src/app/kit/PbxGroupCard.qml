import QtQuick
import Velloquin

// A card of list rows with a divider between neighbours, indented by dividerInset.
PbxCard {
    id: card

    property real dividerInset: 16
    default property alias rows: column.data

    implicitHeight: column.implicitHeight
    clip: true

    Column {
        id: column

        width: parent.width
    }

    // A divider along the top edge of each row but the first.
    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Repeater {
        model: Math.max(0, column.children.length - 1)

        PbxRowDivider {
            required property int index

            width: card.width
            inset: card.dividerInset
            y: column.children[index + 1] ? column.children[index + 1].y : 0
        }
    }
    // qmllint enable unqualified
}
