import QtQuick
import Velloquin

// One result of the global search: avatar, the title with its match marked, the subtitle; the
// selected row on the selection colour. Pointing at it selects it, a click chooses it.
Rectangle {
    id: item

    property var row: ({})

    signal hovered()
    signal chosen()

    objectName: "desktopSearchRow"
    x: 8
    width: parent ? parent.width - 16 : 0
    height: 56
    radius: 10
    color: row.selected ? PbxTheme.colors.primary : "transparent"
    Behavior on color { ColorAnimation { duration: 200 } }

    Accessible.role: Accessible.Button
    Accessible.name: row.plainTitle + ", " + row.subtitle
    Accessible.selectable: true
    Accessible.selected: row.selected === true
    Accessible.onPressAction: item.chosen()

    PbxAvatar {
        id: avatar
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 32
        tone: "muted"
        name: item.row.group ? "" : item.row.plainTitle
        icon: item.row.group ? "users" : ""
        presence: item.row.presenceShape
        Accessible.ignored: true
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter

        PbxText {
            width: parent.width
            textStyle: PbxTheme.type.labelLarge
            color: item.row.selected ? PbxTheme.colors.onPrimary : PbxTheme.colors.text
            textFormat: Text.RichText
            elide: Text.ElideRight
            maximumLineCount: 1
            text: item.row.title
            Accessible.ignored: true
        }
        PbxText {
            width: parent.width
            textStyle: PbxTheme.type.bodySmall
            color: item.row.selected ? PbxTheme.colors.onPrimary : PbxTheme.colors.textMuted
            elide: Text.ElideRight
            maximumLineCount: 1
            text: item.row.subtitle
            Accessible.ignored: true
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: item.hovered()
        onClicked: item.chosen()
    }
}
