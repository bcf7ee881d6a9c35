import QtQuick
import Velloquin

// One conversation: the header (the peer or group with a call button and the details), the phone's trouble
// when it has one, the offline banner, the timeline, the typing line and, below, either the note that the
// peer has left the company or the place of the composer. The timeline runs from the bottom up and keeps
// the row it is anchored at still: rows that arrive below it while the user reads older messages, and older
// rows loaded above it, do not move the view; "New messages" then leads back down. A jump from search or
// mentions shows its target at the bottom edge, highlighted, with "Go to the latest". Files dropped
// anywhere on the screen join the composer's attachments, unless the composer records a voice message. On
// phones dragging the timeline puts the keyboard away. Pane-ready: the shell gives the id and the pane's
// back control; on phones the router's path gives the id.
Rectangle {
    id: screen

    // On phones the router's path names the conversation; the desktop shell sets it.
    readonly property var routeParams: AppRouter.params
    property string conversationId: routeParams.id ?? ""
    // The writing area under the timeline. The component reads this file's ids, which Qt 6.4's qmllint
    // cannot see across a component's edge.
    // qmllint disable unqualified
    property Component composer: Component {
        Composer {
            conversationId: screen.conversationId
            onSent: timeline.positionViewAtBeginning()
        }
    }
    // qmllint enable unqualified

    // The call a dialog shows: {call, earlier}.
    property var shownCall: ({})

    // A call row opens the call's details: on desktop in a dialog over the conversation, on phones on the
    // call detail page.
    function openCall(key) {
        const detail = conversation.callDetail(key)
        if (!detail)
            return
        if (!conversation.desktop) {
            AppRouter.push("/history/detail", detail)
            return
        }
        shownCall = detail
        PbxDialogs.showPbxDesktopPanel(screen, callDetailPanel, Qt.size(460, 620))
    }

    color: PbxTheme.colors.background

    // The dialog's content: the call detail with a close button. It reads this file's ids, which the
    // linter of Qt 6.4 cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: callDetailPanel

        CallDetailScreen {
            id: detailPage

            property var panel

            closable: true
            extra: screen.shownCall
            onCloseRequested: detailPage.panel.finish(null)
        }
    }
    // qmllint enable unqualified

    ConversationScreenModel {
        id: conversation

        objectName: "conversationModel"
        conversationId: screen.conversationId
        visibleLocation: AppRouter.visibleLocation
        onNavigate: location => AppRouter.go(location)
        onPushLocation: location => AppRouter.push(location)
        onScrollToRow: index => timeline.showAtBottom(index)
        onScrollToBottom: timeline.positionViewAtBeginning()
        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
        onForwardMessage: message => screen.forward(message)
    }

    // A download that fails while the conversation is shown (an attachment tapped here) is said once,
    // with the reason.
    DownloadFailureWatch {
        onFailed: message => PbxDialogs.showPbxSnack(screen, message)
    }

    MessageActions {
        id: messageActions

        objectName: "messageActions"
        model: conversation
    }

    // The field that has the focus gives it up, and with it the on-screen keyboard goes (the system
    // hides it once no text input has the focus).
    function putKeyboardAway() {
        const focused = screen.Window.activeFocusItem
        if (focused && focused !== screen.Window.contentItem)
            focused.focus = false
    }

    // The forward screen, over the whole window.
    function forward(message) {
        forwardPage.createObject(PbxDialogs.topOf(screen), { message: message })
    }
    Component {
        id: forwardPage

        ForwardScreen { }
    }

    Rectangle {
        id: header

        readonly property string desktopFile: conversation.known ? conversation.desktopHeader : ""

        width: parent.width
        height: desktopFile.length > 0 ? desktopHeader.height : 60
        color: PbxTheme.colors.surface

        // The desktop's own header bar, given this conversation.
        Loader {
            id: desktopHeader

            width: parent.width
            height: item ? (item as Item).height : 0
            z: 1
            active: header.desktopFile.length > 0
            Component.onCompleted: desktopHeader.place()
            onActiveChanged: desktopHeader.place()

            function place() {
                if (desktopHeader.active)
                    desktopHeader.setSource(header.desktopFile, { conversationId: screen.conversationId })
            }
        }

        PbxPaneLeading {
            id: leading

            x: 4
            visible: !desktopHeader.active
            anchors.verticalCenter: parent.verticalCenter
            onNavigateBack: AppRouter.go("/chat")
        }
        Item {
            anchors.left: leading.right
            anchors.leftMargin: 8
            anchors.right: actions.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            visible: conversation.known && !desktopHeader.active

            ActorAvatar {
                id: avatar

                anchors.verticalCenter: parent.verticalCenter
                size: 36
                displayName: conversation.title
                presence: conversation.presence
                group: conversation.group
            }
            ChatHeaderTitle {
                anchors.left: avatar.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                title: PbxText {
                    textStyle: PbxTheme.type.titleSmall
                    elide: Text.ElideRight
                    text: conversation.title
                }
                subtitle: PbxText {
                    visible: conversation.subtitle.length > 0
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: conversation.subtitle
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: conversation.openDetails()
            }
        }
        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: conversation.known && !desktopHeader.active

            PbxButton {
                id: callButton

                objectName: "callButton"
                visible: conversation.showsCall
                enabled: conversation.canCall
                kind: "icon"
                iconName: "phone"
                Accessible.name: conversation.callTooltip
                onClicked: conversation.call()

                PbxToolTip {
                    visible: callButton.hovered
                    text: conversation.callTooltip
                }
            }
            PbxButton {
                id: detailsButton

                kind: "icon"
                iconName: "info"
                Accessible.name: Texts.l10n.text("chatConversationDetails")
                onClicked: conversation.openDetails()

                PbxToolTip {
                    visible: detailsButton.hovered
                    text: Texts.l10n.text("chatConversationDetails")
                }
            }
        }
        PbxDivider {
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }

    // This page stands outside the tab shell: it tells of the phone's trouble itself.
    PhoneProblemBanner {
        id: phoneProblem

        objectName: "phoneProblemBanner"
        anchors.top: header.bottom
        width: parent.width
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
    }
    ChatOfflineBanner {
        id: offline

        anchors.top: phoneProblem.bottom
        anchors.topMargin: 8
        x: 12
        width: parent.width - 24
    }

    Item {
        id: body

        anchors.top: offline.bottom
        anchors.bottom: typing.top
        width: parent.width

        EmptyStateView {
            anchors.fill: parent
            visible: conversation.body === "gone"
            icon: "message-square"
            title: Texts.l10n.text("chatGoneTitle")
            body: Texts.l10n.text("chatErrorCollaborationNotFound")
            actionLabel: Texts.l10n.text("chatBackToConversations")
            action: function() { conversation.backToConversations() }
        }
        SkeletonRows {
            anchors.fill: parent
            visible: conversation.body === "loading"
            rows: 6
        }
        FailureView {
            anchors.fill: parent
            visible: conversation.body === "failed"
            message: conversation.failureText
            retry: function() { conversation.reload() }
        }
        EmptyStateView {
            anchors.fill: parent
            visible: conversation.body === "empty"
            icon: "message-square"
            title: Texts.l10n.text("chatStartsHere")
            body: conversation.emptyBody
        }

        ListView {
            id: timeline

            objectName: "timeline"
            anchors.fill: parent
            visible: conversation.body === "rows"
            clip: true
            verticalLayoutDirection: ListView.BottomToTop
            boundsBehavior: Flickable.StopAtBounds
            model: conversation.timeline
            // A row leaving the view lends its delegate to the next one to come (a new message takes the
            // delegate of the row that went out at the top) instead of one destroyed and one made.
            reuseItems: true
            // Distances from the newest row at the bottom and from the oldest at the top.
            readonly property real fromBottom: contentHeight + originY - contentY - height
            readonly property real fromTop: contentY - originY

            // Puts a row's lower edge on the bottom edge of the view.
            function showAtBottom(index) {
                timeline.positionViewAtIndex(index, ListView.Beginning)
                const row = timeline.itemAtIndex(index)
                if (row)
                    timeline.contentY += row.mapToItem(timeline, 0, row.height).y - timeline.height
            }
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            delegate: MessageRow {
                // The model's roles; a `row` declared here would hide MessageRow's own `row`, which its
                // compiled bindings read, and the rows would be drawn empty.
                required property var model

                row: model.row

                width: timeline.width
                desktop: conversation.desktop
                myActorId: conversation.myActorId
                canReact: !conversation.departed
                onRetry: id => conversation.retrySend(id)
                onReact: (id, kind) => conversation.toggleReaction(id, kind)
                onOpenThread: id => conversation.openThread(id)
                onShowActions: (key, bubble) => messageActions.open(key, bubble)
                canDial: conversation.canDial
                onCallBack: key => conversation.callBack(key)
                onOpenCall: key => screen.openCall(key)
            }
            onMovementStarted: conversation.userScrolled()
            // Phones: dragging the timeline puts the on-screen keyboard away.
            onDragStarted: if (!conversation.desktop) screen.putKeyboardAway()
            onContentYChanged: {
                if (!visible || count === 0)
                    return
                if (fromTop < 320)
                    conversation.loadOlder()
                conversation.atBottom = atYEnd || fromBottom <= 32
            }
            // The list measures rows as it builds them: after a scroll the content's height (and with it
            // the distance from the bottom) settles later than the position, so a view that came within
            // 32 px of the bottom is noticed then too. (Moving away is noticed by the position alone, so
            // rows growing below do not count as the reader leaving the bottom.)
            onFromBottomChanged: {
                if (visible && count > 0 && !conversation.atBottom && (atYEnd || fromBottom <= 32))
                    conversation.atBottom = true
            }
        }

        // Older messages are being read, above the oldest row.
        PbxSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            visible: conversation.body === "rows" && conversation.loadingOlder
        }

        PbxButton {
            objectName: "floatingButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            visible: conversation.body === "rows" && conversation.floating.length > 0
            kind: "filled"
            small: true
            iconName: "arrow-down"
            text: conversation.floating === "latest" ? Texts.l10n.text("chatGoToLatest")
                                                     : Texts.l10n.text("chatNewMessages")
            onClicked: {
                if (conversation.floating === "latest")
                    conversation.goToLatest()
                else
                    conversation.goToBottom()
            }
        }
    }

    TypingLine {
        id: typing

        anchors.bottom: bottomBar.top
        width: parent.width
        height: visible ? implicitHeight : 0
        visible: text.length > 0 && conversation.body !== "gone"
        text: conversation.typingText
    }

    Item {
        id: bottomBar

        anchors.bottom: parent.bottom
        width: parent.width
        height: departedNote.visible ? departedNote.height + 24 : composerSlot.height

        PbxInfoBanner {
            id: departedNote

            x: 12
            y: 12
            width: parent.width - 24
            visible: conversation.known && conversation.departed && conversation.body !== "gone"
            icon: "user-x"
            body: Texts.l10n.text("chatPeerDeparted")
        }
        Loader {
            id: composerSlot

            width: parent.width
            height: active && item ? (item as Item).implicitHeight : 0
            active: screen.composer !== null && conversation.known && !conversation.departed
                    && conversation.body !== "gone"
            sourceComponent: screen.composer
        }
    }

    // Files dragged from the system onto the screen go to the composer; not while it records.
    FileDropZone {
        objectName: "conversationDropZone"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        z: 5
        accepting: composerSlot.item !== null && (composerSlot.item as Composer).filesEnabled
                   && !(composerSlot.item as Composer).recordingHere
        label: composerSlot.item ? (composerSlot.item as Composer).dropLabel : ""
        onFiles: files => composerSlot.item ? (composerSlot.item as Composer).attachDropped(files) : null
    }
}
