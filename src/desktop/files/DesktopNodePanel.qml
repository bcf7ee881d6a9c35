import QtQuick
import Velloquin

// The details panel of the desktop folder view: its header with Close details, the file's preview
// (its thumbnail when it has one, else its icon), name, kind and size, Open, the facts (location,
// modified, added by) and the actions: Send in a conversation while chat is on; Rename, Move and Move
// to trash while the place takes changes.
Rectangle {
    id: panel

    // {id, name, folder, icon, hasThumbnail, details, location, modified, addedBy}
    property var node: ({})
    property bool editable: true
    property bool chatEnabled: false

    signal open()
    signal send()
    signal rename()
    signal move()
    signal trash()
    signal close()

    objectName: "desktopNodePanel"
    color: PbxTheme.colors.surface

    DesktopDragArea {
        id: head

        width: parent.width
        height: 64

        PbxText {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 76
            textStyle: PbxTheme.type.titleSmall
            elide: Text.ElideRight
            text: Texts.l10n.text("desktopFileDetails")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        DesktopIconButton {
            objectName: "closeDetails"
            x: parent.width - width - 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "x"
            toolTip: Texts.l10n.text("desktopFileCloseDetails")
            onClicked: panel.close()
        }
        PbxDivider {
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }
    Flickable {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body

            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12

            Rectangle {
                width: parent.width
                height: 200
                radius: 16
                color: PbxTheme.colors.muted
                clip: true

                NodeIcon {
                    anchors.centerIn: parent
                    size: panel.node.hasThumbnail === true ? Math.min(parent.width, 200) : 64
                    icon: panel.node.icon || "file"
                    nodeId: panel.node.id || ""
                    hasThumbnail: panel.node.hasThumbnail === true
                }
            }
            PbxText {
                objectName: "panelName"
                width: parent.width
                textStyle: PbxTheme.type.titleSmall
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: panel.node.name || ""
            }
            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: panel.node.details || ""
            }
            PbxButton {
                objectName: "panelOpen"
                width: parent.width
                height: 36
                small: true
                text: Texts.l10n.text("filesOpen")
                onClicked: panel.open()
            }
            Column {
                width: parent.width

                // qmllint disable unqualified
                Repeater {
                    model: [
                        { label: Texts.l10n.text("desktopFileLocation"), value: panel.node.location || "" },
                        { label: Texts.l10n.text("desktopFilesColumnModified"), value: panel.node.modified || "" },
                        { label: Texts.l10n.text("desktopFileAddedBy"), value: panel.node.addedBy || "" }
                    ]

                    delegate: Item {
                        id: fact

                        required property var modelData

                        visible: fact.modelData.value.length > 0
                        width: parent.width
                        height: visible ? 40 : 0

                        PbxDivider {
                            width: parent.width
                        }
                        PbxText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width / 2
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            elide: Text.ElideRight
                            text: fact.modelData.label
                        }
                        PbxText {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width / 2
                            horizontalAlignment: Text.AlignRight
                            textStyle: PbxTheme.type.bodySmall
                            elide: Text.ElideLeft
                            text: fact.modelData.value
                        }
                    }
                }
                // qmllint enable unqualified
            }
            Column {
                width: parent.width

                DesktopPanelAction {
                    objectName: "panelSend"
                    visible: panel.chatEnabled
                    icon: "send"
                    text: Texts.l10n.text("filesSendInConversation")
                    onClicked: panel.send()
                }
                DesktopPanelAction {
                    objectName: "panelRename"
                    visible: panel.editable
                    icon: "pencil"
                    text: Texts.l10n.text("filesRename")
                    onClicked: panel.rename()
                }
                DesktopPanelAction {
                    objectName: "panelMove"
                    visible: panel.editable
                    icon: "folder-input"
                    text: Texts.l10n.text("filesMove")
                    onClicked: panel.move()
                }
                PbxDivider {
                    visible: panel.editable
                    width: parent.width
                }
                DesktopPanelAction {
                    objectName: "panelTrash"
                    visible: panel.editable
                    destructive: true
                    icon: "trash-2"
                    text: Texts.l10n.text("filesMoveToTrash")
                    onClicked: panel.trash()
                }
            }
        }
    }
}
