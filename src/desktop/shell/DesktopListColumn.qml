import QtQuick
import Velloquin

// A list column of the workspace: its title strip with the actions, the search opener when asked for,
// the list filling the rest, and the dock slot at its foot with the phone dock of the column's flags.
Rectangle {
    id: column

    property string title
    property Component list
    property bool searchOpener: false
    property bool dialBox: false
    property bool initialKeypad: false
    default property alias actions: titleStrip.actions

    objectName: "desktopListColumn"
    color: PbxTheme.colors.surface

    DesktopPaneTitle {
        id: titleStrip

        width: parent.width
        title: column.title
    }
    DesktopSearchOpener {
        id: opener

        visible: column.searchOpener
        x: 12
        y: titleStrip.height
        width: parent.width - 24
    }
    Loader {
        objectName: "listColumnList"
        y: opener.visible ? opener.y + opener.height + 8 : titleStrip.height
        width: parent.width
        height: slot.y - y
        clip: true
        sourceComponent: column.list
    }
    DesktopDockSlot {
        id: slot

        y: parent.height - height
        width: parent.width
        view: phoneDock
    }

    // The dock reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: phoneDock

        DesktopPhoneDock {
            dialBox: column.dialBox
            initialKeypad: column.initialKeypad
        }
    }
    // qmllint enable unqualified

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: PbxTheme.colors.divider
    }
}
