import QtQuick
import Velloquin

// A card that asks for a decision: a tile, a title, an optional body and buttons sharing one row.
PbxCard {
    id: banner

    property string title
    property string body
    property string icon: "info"
    property string tone: "muted"
    property bool compact: false
    default property alias actions: actionRow.data

    implicitWidth: 360
    implicitHeight: column.implicitHeight + (compact ? 14 : 16) + 16
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Column {
        id: column

        x: 16
        y: banner.compact ? 14 : 16
        width: parent.width - 32
        spacing: actionRow.children.length > 0 ? (banner.compact ? 12 : 14) : 0

        Row {
            width: parent.width
            spacing: 12

            PbxIconTile {
                icon: banner.icon
                size: 40
                tone: banner.tone
            }
            Column {
                width: parent.width - 52
                spacing: 2

                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.withSize(PbxTheme.type.titleSmall, 15, 20)
                    text: banner.title
                }
                PbxText {
                    width: parent.width
                    visible: banner.body.length > 0
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: banner.body
                }
            }
        }
        Row {
            id: actionRow

            readonly property int count: children.length

            width: parent.width
            spacing: 8
            onChildrenChanged: actionRow.layoutActions()
            onWidthChanged: actionRow.layoutActions()

            function layoutActions() {
                const w = (actionRow.width - 8 * Math.max(0, actionRow.count - 1)) / Math.max(1, actionRow.count)
                for (let i = 0; i < actionRow.children.length; ++i)
                    actionRow.children[i].width = w
            }
        }
    }
}
