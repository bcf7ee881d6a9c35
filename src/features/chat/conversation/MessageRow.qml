import QtQuick
import Velloquin

// One row of a message timeline: a day separator, or a message bubble with its author line (others'
// messages in a group, at the start of a run), the forwarded mark, a place for the message's files, the
// text with its mentions, and the footer (the time, or for one's own last or pending message the
// delivery line; "edited" before it, which explains the change when clicked). Under the bubble: why a message was not sent with Retry, then the
// reactions and the thread link (on desktop one wrapped line; a thread open beside the conversation
// reads "open in the panel"), and the mark of a reply that was also sent to the conversation.
Item {
    id: message

    property var row: ({})
    property bool desktop: false
    property string myActorId
    property bool canReact: true
    // In a thread there is no thread opener.
    property bool inThread: false
    readonly property bool isDay: row.kind === "day"
    readonly property bool isCall: row.kind === "call"
    // Call rows: whether their action can place a call now.
    property bool canDial: false
    readonly property bool mine: row.mine === true
    readonly property var thread: row.thread ?? ({})
    readonly property real radius: desktop ? 16 : 18
    readonly property color fillColor: row.fill === "own" ? PbxTheme.colors.bubble
                                     : row.fill === "neutral" ? PbxTheme.colors.surfaceRaised : "transparent"
    readonly property color textColor: row.ownAccent ? PbxTheme.colors.onBubble : PbxTheme.colors.text
    readonly property color mutedColor: row.ownAccent ? PbxTheme.colors.onBubbleMuted : PbxTheme.colors.textMuted
    readonly property color borderColor: row.border === "danger" ? PbxTheme.colors.danger
                                       : row.border === "highlight" ? PbxTheme.colors.warning
                                       : row.border === "accent" ? PbxTheme.colors.primary
                                       : row.border === "thin" ? PbxTheme.colors.divider : "transparent"
    readonly property real borderWidth: row.border === "danger" || row.border === "accent" ? 1.5
                                      : row.border === "highlight" ? 2 : row.border === "thin" ? 1 : 0
    readonly property real maxBubbleWidth: (message.width - 24) * (desktop ? (inThread ? 0.9 : 0.72) : 0.8)

    signal retry(string clientMessageId)
    signal react(string messageId, int kind)
    signal openThread(string messageId)
    signal openCall(string key)
    signal callBack(string key)
    // A long press, or a right click, on the bubble: its row's key and the bubble's item.
    signal showActions(string key, Item bubble)

    // The explanation of the "edited" mark: when the message was changed and when it was sent.
    function showEdited() {
        PbxDialogs.open("qrc:/qt/qml/Velloquin/features/chat/conversation/EditedInfoPanel.qml", message,
                        { times: message.row.editedInfo ?? "" })
    }

    implicitHeight: isDay ? 44 : isCall ? callLoader.implicitHeight : column.implicitHeight + (row.startsRun ? 10 : 3)

    // A row of calls. The component reads this file's ids, which Qt 6.4's qmllint cannot see across a
    // component's edge.
    // qmllint disable unqualified
    Loader {
        id: callLoader

        width: message.width
        active: message.isCall
        sourceComponent: ChatCallEventRow {
            row: message.row
            desktop: message.desktop
            canDial: message.canDial
            onOpened: key => message.openCall(key)
            onCallBack: key => message.callBack(key)
        }
    }
    // qmllint enable unqualified

    // The day separator.
    Item {
        anchors.fill: parent
        visible: message.isDay

        PbxDivider {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: dayLabel.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        PbxText {
            id: dayLabel

            anchors.centerIn: parent
            textStyle: PbxTheme.type.labelMedium
            color: PbxTheme.colors.textMuted
            text: message.isDay ? message.row.label : ""
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PbxDivider {
            anchors.left: dayLabel.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Column {
        id: column

        visible: !message.isDay && !message.isCall
        y: message.row.startsRun ? 8 : 1
        x: 12
        width: message.width - 24
        spacing: 3

        PbxText {
            anchors.left: parent.left
            anchors.leftMargin: 6
            visible: (message.row.authorLine || "").length > 0
            textStyle: PbxTheme.type.labelMedium
            color: PbxTheme.colors.textMuted
            text: message.row.authorLine || ""
        }

        Rectangle {
            id: bubble

            objectName: "bubble"
            // Placed by x, not by anchors: an anchor pair switched once the row turns out to be one's own
            // (the user's identity can come after the messages) would keep the stretched width.
            x: message.mine ? parent.width - width : 0
            width: message.row.fileCard ? 260 : Math.min(content.implicitWidth, message.maxBubbleWidth) + 24
            height: content.height + 16
            radius: message.radius
            color: message.fillColor
            border.width: message.borderWidth
            border.color: message.borderColor

            Accessible.role: Accessible.StaticText
            Accessible.name: message.row.accessibleName || ""
            Accessible.description: message.row.deleted ? "" : Texts.l10n.text("chatShowActions")
            Accessible.onPressAction: message.showActions(message.row.key, bubble)

            TapHandler {
                acceptedButtons: Qt.LeftButton
                onLongPressed: message.showActions(message.row.key, bubble)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: message.showActions(message.row.key, bubble)
            }

            // The sharper corner on the author's side: a small-radius corner laid over the round one.
            Item {
                anchors.bottom: parent.bottom
                x: message.mine ? parent.width - width : 0
                width: message.radius
                height: message.radius
                clip: true
                visible: !message.row.deleted

                Rectangle {
                    x: message.mine ? -message.radius : 0
                    y: -message.radius
                    width: 2 * message.radius
                    height: 2 * message.radius
                    radius: 6
                    color: message.fillColor
                    border.width: message.borderWidth
                    border.color: message.borderColor
                }
            }

            Column {
                id: content

                x: 12
                y: 8
                width: Math.min(implicitWidth, message.maxBubbleWidth)
                spacing: 4

                Row {
                    visible: (message.row.forwarded || "").length > 0
                    spacing: 6

                    PbxIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "forward"
                        size: 14
                        color: message.mutedColor
                    }
                    PbxText {
                        textStyle: PbxTheme.type.bodySmall
                        font.italic: true
                        color: message.mutedColor
                        elide: Text.ElideRight
                        text: message.row.forwarded || ""
                    }
                }
                // The message's files are drawn here by the attachment views: the player of a voice
                // message, the files of a delivered message, and those of a message still in the outbox.
                Column {
                    objectName: "attachmentSlot"
                    spacing: 4

                    // The player and the delegates read this file's ids, which Qt 6.4's qmllint cannot see
                    // across a component's edge.
                    // qmllint disable unqualified
                    Loader {
                        active: message.row.voice === true
                        visible: active

                        sourceComponent: VoiceMessageContent {
                            objectName: "voicePlayer"
                            messageId: message.row.messageId || ""
                            note: message.row.voiceNote || ({})
                            own: message.row.ownAccent === true
                        }
                    }
                    Repeater {
                        model: message.row.files || []

                        MessageAttachment {
                            required property var modelData

                            width: message.row.fileCard ? 236 : Math.min(implicitWidth, message.maxBubbleWidth)
                            file: modelData
                            foreground: message.textColor
                            lone: message.row.fileCard === true
                        }
                    }
                    Repeater {
                        model: message.row.pendingFiles || []

                        PendingAttachment {
                            required property var modelData

                            file: modelData
                            color: message.textColor
                            maxWidth: message.maxBubbleWidth
                        }
                    }
                    // qmllint enable unqualified
                }
                MentionedText {
                    width: Math.min(implicitWidth, message.maxBubbleWidth)
                    visible: (message.row.pieces || []).length > 0
                    pieces: message.row.pieces || []
                    myActorId: message.myActorId
                    own: message.row.ownAccent === true
                    baseColor: message.textColor
                    textStyle: message.desktop ? PbxTheme.type.bodyMedium : PbxTheme.type.bodyLarge
                    font.pixelSize: message.desktop ? 14 : 15
                    font.italic: message.row.deleted === true
                }
                Row {
                    anchors.right: parent.right
                    visible: message.row.footer !== "none" || message.row.edited === true
                    spacing: 6

                    PbxText {
                        // Named only on an edited message, so that the first mark found is a shown one.
                        objectName: message.row.edited === true ? "editedMark" : ""
                        visible: message.row.edited === true
                        textStyle: PbxTheme.type.labelSmall
                        font.italic: true
                        color: message.mutedColor
                        text: Texts.l10n.text("chatEdited")
                        Accessible.role: Accessible.Button
                        Accessible.name: Texts.l10n.text("chatEditedDetails")
                        Accessible.onPressAction: message.showEdited()

                        // A target a finger can hit, a little larger than the word.
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -6
                            cursorShape: Qt.PointingHandCursor
                            onClicked: message.showEdited()
                        }
                    }
                    PbxText {
                        objectName: "footer"
                        visible: message.row.footer !== "none"
                        textStyle: message.desktop ? PbxTheme.type.labelSmall : PbxTheme.type.labelMedium
                        color: message.mutedColor
                        text: message.row.footerText || ""
                        Accessible.ignored: message.row.footer !== "status"
                    }
                }
            }
        }

        // Why a message was not sent, with Retry.
        Row {
            anchors.right: parent.right
            visible: message.row.failed === true
            spacing: 8

            PbxLiveRegion {
                target: failure
                text: failure.text
            }
            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "circle-alert"
                size: 16
                color: PbxTheme.colors.danger
            }
            PbxText {
                id: failure

                objectName: "failureLine"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, message.maxBubbleWidth - 100)
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.danger
                text: message.row.failureText || ""
            }
            PbxButton {
                anchors.verticalCenter: parent.verticalCenter
                kind: "outlined"
                small: true
                text: Texts.l10n.text("chatRetry")
                onClicked: message.retry(message.row.clientMessageId)
            }
        }

        Flow {
            x: message.mine ? parent.width - width : 0
            width: Math.min(parent.width, message.maxBubbleWidth + 24)
            layoutDirection: message.mine ? Qt.RightToLeft : Qt.LeftToRight
            visible: !message.row.deleted && (reactionChips.visible || threadButton.visible)
            spacing: 6

            ReactionChips {
                id: reactionChips

                width: Math.min(reactionChips.naturalWidth, parent.width)
                visible: (message.row.reactions || []).length > 0
                reactions: message.row.reactions || []
                desktop: message.desktop
                canToggle: message.canReact
                onToggle: kind => message.react(message.row.messageId, kind)
            }
            // On desktop: a text button; on phones the thread link with the time of the last reply.
            Loader {
                id: threadButton

                visible: !message.inThread && (message.thread.text ?? "").length > 0
                active: visible
                sourceComponent: message.desktop ? desktopThread : phoneThread
            }
        }

        Item {
            x: message.mine ? parent.width - width : 0
            width: replied.implicitWidth
            height: 32
            visible: !message.inThread && message.row.repliedInThread === true

            Row {
                id: replied

                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                PbxIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "messages-square"
                    size: 14
                    color: PbxTheme.colors.primary
                }
                PbxText {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.labelMedium
                    color: PbxTheme.colors.primary
                    text: Texts.l10n.text("chatReplyInThread")
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: message.openThread(message.row.messageId)
            }
            Accessible.role: Accessible.Button
            Accessible.name: Texts.l10n.text("chatReplyInThread")
            Accessible.onPressAction: message.openThread(message.row.messageId)
        }
    }

    // The components read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: desktopThread

        PbxButton {
            kind: "text"
            small: true
            iconName: "messages-square"
            text: message.thread.text ?? ""
            onClicked: message.openThread(message.row.messageId)
        }
    }
    Component {
        id: phoneThread

        ThreadLink {
            replies: message.thread.text ?? ""
            last: message.thread.last ?? ""
            onOpen: message.openThread(message.row.messageId)
        }
    }
}
