import QtQuick
import Velloquin

// A space's trash: how long the PBX keeps trashed files, and the trashed nodes page by page, each with
// Restore. Rows do not open. A failed first load shows why with a retry; pulling the list reloads it.
Rectangle {
    id: screen

    readonly property var params: AppRouter.params
    property string spaceId: screen.params.spaceId || ""
    readonly property real columnWidth: Math.min(width, 720)
    property alias model: trash

    objectName: "trashScreen"
    color: PbxTheme.colors.background

    TrashScreenModel {
        id: trash

        spaceId: screen.spaceId
        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
    }

    Column {
        id: top

        x: (screen.width - screen.columnWidth) / 2
        width: screen.columnWidth
        spacing: 8

        Item {
            width: parent.width
            height: 52

            PbxPaneLeading {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                onNavigateBack: AppRouter.pop()
            }
        }
        PbxScreenIntro {
            x: 16
            width: parent.width - 32
            title: Texts.l10n.text("filesTrash")
            body: trash.lead
        }
        Notice {
            x: 16
            width: parent.width - 32
            visible: trash.notice.length > 0
            isError: true
            message: trash.notice
        }
        Item {
            width: 1
            height: 4
        }
    }

    Item {
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        SkeletonRows {
            anchors.fill: parent
            visible: trash.shows === "loading"
            rows: 8
            square: true
        }
        FailureView {
            anchors.fill: parent
            visible: trash.shows === "failed"
            message: trash.failure
            retry: () => trash.load()
        }
        EmptyStateView {
            anchors.fill: parent
            visible: trash.shows === "empty"
            icon: "trash-2"
            title: Texts.l10n.text("filesTrashEmptyTitle")
            body: Texts.l10n.text("filesTrashEmptyBody")
            onDragEnded: if (contentY < -64) trash.load()
        }
        ListView {
            id: nodes

            objectName: "trashList"
            anchors.fill: parent
            visible: trash.shows === "rows"
            clip: true
            model: trash.rows
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY < originY - 64) trash.load()
            onContentYChanged: {
                if (contentHeight - (contentY - originY) - height < 240)
                    trash.loadMore()
            }
            // The footer and delegate read this file's ids, which Qt 6.4's qmllint cannot see across a
            // component's edge.
            // qmllint disable unqualified
            footer: NodeRowSpinner {
                width: nodes.width
                visible: trash.loadingMore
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

                PbxButton {
                    objectName: "restoreButton"
                    kind: "text"
                    small: true
                    text: Texts.l10n.text("filesRestore")
                    Accessible.name: nodeRow.modelData.restoreLabel
                    onClicked: trash.restore(nodeRow.modelData.id)
                }
            }
            // qmllint enable unqualified
        }
    }
}
