import QtQuick
import Velloquin

// The files area of the wide workspace: the places for files in a column 280 wide (with a refresh
// button once the places can be read, disabled while they load; its dock a bare status line) beside
// the content. "/files" shows the first personal space (else the first space) as if its location were
// open, while the location stays. The folder screen is keyed by the space and folder.
Item {
    id: area

    property string location

    readonly property string kind: files.kind
    readonly property bool ready: kind === "ready"
    readonly property var named: DesktopWorkspace.parse(area.location)
    // The space shown: the location's, else the first one; none unless ready.
    readonly property string shownSpace: !area.ready ? "" : area.named.spaceId.length > 0 ? area.named.spaceId
                                                                                         : files.firstSpaceId
    readonly property string shownLocation: area.named.spaceId.length === 0 && area.shownSpace.length > 0
                                            ? DesktopWorkspace.folderLocation(area.shownSpace) : area.location
    readonly property var detail: DesktopWorkspace.detailFor(area.shownLocation)
    readonly property var shownParsed: DesktopWorkspace.parse(area.shownLocation)
    readonly property bool limitShown: kind !== "notice" && kind !== "noActor" && kind !== "linkUnavailable"

    objectName: "desktopFilesArea"

    FilesRootModel {
        id: files
    }

    DesktopListColumn {
        id: column

        width: 280
        height: parent.height
        title: Texts.l10n.text("tabFiles")
        list: spacesList

        DesktopIconButton {
            objectName: "filesRefresh"
            visible: area.kind === "loading" || area.kind === "failed" || area.kind === "empty" || area.ready
            enabled: area.kind !== "loading"
            iconName: "refresh-cw"
            toolTip: Texts.l10n.text("desktopRefreshFiles")
            onClicked: files.load()
        }
    }

    Item {
        id: content

        objectName: "filesContent"
        x: column.width
        width: parent.width - column.width
        height: parent.height

        CollaborationNoticeView {
            visible: area.kind === "notice"
            anchors.centerIn: parent
            width: Math.min(560, parent.width - 32)
            height: parent.height
        }
        EmptyStateView {
            visible: area.kind === "noActor"
            anchors.fill: parent
            icon: "user"
            title: Texts.l10n.text("filesNoActorTitle")
            body: Texts.l10n.text("filesNoActorBody")
        }
        CollaborationLinkUnavailableView {
            visible: area.kind === "linkUnavailable"
            anchors.fill: parent
            failure: files.linkFailure
        }

        Column {
            visible: area.limitShown
            anchors.fill: parent

            ContentLimitNotice {
                id: limit

                width: parent.width
            }
            Item {
                width: parent.width
                height: parent.height - limit.height

                EmptyStateView {
                    objectName: "filesEmpty"
                    visible: area.kind === "empty"
                    anchors.fill: parent
                    icon: "folder"
                    title: Texts.l10n.text("filesNoSpaceTitle")
                    body: Texts.l10n.text("filesNoSpaceBody")
                }
                DesktopEmptyPane {
                    visible: area.ready && area.shownSpace.length === 0
                    anchors.fill: parent
                    icon: "folder"
                    title: Texts.l10n.text("desktopChooseFiles")
                    text: Texts.l10n.text("desktopChooseFilesText")
                }
                DesktopKeyedPane {
                    objectName: "filesPane"
                    visible: area.ready && area.shownSpace.length > 0
                    anchors.fill: parent
                    isRoot: true
                    // A folder shows the desktop's folder view; the trash its screen.
                    source: !visible ? "" : area.detail.screen === "FolderScreen"
                                            ? "qrc:/qt/qml/Velloquin/desktop/files/DesktopFolderView.qml" : area.detail.url
                    key: area.detail.screen + "/" + area.detail.key
                    properties: area.detail.properties
                    backTo: area.shownParsed.listRoute
                }
            }
        }
    }

    // The list reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: spacesList

        DesktopSpacesList {
            selectedSpaceId: area.shownSpace
            trashShown: area.shownParsed.trash === true
        }
    }
    // qmllint enable unqualified
}
