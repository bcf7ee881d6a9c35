import QtQuick
import Velloquin

// A titled card of the call detail page: a rounded box on the surface with a thin border, its title a
// heading, its body stacked below.
Rectangle {
    id: card

    property string title
    default property alias body: content.data

    implicitHeight: content.y + content.height + 20
    height: implicitHeight
    radius: 16
    color: PbxTheme.colors.surface
    border.width: 1
    border.color: PbxTheme.colors.divider

    PbxText {
        id: heading

        x: 20
        y: 16
        width: parent.width - 40
        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelLarge, 600)
        text: card.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Column {
        id: content

        x: 20
        y: heading.y + heading.height + 12
        width: parent.width - 40
    }
}
