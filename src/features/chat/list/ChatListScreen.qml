import QtQuick
import Velloquin

// The first page of the chat: the user's conversations with their last activity, unread counts, typing
// and send failures, an All / Mentions switch and, on phones, a filter by name or text. In place of the
// list: the collaboration notice until it is accepted, the note that no person is assigned to the
// number, or why chat is unavailable on this link. Under the Mentions switch, the mentions view; the
// switch marks unread mentions with a dot and says their count. The search button opens the chat
// search. Placeholder rows while the list is read, the failure with a retry, or the empty state with
// its "New conversation" action. The next page is read when less than 240 px of the list remain; on
// phones pulling the list, or the empty state, down reads the conversations again.
Rectangle {
    id: screen

    // How far the list or the empty state is pulled down past its top to be read again (phones).
    readonly property real pullDistance: 64

    color: PbxTheme.colors.background

    ChatListModel {
        id: chats

        onNavigate: location => AppRouter.go(location)
    }

    CollaborationNoticeView {
        anchors.fill: parent
        visible: chats.shows === "notice"
    }
    EmptyStateView {
        anchors.fill: parent
        visible: chats.shows === "noPerson"
        icon: "user-x"
        title: Texts.l10n.text("chatNoPersonTitle")
        body: Texts.l10n.text("chatNoPersonBody")
    }
    CollaborationLinkUnavailableView {
        anchors.fill: parent
        visible: chats.shows === "linkUnavailable"
        failure: chats.linkFailure
    }

    Column {
        id: top

        width: parent.width
        visible: chats.shows === "list"
        topPadding: 8
        spacing: 8

        ChatOfflineBanner {
            x: 12
            width: parent.width - 24
        }
        // This device's limited access, or the other devices waiting for this one to confirm them. Once
        // this device is confirmed elsewhere the conversations are read again.
        PairingTrustBanner {
            id: trustBanner

            objectName: "chatTrustBanner"
            width: parent.width
            visible: trustBanner.shown
            onTrusted: chats.refresh()
        }
        Item {
            x: 12
            width: parent.width - 24
            height: switcher.implicitHeight

            PbxSegmented {
                id: switcher

                anchors.left: parent.left
                anchors.right: newButton.visible ? newButton.left : searchButton.left
                anchors.rightMargin: 4
                options: [
                    { value: false, label: Texts.l10n.text("chatSwitchAll") },
                    { value: true, label: Texts.l10n.text("chatSwitchMentions"), count: chats.mentionsCount,
                      countLabel: chats.mentionsSpoken }
                ]
                selected: chats.mentions
                onChanged: value => { chats.mentions = value }
            }
            // On phones the shell's header holds the new-conversation action.
            PbxButton {
                id: newButton

                objectName: "newConversationButton"
                anchors.right: searchButton.left
                anchors.verticalCenter: parent.verticalCenter
                visible: chats.desktop
                kind: "icon"
                iconName: "pen-square"
                Accessible.name: Texts.l10n.text("newConversation")
                onClicked: PbxDialogs.showPbxPanel(screen, newConversationSheet)

                PbxToolTip {
                    visible: newButton.hovered
                    text: Texts.l10n.text("newConversation")
                }
            }
            PbxButton {
                id: searchButton

                objectName: "chatSearchButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "search"
                Accessible.name: Texts.l10n.text("chatSearchOpenButton")
                // On desktop the search replaces the location; on phones it is a page of its own.
                onClicked: {
                    if (chats.desktop)
                        AppRouter.go("/chat/search")
                    else
                        AppRouter.push("/chat/search")
                }

                PbxToolTip {
                    visible: searchButton.hovered
                    text: Texts.l10n.text("chatSearchOpenButton")
                }
            }
        }
        PbxSearchField {
            x: 12
            width: parent.width - 24
            visible: chats.showsFilter
            hint: Texts.l10n.text("chatFilterHint")
            onChanged: text => chats.search(text)
        }
    }

    Item {
        id: content

        anchors.top: top.bottom
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        width: parent.width
        visible: chats.shows === "list" && !chats.mentions

        SkeletonRows {
            anchors.fill: parent
            visible: chats.content === "skeleton"
            rows: 8
        }
        FailureView {
            anchors.fill: parent
            visible: chats.content === "failed"
            message: chats.failureText
            retry: function() { chats.refresh() }
        }
        EmptyStateView {
            id: emptyList

            objectName: "chatListEmpty"
            anchors.fill: parent
            visible: chats.content === "empty"
            icon: "message-square"
            title: Texts.l10n.text("chatEmptyTitle")
            body: Texts.l10n.text("chatEmptyBody")
            actionLabel: Texts.l10n.text("newConversation")
            actionIcon: "plus"
            action: function() { PbxDialogs.showPbxPanel(screen, newConversationSheet) }
            topInset: chats.desktop ? -1 : 168
            // Phones: pulling it down reads the conversations again.
            onDragEnded: if (!chats.desktop && emptyList.contentY < -screen.pullDistance) chats.refresh()
        }
        PbxText {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: chats.content === "noMatch"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.lead
            color: PbxTheme.colors.textMuted
            text: chats.noMatchText
        }
        PbxKeyList {
            id: rows

            objectName: "conversationList"
            anchors.fill: parent
            visible: chats.content === "rows"
            clip: true
            // Phones: pulling the list down past its top reads the conversations again.
            boundsBehavior: chats.desktop ? Flickable.StopAtBounds : Flickable.DragOverBounds
            onDragEnded: if (!chats.desktop && rows.contentY - rows.originY < -screen.pullDistance) chats.refresh()
            spacing: chats.desktop ? 2 : 0
            // A burst of messages brings rows from below the fold to the top: rows that leave the view
            // are kept and filled again rather than made anew.
            reuseItems: true
            model: chats.list
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            delegate: ConversationRow {
                // The model's roles: its one role, the row's map, is read by name, as the delegate's
                // modelData is not told when a row changes in place.
                required property var model
                required property int index

                x: chats.desktop ? 12 : 0
                width: rows.width - 2 * x
                row: model.row
                desktop: chats.desktop
                divided: !chats.desktop && index < rows.count - 1
                onClicked: chats.open(model.row.id)
            }
            onContentYChanged: {
                if (Math.max(0, contentHeight - (contentY - originY) - height) < 240)
                    chats.loadMore()
            }
            // On a device whose access is limited, after the last row: why earlier conversations are missing.
            footer: trustBanner.limited ? hiddenUntilConfirmed : null
        }
    }
    Loader {
        objectName: "mentionsView"
        anchors.top: top.bottom
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        width: parent.width
        active: chats.shows === "list" && chats.mentions
        sourceComponent: MentionsView {
            desktop: chats.desktop
        }
    }

    // It reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: hiddenUntilConfirmed

        Column {
            objectName: "hiddenUntilConfirmed"
            width: rows.width
            topPadding: 20
            bottomPadding: 24
            spacing: 8

            PbxIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 20
                name: "eye-off"
                color: PbxTheme.colors.textMuted
            }
            PbxText {
                objectName: "hiddenUntilConfirmedText"
                x: 24
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.device("contentHiddenUntilConfirmed")
            }
        }
    }
    // qmllint enable unqualified
    Component {
        id: newConversationSheet

        NewConversationSheet {}
    }
}
