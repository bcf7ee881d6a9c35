import QtQuick
import Velloquin

// One folder of a file space, or the space's top level: the bar (Add while the space takes changes,
// Trash at the top level), the title, the path back up or the space's usage, the handover banner, the
// transfers strip and the nodes page by page. A node opens (a folder above this page, a file with the
// system) or offers its menu: open, send in a conversation, rename, move and move to the trash with
// Undo. Messages of actions that finish after the page is gone are never shown.
Rectangle {
    id: screen

    readonly property var params: AppRouter.params
    readonly property var query: AppRouter.query
    property string spaceId: screen.params.spaceId || ""
    property string folderId: screen.query.folder || ""
    // Folder pages pushed above the page where browsing started; the desktop shows one page at a time.
    property int depth: !AppRouter.isDesktop && typeof AppRouter.extra === "number" ? AppRouter.extra : 0
    readonly property real columnWidth: Math.min(width, 720)
    property alias model: folder

    objectName: "folderScreen"
    color: PbxTheme.colors.background

    function openMenu(nodeId, anchor) {
        const menu = folder.nodeMenu(nodeId)
        if (!menu.actions)
            return
        const form = PbxDialogs.showPbxActions(anchor, menu.actions, { title: menu.title, note: menu.note })
        if (form)
            form.done.connect(value => screen.act(value, nodeId))
    }
    function act(value, nodeId) {
        if (value === "open")
            folder.open(nodeId)
        else if (value === "rename")
            PbxDialogs.showPbxTextSheet(screen, Texts.l10n.text("cancel"), Texts.l10n.text("filesSave"),
                                        Texts.l10n.text("filesName"), text => folder.rename(nodeId, text),
                                        Texts.l10n.text("filesRename"), { initial: folder.nodeName(nodeId) })
        else if (value === "move")
            screen.whenChosen(pickers.showFolderPicker(screen, nodeId, folder.moveTitle(nodeId)),
                              target => folder.move(nodeId, target.spaceId, target.parentId))
        else if (value === "trash")
            folder.trash(nodeId)
        else if (value === "send")
            screen.whenChosen(pickers.showConversationPicker(screen),
                              conversation => folder.send(nodeId, conversation.id, conversation.name))
    }
    // Runs then(value) when the form answers something; the model is gone with this page.
    function whenChosen(form, then) {
        if (form)
            form.done.connect(value => {
                if (value)
                    then(value)
            })
    }
    function openAddMenu(anchor) {
        const form = PbxDialogs.showPbxActions(anchor, folder.addActions(), { note: folder.addNote() })
        if (form)
            form.done.connect(value => screen.add(value))
    }
    function add(value) {
        if (value === "folder")
            PbxDialogs.showPbxTextSheet(screen, Texts.l10n.text("cancel"), Texts.l10n.text("filesCreateFolder"),
                                        Texts.l10n.text("filesFolderName"), text => folder.createFolder(text),
                                        Texts.l10n.text("filesNewFolder"))
        else if (value === "file" || value === "photo")
            folder.upload(value)
    }

    FilesPickers {
        id: pickers
    }
    FolderScreenModel {
        id: folder

        spaceId: screen.spaceId
        folderId: screen.folderId
        depth: screen.depth
        onOpenFolder: (space, id, depth) => AppRouter.push(AppRouter.folderLocation(space, id), depth)
        onGoToFolder: (space, id) => AppRouter.go(AppRouter.folderLocation(space, id))
        onPopPages: count => {
            for (let i = 0; i < count; ++i)
                AppRouter.pop()
        }
        onMessage: (text, actionLabel, actionKind, argument) => {
            if (actionLabel.length === 0) {
                PbxDialogs.showPbxSnack(screen, text)
                return
            }
            // The snack may outlive this page: Undo reaches the model only while it exists.
            const model = folder
            PbxDialogs.showPbxSnack(screen, text, {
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

    Column {
        id: top

        x: (screen.width - screen.columnWidth) / 2
        width: screen.columnWidth
        spacing: 4

        Item {
            width: parent.width
            height: 52

            PbxPaneLeading {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                onNavigateBack: AppRouter.pop()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter

                PbxButton {
                    id: addButton

                    objectName: "addButton"
                    kind: "icon"
                    iconName: "plus"
                    visible: folder.writable
                    Accessible.name: Texts.l10n.text("filesAdd")
                    onClicked: screen.openAddMenu(addButton)

                    PbxToolTip {
                        visible: addButton.hovered
                        text: addButton.Accessible.name
                    }
                }
                PbxButton {
                    id: trashButton

                    objectName: "trashButton"
                    kind: "icon"
                    iconName: "trash-2"
                    visible: folder.atTop
                    Accessible.name: Texts.l10n.text("filesTrash")
                    onClicked: AppRouter.push(AppRouter.trashLocation(folder.spaceId))

                    PbxToolTip {
                        visible: trashButton.hovered
                        text: trashButton.Accessible.name
                    }
                }
            }
        }
        PbxText {
            objectName: "folderTitle"
            x: 16
            width: parent.width - 32
            textStyle: PbxTheme.type.titleLarge
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: folder.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Flickable {
            id: crumbs

            objectName: "breadcrumbs"
            x: 8
            width: parent.width - 16
            height: 40
            visible: folder.crumbs.length > 0
            clip: true
            contentWidth: crumbRow.implicitWidth
            contentX: Math.max(0, contentWidth - width)
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds

            Row {
                id: crumbRow

                height: parent.height

                // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                // qmllint disable unqualified
                Repeater {
                    model: folder.crumbs

                    delegate: Row {
                        id: crumb

                        required property var modelData
                        required property int index

                        anchors.verticalCenter: parent.verticalCenter

                        PbxIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: crumb.index > 0
                            size: 16
                            name: "chevron-right"
                            color: PbxTheme.colors.textMuted
                        }
                        PbxButton {
                            objectName: "crumb" + crumb.index
                            kind: "text"
                            small: true
                            text: crumb.modelData.label
                            onClicked: folder.crumb(crumb.modelData.levels)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
        PbxText {
            x: 16
            width: parent.width - 32
            visible: folder.usage.length > 0
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: folder.usage
        }
        PbxInfoBanner {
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
        Item {
            width: 1
            height: 4
        }
    }

    Item {
        id: body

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
        Flickable {
            id: empty

            anchors.fill: parent
            visible: folder.shows === "empty"
            contentWidth: width
            contentHeight: Math.max(height + 1, emptyCard.height + 32)
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY < -64) folder.load()

            PbxCard {
                id: emptyCard

                x: (screen.width - width) / 2
                y: 16
                width: Math.min(screen.columnWidth, screen.width) - 32
                height: emptyColumn.implicitHeight + 48

                Column {
                    id: emptyColumn

                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 12

                    PbxIconTile {
                        icon: "folder"
                        tone: "primary"
                        size: 56
                    }
                    PbxText {
                        width: parent.width
                        textStyle: PbxTheme.type.titleMedium
                        wrapMode: Text.Wrap
                        text: folder.emptyTitle
                    }
                    PbxText {
                        width: parent.width
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.textMuted
                        wrapMode: Text.Wrap
                        text: folder.emptyBody
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        visible: folder.writable

                        PbxButton {
                            objectName: "emptyUpload"
                            small: true
                            iconName: "upload"
                            text: Texts.l10n.text("filesUploadFile")
                            onClicked: folder.upload("file")
                        }
                        PbxButton {
                            kind: "outlined"
                            small: true
                            iconName: "image"
                            text: Texts.l10n.text("filesAddPhoto")
                            onClicked: folder.upload("photo")
                        }
                    }
                }
            }
        }
        ListView {
            id: nodes

            objectName: "nodeList"
            anchors.fill: parent
            visible: folder.shows === "rows"
            clip: true
            model: folder.rows
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY < originY - 64) folder.load()
            onContentYChanged: {
                if (contentHeight - (contentY - originY) - height < 240)
                    folder.loadMore()
            }
            // The footer and delegate read this file's ids, which Qt 6.4's qmllint cannot see across a
            // component's edge.
            // qmllint disable unqualified
            footer: NodeRowSpinner {
                width: nodes.width
                visible: folder.loadingMore
                height: visible ? implicitHeight : 0
            }
            delegate: NodeRow {
                id: nodeRow

                required property var modelData
                required property int index

                x: (nodes.width - screen.columnWidth) / 2
                width: screen.columnWidth
                node: nodeRow.modelData
                divided: nodeRow.index > 0
                opens: true
                hasMenu: true
                onOpen: folder.open(nodeRow.modelData.id)
                onMenu: screen.openMenu(nodeRow.modelData.id, nodeRow)
            }
            // qmllint enable unqualified
        }
    }
}
