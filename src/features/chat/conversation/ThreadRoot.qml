import QtQuick
import Velloquin

// The message a thread started from, on a shaded block at the top of the thread: the author line (on
// desktop the avatar, the name and the time at the right; on phones a larger avatar with the name and
// number over the day and time), the forwarded mark, its files or voice message, the text with its
// mentions ("Message deleted" when deleted), "edited" (clicked, it explains the change), and the
// reactions. A long press or right click on a root that is not deleted opens its actions.
//     row: the root's row as the thread's model gives it
Rectangle {
    id: root

    property var row: ({})
    property bool desktop: false
    property string myActorId
    property bool readOnly: false
    readonly property bool deleted: root.row.deleted === true

    signal react(int kind)
    signal showActions()

    // The explanation of the "edited" mark: when the message was changed and when it was sent.
    function showEdited() {
        PbxDialogs.open("qrc:/qt/qml/Velloquin/features/chat/conversation/EditedInfoPanel.qml", root,
                        { times: root.row.editedInfo ?? "" })
    }

    implicitHeight: column.implicitHeight + 32
    color: PbxTheme.colors.surfaceRaised
    Accessible.role: Accessible.StaticText
    Accessible.name: root.row.accessibleName || ""
    Accessible.description: root.deleted ? "" : Texts.l10n.text("chatShowActions")
    Accessible.onPressAction: if (!root.deleted) root.showActions()

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onLongPressed: if (!root.deleted) root.showActions()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (!root.deleted) root.showActions()
    }

    Column {
        id: column

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(avatar.height, authorTexts.implicitHeight)

            ActorAvatar {
                id: avatar

                anchors.verticalCenter: parent.verticalCenter
                size: root.desktop ? 32 : 44
                displayName: root.row.authorName ?? ""
            }
            Column {
                id: authorTexts

                anchors.left: avatar.right
                anchors.leftMargin: 10
                anchors.right: desktopTime.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter

                NameAndNumber {
                    width: parent.width
                    name: root.row.authorName ?? ""
                    number: root.desktop ? "" : (root.row.authorNumber ?? "")
                }
                PbxText {
                    visible: !root.desktop
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: root.row.dayTime ?? ""
                }
            }
            PbxText {
                id: desktopTime

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.desktop
                width: visible ? implicitWidth : 0
                textStyle: PbxTheme.type.labelSmall
                color: PbxTheme.colors.textMuted
                text: root.row.time ?? ""
            }
        }
        Row {
            visible: (root.row.forwarded || "").length > 0
            spacing: 6

            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "forward"
                size: 14
                color: PbxTheme.colors.textMuted
            }
            PbxText {
                textStyle: PbxTheme.type.bodySmall
                font.italic: true
                color: PbxTheme.colors.textMuted
                text: root.row.forwarded || ""
            }
        }
        // The root's files: the player of a voice message, or its files.
        Column {
            objectName: "attachmentSlot"
            width: parent.width
            spacing: 4

            // The player and the delegates read this file's ids, which Qt 6.4's qmllint cannot see across
            // a component's edge.
            // qmllint disable unqualified
            Loader {
                active: root.row.voice === true
                visible: active

                sourceComponent: VoiceMessageContent {
                    objectName: "voicePlayer"
                    messageId: root.row.messageId || ""
                    note: root.row.voiceNote || ({})
                }
            }
            Repeater {
                model: root.row.files || []

                MessageAttachment {
                    required property var modelData

                    width: Math.min(implicitWidth, column.width)
                    file: modelData
                }
            }
            // qmllint enable unqualified
        }
        MentionedText {
            objectName: "rootText"
            width: parent.width
            visible: (root.row.pieces || []).length > 0
            pieces: root.row.pieces || []
            myActorId: root.myActorId
            baseColor: root.deleted ? PbxTheme.colors.textMuted : PbxTheme.colors.text
            textStyle: root.desktop ? PbxTheme.type.bodyMedium : PbxTheme.type.bodyLarge
            font.pixelSize: root.desktop ? 14 : 15
            font.italic: root.deleted
            // The text style's lines are of a fixed height: one and a half of this size.
            lineHeight: Math.round(font.pixelSize * 1.5)
            wrapMode: Text.Wrap
        }
        PbxText {
            objectName: "editedMark"
            visible: root.row.edited === true
            textStyle: PbxTheme.type.labelSmall
            font.italic: true
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("chatEdited")
            Accessible.role: Accessible.Button
            Accessible.name: Texts.l10n.text("chatEditedDetails")
            Accessible.onPressAction: root.showEdited()

            // A target a finger can hit, a little larger than the word.
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: root.showEdited()
            }
        }
        ReactionChips {
            width: Math.min(naturalWidth, parent.width)
            visible: !root.deleted && (root.row.reactions || []).length > 0
            reactions: root.row.reactions || []
            desktop: root.desktop
            canToggle: !root.readOnly
            onToggle: kind => root.react(kind)
        }
    }
    PbxDivider {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
