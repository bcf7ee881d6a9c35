import QtQuick
import Velloquin

// The chat area of the wide workspace: the conversations column (with the search opener, the new
// conversation button while chat is usable, and the phone dock with its dial box) beside the middle
// pane, and from 1180 wide a third pane 400 wide for a conversation's details or thread. The chat
// search fills the whole area. Screens are keyed: only a new conversation or thread makes a new one.
Item {
    id: area

    property string location
    // The shell's full width, rail included.
    property real shellWidth

    readonly property var parsed: DesktopWorkspace.parse(area.location)
    readonly property var layout: DesktopWorkspace.chatLayout(area.location, area.shellWidth)
    readonly property var detail: DesktopWorkspace.detailFor(area.location)
    readonly property string conversationId: area.parsed.conversationId

    objectName: "desktopChatArea"

    DesktopKeyedPane {
        objectName: "chatSearchPane"
        visible: area.layout.searchOnly
        anchors.fill: parent
        source: area.layout.searchOnly ? area.detail.url : ""
        key: "search"
        backTo: "/chat"
    }

    DesktopListColumn {
        id: column

        visible: !area.layout.searchOnly
        width: 320
        height: parent.height
        title: Texts.l10n.text("desktopSearchConversations")
        searchOpener: true
        dialBox: true
        list: chatList

        DesktopIconButton {
            objectName: "chatNewConversation"
            visible: DesktopWorkspace.chatUsable
            iconName: "pen-square"
            toolTip: Texts.l10n.text("newConversation")
            onClicked: PbxDialogs.showPbxPanel(area, newConversationSheet)
        }
    }

    Item {
        id: middle

        objectName: "chatMiddlePane"
        visible: !area.layout.searchOnly
        x: column.width
        width: parent.width - column.width - (area.layout.thirdPane ? 401 : 0)
        height: parent.height

        DesktopEmptyPane {
            visible: area.layout.middle === "empty"
            anchors.fill: parent
            icon: "message-circle"
            title: Texts.l10n.text("desktopChooseConversation")
            text: Texts.l10n.text("desktopChooseConversationText")
        }
        DesktopKeyedPane {
            objectName: "chatNewGroupPane"
            visible: area.layout.middle === "newGroup"
            anchors.fill: parent
            isRoot: true
            source: area.layout.middle === "newGroup" ? DesktopWorkspace.screenUrl("NewGroupScreen") : ""
            key: "newGroup"
        }
        DesktopKeyedPane {
            objectName: "conversationPane"
            visible: area.layout.middle === "conversation"
            anchors.fill: parent
            isRoot: true
            source: area.layout.middle === "conversation" ? DesktopWorkspace.screenUrl("ConversationScreen") : ""
            key: area.conversationId
            properties: ({ conversationId: area.conversationId })
        }
        DesktopKeyedPane {
            objectName: "chatDetailPane"
            visible: area.layout.middle === "detail"
            anchors.fill: parent
            source: area.layout.middle === "detail" ? area.detail.url : ""
            key: area.detail.screen + "/" + area.detail.key
            properties: area.detail.properties
            backTo: area.parsed.listRoute
        }
    }

    Rectangle {
        visible: area.layout.thirdPane
        x: middle.x + middle.width
        width: 1
        height: parent.height
        color: PbxTheme.colors.divider
    }
    DesktopKeyedPane {
        objectName: "chatThirdPane"
        visible: area.layout.thirdPane
        x: parent.width - 400
        width: 400
        height: parent.height
        source: area.layout.thirdPane ? area.detail.url : ""
        key: area.detail.screen + "/" + area.detail.key
        properties: area.detail.properties
        backTo: area.parsed.listRoute
    }

    Component {
        id: chatList

        ChatListScreen {}
    }
    Component {
        id: newConversationSheet

        NewConversationSheet {}
    }
}
