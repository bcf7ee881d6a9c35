import QtQuick
import Velloquin

// The header bar of an open conversation on the desktop: the back control of a pane that is not the
// root, the conversation's avatar, name and subtitle (a window drag area), the call button of a direct
// conversation with a reachable peer, the group's files when it has a space, and the details toggle,
// highlighted while the details or a thread are open beside the conversation.
Rectangle {
    id: bar

    property string conversationId
    // Too narrow for the labelled files button beside a name of a readable length.
    readonly property bool narrow: width < 560

    objectName: "desktopConversationHeader"
    implicitHeight: 64
    height: 64
    color: PbxTheme.colors.surface

    DesktopConversationHeaderModel {
        id: header

        objectName: "desktopHeaderModel"
        conversationId: bar.conversationId
        visibleLocation: AppRouter.visibleLocation
    }

    PbxPaneLeading {
        id: leading

        x: 4
        anchors.verticalCenter: parent.verticalCenter
        onNavigateBack: AppRouter.go("/chat")
    }
    DesktopDragArea {
        id: identity

        objectName: "desktopHeaderIdentity"
        anchors.left: leading.right
        anchors.leftMargin: 8
        anchors.right: actions.left
        anchors.rightMargin: 8
        height: parent.height
        Accessible.role: Accessible.Heading
        Accessible.name: header.subtitle.length > 0 ? header.title + ", " + header.subtitle : header.title

        Rectangle {
            id: groupMark

            visible: header.group
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 10
            color: PbxTheme.colors.muted

            PbxIcon {
                anchors.centerIn: parent
                size: 18
                name: "users"
                color: PbxTheme.colors.textMuted
            }
        }
        ActorAvatar {
            visible: !header.group
            anchors.verticalCenter: parent.verticalCenter
            size: 36
            displayName: header.title
            presence: header.presence
        }
        ChatHeaderTitle {
            anchors.left: groupMark.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // qmllint disable unqualified
            title: PbxText {
                objectName: "desktopHeaderTitle"
                textStyle: PbxTheme.type.titleSmall
                elide: Text.ElideRight
                text: header.title
            }
            subtitle: PbxText {
                objectName: "desktopHeaderSubtitle"
                visible: header.subtitle.length > 0
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                elide: Text.ElideRight
                text: header.subtitle
            }
            // qmllint enable unqualified
        }
    }
    Row {
        id: actions

        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        DesktopIconButton {
            objectName: "desktopHeaderCall"
            visible: header.showsCall
            enabled: header.canCall
            iconName: "phone"
            toolTip: header.callTooltip
            onClicked: header.call()
        }
        // Where the bar is narrow the group's files take an icon's width, so the name keeps the room.
        DesktopIconButton {
            objectName: "desktopHeaderFilesIcon"
            visible: header.spaceId.length > 0 && bar.narrow
            iconName: "folder"
            toolTip: Texts.l10n.text("chatDetailsFiles")
            onClicked: AppRouter.go(header.filesLocation())
        }
        PbxButton {
            objectName: "desktopHeaderFiles"
            visible: header.spaceId.length > 0 && !bar.narrow
            kind: "outlined"
            small: true
            height: 36
            iconName: "folder"
            text: Texts.l10n.text("chatDetailsFiles")
            onClicked: AppRouter.go(header.filesLocation())
        }
        DesktopIconButton {
            objectName: "desktopHeaderPanel"
            iconName: "panel-right"
            isToggled: header.panelOpen
            toolTip: header.panelTooltip
            onClicked: AppRouter.go(header.toggleLocation())
        }
    }
    PbxDivider {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
