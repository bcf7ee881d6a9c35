import QtQuick
import Velloquin

// One thread of a conversation: the header ("Thread" with the conversation's name; on desktop a close
// button back to the conversation, on phones a back button), the phone's trouble when it has one, the
// offline banner, the root message on a shaded block, the count of replies, the replies from the oldest at
// the top to the newest at the bottom (no day rows on desktop), the typing line and the thread's own
// composer. A long press or right click on a reply or on the root opens its actions. Scrolling up near the
// oldest reply loads older ones. Files dropped anywhere under the header join the thread composer's
// attachments, unless it records a voice message. On phones dragging the replies puts the keyboard away.
Rectangle {
    id: screen

    readonly property var routeParams: AppRouter.params
    property string conversationId: routeParams.id ?? ""
    property string rootId: routeParams.rootId ?? ""

    color: PbxTheme.colors.background

    ThreadScreenModel {
        id: threadView

        objectName: "threadModel"
        conversationId: screen.conversationId
        rootId: screen.rootId
        onNavigate: location => AppRouter.go(location)
        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
        onForwardMessage: message => screen.forward(message)
    }

    MessageActions {
        id: messageActions

        objectName: "messageActions"
        model: threadView
    }

    // The field that has the focus gives it up, and with it the on-screen keyboard goes (the system
    // hides it once no text input has the focus).
    function putKeyboardAway() {
        const focused = screen.Window.activeFocusItem
        if (focused && focused !== screen.Window.contentItem)
            focused.focus = false
    }
    function forward(message) {
        forwardPage.createObject(PbxDialogs.topOf(screen), { message: message })
    }
    function back() {
        if (AppRouter.canPop)
            AppRouter.pop()
        else
            threadView.toConversation()
    }
    Component {
        id: forwardPage

        ForwardScreen { }
    }

    Rectangle {
        id: header

        width: parent.width
        height: threadView.desktop ? 64 : 56
        color: PbxTheme.colors.surface

        PbxButton {
            id: backButton

            x: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: !threadView.desktop
            kind: "icon"
            iconName: "arrow-left"
            Accessible.name: Texts.l10n.text("back")
            onClicked: screen.back()
        }
        Column {
            anchors.left: threadView.desktop ? parent.left : backButton.right
            anchors.leftMargin: threadView.desktop ? 20 : 8
            anchors.right: closeButton.left
            anchors.rightMargin: threadView.desktop ? 8 : 56
            anchors.verticalCenter: parent.verticalCenter

            PbxText {
                width: parent.width
                horizontalAlignment: threadView.desktop ? Text.AlignLeft : Text.AlignHCenter
                textStyle: PbxTheme.type.titleSmall
                text: Texts.l10n.text("threadTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                width: parent.width
                visible: threadView.known
                horizontalAlignment: threadView.desktop ? Text.AlignLeft : Text.AlignHCenter
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                elide: Text.ElideRight
                maximumLineCount: 1
                text: threadView.conversationName
            }
        }
        PbxButton {
            id: closeButton

            objectName: "closeThread"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: threadView.desktop
            width: visible ? implicitWidth : 0
            kind: "icon"
            iconName: "x"
            Accessible.name: Texts.l10n.text("threadClose")
            onClicked: threadView.toConversation()

            PbxToolTip {
                visible: closeButton.hovered
                text: Texts.l10n.text("threadClose")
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
            visible: threadView.body === "gone"
            icon: "messages-square"
            title: Texts.l10n.text("threadUnavailable")
            body: Texts.l10n.device("threadGone")
            actionLabel: Texts.l10n.text("chatBackToConversations")
            action: function() { threadView.backToConversations() }
        }
        // Six placeholder bubbles from the bottom up, alternating sides.
        Item {
            anchors.fill: parent
            visible: threadView.body === "loading"
            Accessible.ignored: true

            // The placeholders read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            Repeater {
                model: [180, 130, 220, 150, 200, 110]

                Rectangle {
                    id: placeholder

                    required property int index
                    required property int modelData

                    x: placeholder.index % 2 === 0 ? body.width - width - 16 : 16
                    y: body.height - (placeholder.index + 1) * 52
                    width: placeholder.modelData
                    height: 40
                    radius: 16
                    color: PbxTheme.colors.muted
                }
            }
            // qmllint enable unqualified
        }
        FailureView {
            anchors.fill: parent
            visible: threadView.body === "failed"
            message: threadView.failureText
            retry: function() { threadView.reload() }
        }

        ListView {
            id: replies

            objectName: "replies"
            // Sized to its content and kept at the top, so that a short thread sits under the header
            // (the Binding below).
            width: parent.width
            cacheBuffer: 1200
            visible: threadView.body === "thread"
            clip: true
            verticalLayoutDirection: ListView.BottomToTop
            boundsBehavior: Flickable.StopAtBounds
            model: threadView.timeline

            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            delegate: MessageRow {
                required property var model

                row: model.row
                width: replies.width
                desktop: threadView.desktop
                inThread: true
                myActorId: threadView.myActorId
                canReact: !threadView.departed
                onRetry: id => threadView.retrySend(id)
                onReact: (id, kind) => threadView.toggleReaction(id, kind)
                onShowActions: (key, bubble) => messageActions.open(key, bubble)
            }
            footer: Column {
                width: replies.width

                ThreadRoot {
                    width: parent.width
                    row: threadView.root
                    desktop: threadView.desktop
                    myActorId: threadView.myActorId
                    readOnly: threadView.departed
                    onReact: kind => threadView.toggleReaction(threadView.root.messageId, kind)
                    onShowActions: messageActions.open("root", null)
                }
                Item {
                    width: parent.width
                    height: 40

                    PbxText {
                        id: countLabel

                        objectName: "replyCount"
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.labelLarge
                        color: PbxTheme.colors.textMuted
                        text: threadView.countText
                    }
                    PbxDivider {
                        anchors.left: countLabel.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !threadView.desktop
                    }
                }
                PbxText {
                    objectName: "noRepliesYet"
                    x: 16
                    width: parent.width - 32
                    visible: threadView.noReplies
                    topPadding: 8
                    bottomPadding: 16
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("threadNoRepliesYet")
                }
                PbxSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: threadView.loadingOlder
                }
            }
            // qmllint enable unqualified
            onContentYChanged: {
                if (visible && count > 0 && contentY - originY < 320)
                    threadView.loadOlder()
            }
            // Phones: dragging the replies puts the on-screen keyboard away.
            onDragStarted: if (!threadView.desktop) screen.putKeyboardAway()
        }
        // The replies' height follows their content a turn later: bound at once, a new height lays out
        // rows whose heights change the content height within the same layout (a binding loop).
        Binding {
            target: replies
            property: "height"
            value: Math.max(1, Math.min(replies.contentHeight, replies.parent.height))
            delayed: true
        }
    }

    TypingLine {
        id: typing

        anchors.bottom: bottomBar.top
        width: parent.width
        height: visible ? implicitHeight : 0
        visible: text.length > 0 && threadView.body !== "gone"
        text: threadView.typingText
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
            visible: threadView.known && threadView.departed && threadView.body === "thread"
            icon: "user-x"
            body: Texts.l10n.text("chatPeerDeparted")
        }
        Loader {
            id: composerSlot

            width: parent.width
            height: active && item ? (item as Item).implicitHeight : 0
            active: threadView.writable
            // qmllint disable unqualified
            sourceComponent: Component {
                Composer {
                    conversationId: screen.conversationId
                    threadRootId: threadView.threadRootId
                    onSent: replies.positionViewAtBeginning()
                }
            }
            // qmllint enable unqualified
        }
    }

    // Files dragged from the system onto the thread go to its composer; not while it records.
    FileDropZone {
        id: dropZone

        objectName: "threadDropZone"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        z: 5
        accepting: composerSlot.item !== null && (composerSlot.item as Composer).filesEnabled
                   && !(composerSlot.item as Composer).recordingHere
        label: composerSlot.item ? (composerSlot.item as Composer).dropLabel : ""
        Component.onCompleted: dropZone.onFiles = files => composerSlot.item
                                                   ? (composerSlot.item as Composer).attachDropped(files) : null
    }
}
