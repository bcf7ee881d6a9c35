import QtQuick
import Velloquin

// What a page shows when it has nothing to list: a tile, a title, a lead text and up to two actions.
Column {
    id: empty

    property string icon
    property string title
    property string body
    property string actionLabel
    property string actionIcon
    property string secondaryLabel
    // False: the action button is shown but disabled (no action to run).
    property bool actionEnabled: true

    signal action()
    signal secondary()

    width: 360
    spacing: 0

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64
        height: 64
        radius: 18
        color: PbxTheme.colors.muted

        PbxIcon {
            anchors.centerIn: parent
            name: empty.icon
            size: 28
            color: PbxTheme.colors.textMuted
        }
    }
    Item { width: 1; height: 20 }
    PbxText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.withSize(PbxTheme.type.titleLarge, 20, 26)
        text: empty.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { width: 1; height: 6 }
    PbxText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.lead
        text: empty.body
    }
    Item { width: 1; height: empty.actionLabel.length > 0 ? 24 : 0 }
    PbxButton {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: empty.actionLabel.length > 0
        objectName: "emptyStateAction"
        enabled: empty.actionEnabled
        text: empty.actionLabel
        iconName: empty.actionIcon
        onClicked: empty.action()
    }
    Item { width: 1; height: empty.secondaryLabel.length > 0 ? 8 : 0 }
    PbxButton {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: empty.secondaryLabel.length > 0
        kind: "text"
        text: empty.secondaryLabel
        onClicked: empty.secondary()
    }
}
