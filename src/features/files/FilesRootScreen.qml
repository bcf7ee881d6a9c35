import QtQuick
import Velloquin

// The first page of the files area: the collaboration notice, the reason files are unavailable, or the
// transfers strip above the user's spaces (their own with usage, then the shared ones) and the row of
// the trash of their own space. A failed first load shows why with a retry; pulling the list reloads it.
Rectangle {
    id: screen

    readonly property real columnWidth: Math.min(width, 720)
    readonly property bool content: files.kind !== "notice" && files.kind !== "noActor"
                                    && files.kind !== "linkUnavailable"
    // {spaceId, text, count, label}, or empty.
    readonly property var trash: files.trash

    objectName: "filesRootScreen"
    color: PbxTheme.colors.background

    FilesRootModel {
        id: files
    }

    component SpaceRow: Rectangle {
        id: spaceRow

        required property var space

        width: parent ? parent.width : 0
        height: Math.max(68, spaceTexts.implicitHeight + 20)
        color: spaceTap.pressed ? PbxTheme.colors.muted : "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: spaceRow.space.label
        Accessible.onPressAction: AppRouter.push(AppRouter.folderLocation(spaceRow.space.spaceId), 0)
        Keys.onReturnPressed: AppRouter.push(AppRouter.folderLocation(spaceRow.space.spaceId), 0)

        TapHandler {
            id: spaceTap

            onTapped: AppRouter.push(AppRouter.folderLocation(spaceRow.space.spaceId), 0)
        }
        PbxIconTile {
            id: spaceTile

            x: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: spaceRow.space.icon
            tone: spaceRow.space.tone
        }
        Column {
            id: spaceTexts

            anchors.left: spaceTile.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            NameAndNumber {
                width: parent.width
                name: spaceRow.space.title
                number: spaceRow.space.numberLabel
                Accessible.ignored: true
            }
            PbxText {
                width: parent.width
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: spaceRow.space.usage
                Accessible.ignored: true
            }
            PbxMeter {
                width: parent.width
                visible: spaceRow.space.meter
                value: spaceRow.space.fill
                danger: spaceRow.space.danger
            }
        }
        PbxIcon {
            id: chevron

            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            name: "chevron-right"
            color: PbxTheme.colors.textMuted
        }
    }

    CollaborationNoticeView {
        anchors.fill: parent
        visible: files.kind === "notice"
    }
    EmptyStateView {
        anchors.fill: parent
        visible: files.kind === "noActor"
        icon: "user"
        title: Texts.l10n.text("filesNoActorTitle")
        body: Texts.l10n.text("filesNoActorBody")
    }
    CollaborationLinkUnavailableView {
        anchors.fill: parent
        visible: files.kind === "linkUnavailable"
        failure: files.linkFailure
    }

    Item {
        anchors.fill: parent
        visible: screen.content

        TransfersStrip {
            id: strip

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
        }
        SkeletonRows {
            anchors.top: strip.bottom
            width: parent.width
            height: parent.height - strip.height
            visible: files.kind === "loading" || files.kind === "linkPending"
            rows: 4
        }
        FailureView {
            anchors.top: strip.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: files.kind === "failed"
            message: files.failure
            retry: () => files.load()
        }
        EmptyStateView {
            anchors.top: strip.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: files.kind === "empty"
            icon: "hard-drive"
            title: Texts.l10n.text("filesNoSpaceTitle")
            body: Texts.l10n.text("filesNoSpaceBody")
            onDragEnded: if (contentY < -64) files.load()
        }
        Flickable {
            anchors.top: strip.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: files.kind === "ready"
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight + 24
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY < -64) files.load()

            Column {
                id: list

                x: (screen.width - screen.columnWidth) / 2 + 16
                width: screen.columnWidth - 32
                topPadding: 8
                spacing: 8

                PbxGroupHeader {
                    width: parent.width
                    visible: files.yours.length > 0
                    title: Texts.l10n.text("filesGroupYours")
                }
                PbxGroupCard {
                    width: parent.width
                    visible: files.yours.length > 0
                    dividerInset: 68

                    Repeater {
                        model: files.yours
                        delegate: SpaceRow {
                            required property var modelData
                            space: modelData
                        }
                    }
                }
                PbxGroupHeader {
                    width: parent.width
                    visible: files.shared.length > 0
                    title: Texts.l10n.text("filesGroupShared")
                }
                PbxGroupCard {
                    width: parent.width
                    visible: files.shared.length > 0
                    dividerInset: 68

                    Repeater {
                        model: files.shared
                        delegate: SpaceRow {
                            required property var modelData
                            space: modelData
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: 8
                    visible: trashCard.visible
                }
                PbxGroupCard {
                    id: trashCard

                    width: parent.width
                    visible: screen.trash.spaceId !== undefined

                    PbxListRow {
                        objectName: "trashRow"
                        width: parent.width
                        tappable: true
                        title: screen.trash.text || ""
                        meta: screen.trash.count || ""
                        Accessible.name: screen.trash.label || ""
                        leading: Component {
                            PbxIconTile {
                                icon: "trash-2"
                            }
                        }
                        onTapped: AppRouter.push(AppRouter.trashLocation(screen.trash.spaceId))

                        PbxIcon {
                            size: 20
                            name: "chevron-right"
                            color: PbxTheme.colors.textMuted
                        }
                    }
                }
            }
        }
    }
}
