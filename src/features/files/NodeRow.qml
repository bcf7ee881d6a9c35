import QtQuick
import Velloquin

// One node of a files list: its icon, the name (at most two lines) above the details line, then the
// trailing control the list gives (Restore in the trash) and, with a menu, the more-actions button.
// For assistive technology the name part is one element labelled with the kind, name and details; it
// is a button only when the node opens.
Item {
    id: nodeRow

    // A row of the models (nodeRowOf): {id, name, folder, icon, details, label, hasThumbnail, ...}.
    property var node: ({})
    property bool opens: false
    property bool hasMenu: false
    property bool divided: false
    default property alias trailing: trailingRow.data

    signal open()
    signal menu()

    implicitWidth: 360
    implicitHeight: Math.max(68, texts.implicitHeight + 20)

    PbxRowDivider {
        width: parent.width
        inset: 76
        visible: nodeRow.divided
    }
    Rectangle {
        id: body

        anchors.left: parent.left
        anchors.right: trailingRow.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: nodeRow.divided ? 1 : 0
        color: tap.pressed && nodeRow.opens ? PbxTheme.colors.muted : "transparent"
        activeFocusOnTab: nodeRow.opens
        Accessible.role: nodeRow.opens ? Accessible.Button : Accessible.StaticText
        Accessible.name: nodeRow.node.label || ""
        Accessible.onPressAction: if (nodeRow.opens) nodeRow.open()
        Keys.onPressed: function(event) {
            if (nodeRow.opens && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
                event.accepted = true
                if (!event.isAutoRepeat)
                    nodeRow.open()
            }
        }
        TapHandler {
            id: tap

            enabled: nodeRow.opens
            onTapped: nodeRow.open()
        }
        NodeIcon {
            id: icon

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: nodeRow.node.icon || "file"
            nodeId: nodeRow.node.id || ""
            hasThumbnail: nodeRow.node.hasThumbnail === true
        }
        Column {
            id: texts

            anchors.left: icon.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.titleSmall
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: nodeRow.node.name || ""
            }
            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: nodeRow.node.details || ""
            }
        }
    }
    Row {
        id: trailingRow

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        PbxButton {
            id: more

            objectName: "nodeMenuButton"
            kind: "icon"
            iconName: "more-vertical"
            visible: nodeRow.hasMenu
            Accessible.name: nodeRow.node.moreLabel || ""
            onClicked: nodeRow.menu()

            PbxToolTip {
                visible: more.hovered
                text: more.Accessible.name
            }
        }
    }
}
