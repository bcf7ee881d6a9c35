import QtQuick
import Velloquin

// One folder of a place for files in the desktop's files pane: the header with the breadcrumbs, the
// search and New folder and Upload (icon buttons below 680), the handover banner of a place that takes
// no changes, the transfers, a table that loads further pages as it scrolls (Type and Modified kept as
// the width allows) and, for a selected file, the details panel with Open, Send in a conversation,
// Rename, Move and Move to trash. Files dropped on the table go into the folder shown.
Rectangle {
    id: view

    property string spaceId
    property string folderId

    readonly property var shown: folder.columns(main.width)
    // The selected node's panel data ({} when none).
    readonly property var panelNode: folder.panel

    objectName: "desktopFolderView"
    color: PbxTheme.colors.background

    function openNode(nodeId, isFolder) {
        if (isFolder)
            AppRouter.go(AppRouter.folderLocation(view.spaceId, nodeId))
        else
            folder.open(nodeId)
    }
    function newFolder() {
        PbxDialogs.showPbxTextSheet(view, Texts.l10n.text("cancel"), Texts.l10n.text("filesCreateFolder"),
                                    Texts.l10n.text("filesFolderName"), text => folder.createFolder(text),
                                    Texts.l10n.text("filesNewFolder"))
    }
    function rename(nodeId) {
        PbxDialogs.showPbxTextSheet(view, Texts.l10n.text("cancel"), Texts.l10n.text("filesSave"),
                                    Texts.l10n.text("filesName"), text => folder.rename(nodeId, text),
                                    Texts.l10n.text("filesRename"), { initial: folder.nodeName(nodeId) })
    }
    function move(nodeId) {
        view.whenChosen(pickers.showFolderPicker(view, nodeId, folder.moveTitle(nodeId)),
                        target => folder.move(nodeId, target.spaceId, target.parentId))
    }
    function send(nodeId) {
        view.whenChosen(pickers.showConversationPicker(view),
                        conversation => folder.send(nodeId, conversation.id, conversation.name))
    }
    // Runs then(value) when the form answers something; the model is gone with this view.
    function whenChosen(form, then) {
        if (form)
            form.done.connect(value => {
                if (value)
                    then(value)
            })
    }

    FilesPickers {
        id: pickers
    }
    DesktopFolderModel {
        id: folder

        objectName: "desktopFolderModel"
        spaceId: view.spaceId
        folderId: view.folderId
        onOpenFolder: (space, id) => AppRouter.go(AppRouter.folderLocation(space, id))
        onMessage: (text, actionLabel, actionKind, argument) => {
            if (actionLabel.length === 0) {
                PbxDialogs.showPbxSnack(view, text)
                return
            }
            // The snack may outlive this view: Undo reaches the model only while it exists.
            const model = folder
            PbxDialogs.showPbxSnack(view, text, {
                actionLabel: actionLabel,
                onAction: () => {
                    if (actionKind === "undo" && model)
                        model.undo(argument)
                    else if (actionKind === "conversation")
                        AppRouter.go(AppRouter.conversationLocation(argument))
                }
            })
        }
    }

    FileDropZone {
        id: main

        objectName: "folderDropZone"
        width: parent.width - (panel.visible ? panel.width + 1 : 0)
        height: parent.height
        accepting: folder.canDrop
        label: folder.dropLabel
        // The zone's handler is a property (function(files)), set here.
        Component.onCompleted: main.onFiles = files => folder.uploadDropped(files)

        Column {
            id: top

            width: parent.width

            DesktopDragArea {
                width: parent.width
                height: 64

                Item {
                    id: crumbs

                    objectName: "folderCrumbs"
                    x: 20
                    width: search.x - x - 12
                    height: parent.height

                    PbxText {
                        visible: folder.trail.length === 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        textStyle: PbxTheme.type.titleMedium
                        elide: Text.ElideRight
                        text: folder.placeTitle
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Row {
                        visible: folder.trail.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 2

                        PbxButton {
                            objectName: "crumbRoot"
                            kind: "text"
                            small: true
                            width: Math.min(implicitWidth, crumbs.width / (folder.trail.length + 1))
                            text: folder.placeTitle
                            onClicked: AppRouter.go(AppRouter.folderLocation(view.spaceId, ""))
                        }
                        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                        // qmllint disable unqualified
                        Repeater {
                            model: folder.trail

                            delegate: Row {
                                id: crumb

                                required property var modelData
                                required property int index
                                readonly property bool last: crumb.index === folder.trail.length - 1

                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2

                                PbxIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 16
                                    name: "chevron-right"
                                    color: PbxTheme.colors.textMuted
                                }
                                PbxButton {
                                    visible: !crumb.last
                                    kind: "text"
                                    small: true
                                    width: Math.min(implicitWidth, crumbs.width / (folder.trail.length + 1))
                                    text: crumb.modelData.name
                                    onClicked: AppRouter.go(AppRouter.folderLocation(view.spaceId, crumb.modelData.id))
                                }
                                PbxText {
                                    visible: crumb.last
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, crumbs.width / 2)
                                    textStyle: PbxTheme.type.titleSmall
                                    elide: Text.ElideRight
                                    text: crumb.modelData.name
                                    Accessible.role: Accessible.Heading
                                    Accessible.name: text
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
                PbxSearchField {
                    id: search

                    objectName: "folderSearch"
                    x: buttons.x - width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(120, Math.min(220, parent.width / 3))
                    height: 36
                    hint: Texts.l10n.text("desktopFilesSearch")
                    onTextChanged: folder.filter = search.text
                }
                Row {
                    id: buttons

                    x: parent.width - width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    visible: folder.writable
                    width: visible ? implicitWidth : 0

                    DesktopIconButton {
                        objectName: "newFolderIcon"
                        visible: !view.shown.labelledButtons
                        iconName: "folder-plus"
                        toolTip: Texts.l10n.text("filesNewFolder")
                        onClicked: view.newFolder()
                    }
                    DesktopIconButton {
                        objectName: "uploadIcon"
                        visible: !view.shown.labelledButtons
                        iconName: "upload"
                        toolTip: Texts.l10n.text("desktopFilesUpload")
                        onClicked: folder.upload("file")
                    }
                    PbxButton {
                        objectName: "newFolderButton"
                        visible: view.shown.labelledButtons
                        kind: "outlined"
                        small: true
                        height: 36
                        iconName: "folder-plus"
                        text: Texts.l10n.text("filesNewFolder")
                        onClicked: view.newFolder()
                    }
                    PbxButton {
                        objectName: "uploadButton"
                        visible: view.shown.labelledButtons
                        small: true
                        height: 36
                        iconName: "upload"
                        text: Texts.l10n.text("desktopFilesUpload")
                        onClicked: folder.upload("file")
                    }
                }
                PbxDivider {
                    anchors.bottom: parent.bottom
                    width: parent.width
                }
            }
            PbxInfoBanner {
                objectName: "handoverBanner"
                x: 16
                width: parent.width - 32
                visible: !folder.writable
                body: Texts.l10n.text("filesHandoverBanner")
            }
            TransfersStrip {
                width: parent.width
            }
            Notice {
                x: 16
                width: parent.width - 32
                visible: folder.notice.length > 0
                isError: true
                message: folder.notice
            }
        }

        Item {
            id: content

            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            SkeletonRows {
                anchors.fill: parent
                visible: folder.shows === "loading"
                rows: 8
                square: true
            }
            FailureView {
                anchors.fill: parent
                visible: folder.shows === "failed"
                message: folder.failure
                retry: () => folder.load()
            }
            PbxKeyList {
                id: table

                objectName: "folderTable"
                x: 12
                width: parent.width - 24
                height: parent.height
                visible: folder.shows === "rows" || folder.shows === "empty"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: folder.tableRows
                onContentYChanged: table.nearEnd()
                onContentHeightChanged: table.nearEnd()
                onHeightChanged: table.nearEnd()

                // Within 240 of the end the next page is asked for; the controller ignores repeats.
                function nearEnd() {
                    if (Math.max(0, table.contentHeight - table.height - (table.contentY - table.originY)) < 240)
                        folder.loadMore()
                }

                // The header, footer and delegate read this file's ids, which Qt 6.4's qmllint cannot see
                // across a component's edge.
                // qmllint disable unqualified
                header: Column {
                    width: table.width

                    Item {
                        width: parent.width
                        height: 36

                        Row {
                            anchors.fill: parent

                            DesktopTableCell {
                                width: parent.width - (view.shown.type ? 72 : 0) - 88 - (view.shown.modified ? 112 : 0)
                                text: Texts.l10n.text("filesName")
                                small: true
                            }
                            DesktopTableCell {
                                visible: view.shown.type
                                width: 72
                                text: Texts.l10n.text("desktopFilesColumnType")
                                small: true
                            }
                            DesktopTableCell {
                                width: 88
                                end: true
                                text: Texts.l10n.text("desktopFilesColumnSize")
                                small: true
                            }
                            DesktopTableCell {
                                visible: view.shown.modified
                                width: 112
                                text: Texts.l10n.text("desktopFilesColumnModified")
                                small: true
                            }
                        }
                        PbxDivider {
                            anchors.bottom: parent.bottom
                            width: parent.width
                        }
                    }
                    Notice {
                        objectName: "folderNoResults"
                        width: parent.width
                        visible: folder.hasItems && folder.tableRows.length === 0
                        message: Texts.l10n.text("contactsNoResults")
                    }
                    PbxInfoBanner {
                        objectName: "folderEmpty"
                        width: parent.width
                        visible: !folder.hasItems
                        title: folder.emptyTitle
                        body: folder.emptyBody
                    }
                }
                footer: NodeRowSpinner {
                    width: table.width
                    visible: folder.loadingMore
                    height: visible ? implicitHeight : 0
                }
                delegate: Rectangle {
                    id: row

                    required property var modelData
                    required property int index
                    readonly property bool selected: row.modelData.selected === true
                    readonly property color secondary: row.selected ? PbxTheme.colors.onPrimarySoft
                                                                    : PbxTheme.colors.textMuted

                    objectName: "nodeRow" + row.index
                    width: table.width
                    height: 52
                    color: row.selected ? PbxTheme.colors.primarySoft : hover.containsMouse ? PbxTheme.colors.muted
                                                                                            : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.selectable: true
                    Accessible.selected: row.selected
                    Accessible.name: row.modelData.label
                    Accessible.onPressAction: row.tap()
                    Keys.onReturnPressed: row.tap()
                    Keys.onEnterPressed: row.tap()
                    Keys.onSpacePressed: row.tap()

                    function tap() {
                        if (row.modelData.folder)
                            view.openNode(row.modelData.id, true)
                        else
                            folder.selectedNodeId = row.modelData.id
                    }

                    Behavior on color {
                        ColorAnimation {
                            duration: 200
                        }
                    }

                    Row {
                        anchors.fill: parent

                        Item {
                            width: parent.width - (view.shown.type ? 72 : 0) - 88 - (view.shown.modified ? 112 : 0)
                            height: parent.height

                            NodeIcon {
                                id: icon

                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                size: 32
                                icon: row.modelData.icon
                                nodeId: row.modelData.id
                                hasThumbnail: row.modelData.hasThumbnail === true
                            }
                            PbxText {
                                anchors.left: icon.right
                                anchors.leftMargin: 12
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: PbxTheme.type.labelLarge
                                font.weight: Font.DemiBold
                                color: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
                                elide: Text.ElideRight
                                text: row.modelData.name
                            }
                        }
                        DesktopTableCell {
                            visible: view.shown.type
                            width: 72
                            color: row.secondary
                            text: row.modelData.kind
                        }
                        DesktopTableCell {
                            width: 88
                            end: true
                            color: row.secondary
                            text: row.modelData.size
                        }
                        DesktopTableCell {
                            visible: view.shown.modified
                            width: 112
                            color: row.secondary
                            text: row.modelData.modified
                        }
                    }
                    PbxDivider {
                        anchors.bottom: parent.bottom
                        width: parent.width
                    }
                    PbxFocusRing {
                        shown: row.activeFocus
                        radius: 0
                    }
                    MouseArea {
                        id: hover

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.tap()
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Rectangle {
        visible: panel.visible
        x: main.width
        width: 1
        height: parent.height
        color: PbxTheme.colors.divider
    }
    DesktopNodePanel {
        id: panel

        x: parent.width - width
        width: 340
        height: parent.height
        visible: view.panelNode.id !== undefined
        node: view.panelNode
        editable: folder.writable
        chatEnabled: folder.chatEnabled
        onOpen: view.openNode(view.panelNode.id, view.panelNode.folder === true)
        onSend: view.send(view.panelNode.id)
        onRename: view.rename(view.panelNode.id)
        onMove: view.move(view.panelNode.id)
        onTrash: folder.trash(view.panelNode.id)
        onClose: folder.selectedNodeId = ""
    }
}
