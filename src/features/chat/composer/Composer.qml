import QtQuick
import Velloquin

// The writing area under a conversation or a thread. Above the input: the editing bar, the mention
// picker while a mention is typed in a group, the chips of the chosen mentions and the too-long notice.
// On desktop the input sits in a framed box (2 px focus border) with the hint "Write to: " + name, Enter
// sends and Shift with Enter starts a new line; on phones the input row has a top border, a mention
// button in groups, and Enter starts a new line. Files come in through the attach button ("Add
// attachment": a photo, a file of this device or one of the shared files) and show as chips above the
// input; a voice message is recorded with the record button (desktop, hands-free) or the voice button
// (phones: a tap records hands-free, a long press records while held, and a slide of more than 64 pixels
// up keeps it going without the finger), and the recorder bar takes the composer's place meanwhile.
// The content belongs to the composer of the key, so it outlives this view.
Rectangle {
    id: composer

    property string conversationId
    // Empty for the conversation's own composer.
    property string threadRootId
    signal sent()

    readonly property bool desktop: model.desktop
    readonly property bool recordingHere: model.recordingHere
    readonly property bool filesEnabled: model.filesEnabled
    readonly property string dropLabel: model.dropLabel
    // The voice button is held down (hold-to-record).
    property bool holding: false
    property real holdStartY: 0

    // Files dropped on the hosting screen; settles once they are attached.
    function attachDropped(files) {
        return model.attachDropped(files)
    }
    function openAttach(anchor) {
        const form = PbxDialogs.showPbxActions(anchor, model.attachActions, {
            title: Texts.l10n.text("chatComposerAttach"), note: model.attachNote
        })
        const target = model
        if (form)
            form.done.connect(value => {
                // Closed after the composer went (the screen closed over it): nothing to attach to.
                if (value && target && composer)
                    composer.attachFrom(value)
            })
    }
    function attachFrom(value) {
        if (value === "photo" || value === "file") {
            model.attach(value)
            return
        }
        if (value !== "mine")
            return
        const target = model
        const dialog = composer.desktop ? model.desktopAttachDialog : ""
        if (dialog.length > 0) {
            const form = PbxDialogs.open(dialog, composer, { title: model.conversationName })
            if (form)
                form.done.connect(choice => {
                    if (!choice || !target)
                        return
                    if (choice.kind === "nodes")
                        target.attachNodes(choice.nodes || [])
                    else if (choice.kind === "upload")
                        target.attach("file")
                    else if (choice.kind === "openFiles")
                        AppRouter.go("/files")
                })
            return
        }
        const sheet = pickers.showNodeFilePicker(composer, model.conversationName)
        if (sheet)
            sheet.done.connect(nodes => {
                if (nodes && nodes.length > 0 && target)
                    target.attachNodes(nodes)
            })
    }
    readonly property real lineHeight: field.font.pixelSize * 1.4

    implicitHeight: column.implicitHeight + (desktop ? 20 : 12)
    color: desktop ? PbxTheme.colors.background : PbxTheme.colors.surface

    ComposerModel {
        id: model

        objectName: "composerModel"
        conversationId: composer.conversationId
        threadRootId: composer.threadRootId
        onSetField: (text, caret, focus) => {
            field.text = text
            field.cursorPosition = Math.min(caret, field.length)
            if (focus)
                field.forceActiveFocus()
        }
        onMessage: text => PbxDialogs.showPbxSnack(composer, text)
        onSent: composer.sent()
        onHoldLost: composer.holding = false
    }
    FilesPickers {
        id: pickers
    }

    PbxDivider {
        width: parent.width
        visible: !composer.desktop
    }

    Column {
        id: column

        x: composer.desktop ? 16 : 8
        y: composer.desktop ? 8 : 6
        width: parent.width - 2 * x
        spacing: 8

        VoiceRecorderBar {
            objectName: "recorderBar"
            width: parent.width
            visible: model.recordingHere
            holding: composer.holding
            onSendRequested: model.finishVoice()
            onDeleteRequested: model.cancelVoice()
        }

        // Editing a message: what is going on, and the way out.
        Item {
            objectName: "editingBar"
            width: parent.width
            height: 36
            visible: model.editing && !model.recordingHere

            PbxIcon {
                id: editIcon

                anchors.verticalCenter: parent.verticalCenter
                name: "pencil"
                size: 18
                color: PbxTheme.colors.primary
            }
            PbxText {
                anchors.left: editIcon.right
                anchors.leftMargin: 8
                anchors.right: cancelEdit.left
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.labelLarge
                elide: Text.ElideRight
                text: Texts.l10n.text("chatComposerEditing")
            }
            PbxButton {
                id: cancelEdit

                objectName: "cancelEditing"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                small: true
                text: Texts.l10n.text("chatComposerCancelEditing")
                onClicked: model.cancelEdit()
            }
        }

        MentionPicker {
            width: parent.width
            visible: model.picking && !model.recordingHere
            header: model.pickerHeader
            rows: model.pickerRows
            loading: model.pickerLoading
            emptyText: model.pickerEmpty
            onChosen: row => model.chooseMention(row)
        }

        MentionChips {
            width: parent.width
            visible: model.mentions.length > 0 && !model.recordingHere
            labels: model.mentions
            onRemoved: index => model.removeMention(index)
        }

        AttachmentChips {
            objectName: "attachmentChips"
            width: parent.width
            height: 56
            visible: model.attachments.length > 0 && !model.recordingHere
            attachments: model.attachments
            onRemoved: index => model.removeAttachment(index)
        }

        Notice {
            objectName: "uploadFailure"
            width: parent.width
            visible: model.uploadFailure.length > 0 && !model.recordingHere
            isError: true
            message: model.uploadFailure
        }

        Notice {
            objectName: "tooLongNotice"
            width: parent.width
            visible: model.tooLong && !model.recordingHere
            isError: true
            message: Texts.l10n.text("chatComposerTooLong")
        }

        // The input: a framed box on desktop, a plain row on phones.
        Rectangle {
            id: box

            readonly property bool focused: field.activeFocus || mentionButton.activeFocus || sendButton.activeFocus
                                            || attachButton.activeFocus || recordButton.activeFocus

            objectName: "composerBox"
            visible: !model.recordingHere
            width: parent.width
            height: Math.max(44, scroller.height + (composer.desktop ? 12 : 8))
            radius: composer.desktop ? 12 : 0
            color: composer.desktop ? PbxTheme.colors.surface : "transparent"
            border.width: !composer.desktop ? 0 : box.focused ? 2 : 1
            border.color: box.focused ? PbxTheme.colors.focus : PbxTheme.colors.outline

            // A click in the box beside the text (above or below its lines, between the buttons) puts
            // the caret in the text; the buttons and the text take their own clicks first.
            TapHandler {
                onTapped: field.forceActiveFocus(Qt.MouseFocusReason)
            }

            PbxButton {
                id: attachButton

                objectName: "attachButton"
                anchors.left: parent.left
                anchors.leftMargin: composer.desktop ? 2 : 0
                anchors.bottom: parent.bottom
                anchors.bottomMargin: composer.desktop ? 2 : 0
                visible: model.filesEnabled && !model.editing && !(composer.desktop && model.thread)
                width: visible ? implicitWidth : 0
                kind: "icon"
                iconName: "paperclip"
                Accessible.name: Texts.l10n.text("chatComposerAttach")
                onClicked: composer.openAttach(attachButton)

                PbxToolTip {
                    visible: attachButton.hovered
                    text: Texts.l10n.text("chatComposerAttach")
                }
            }

            PbxButton {
                id: mentionButton

                objectName: "mentionButton"
                anchors.left: attachButton.right
                anchors.bottom: parent.bottom
                visible: !composer.desktop && model.group
                width: visible ? implicitWidth : 0
                kind: "icon"
                iconName: "at-sign"
                Accessible.name: Texts.l10n.text("chatComposerMention")
                onClicked: model.startMention(field.cursorPosition)
            }

            Flickable {
                id: scroller

                anchors.left: mentionButton.right
                anchors.leftMargin: composer.desktop ? 6 : 4
                anchors.right: recordButton.left
                anchors.verticalCenter: parent.verticalCenter
                height: Math.min(field.implicitHeight, composer.lineHeight * (composer.desktop ? 6 : 5) + 16)
                contentHeight: field.implicitHeight
                contentWidth: width
                clip: interactive
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height

                PbxText {
                    objectName: "composerHint"
                    x: field.leftPadding
                    y: field.topPadding
                    width: field.width - field.leftPadding - field.rightPadding
                    visible: field.length === 0 && field.preeditText.length === 0
                    textStyle: PbxTheme.type.bodyLarge
                    color: PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: model.hint
                    Accessible.ignored: true
                }
                PbxTextArea {
                    id: field

                    objectName: "composerField"
                    width: scroller.width
                    topPadding: 8
                    bottomPadding: 8
                    leftPadding: 6
                    rightPadding: 6
                    Accessible.name: model.hint

                    onTextChanged: model.edited(text, cursorPosition)
                    onCursorPositionChanged: {
                        model.edited(text, cursorPosition)
                        // Keeps the caret's line in view while the text scrolls.
                        const r = cursorRectangle
                        if (r.y < scroller.contentY)
                            scroller.contentY = r.y
                        else if (r.y + r.height > scroller.contentY + scroller.height)
                            scroller.contentY = r.y + r.height - scroller.height
                    }
                    // Taken before the text area would insert a line.
                    Keys.onPressed: event => {
                        const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                        if (enter && (event.modifiers & Qt.ShiftModifier)) {
                            field.insert(field.cursorPosition, "\n")
                            event.accepted = true
                        } else if (enter && composer.desktop && !(event.modifiers & ~Qt.KeypadModifier)) {
                            event.accepted = true
                            if (model.canSend)
                                model.send()
                        } else if (event.key === Qt.Key_Escape && model.editing) {
                            event.accepted = true
                            model.cancelEdit()
                        }
                    }
                }
            }

            // Desktop: a hands-free recording; phones: the voice button in the send button's place.
            PbxButton {
                id: recordButton

                objectName: "recordButton"
                anchors.right: sendButton.left
                anchors.bottom: parent.bottom
                anchors.bottomMargin: composer.desktop ? 2 : 0
                visible: model.voiceShown && (composer.desktop ? !model.thread : true)
                width: visible ? implicitWidth : 0
                kind: "icon"
                iconName: "mic"
                Accessible.name: Texts.l10n.text("chatComposerRecord")
                // Pointer presses on phones reach the hold area; this takes keys and assistive technology.
                onClicked: model.startVoice(false)

                PbxToolTip {
                    visible: composer.desktop && recordButton.hovered
                    text: Texts.l10n.text("chatComposerRecord")
                }
            }

            PbxButton {
                id: sendButton

                readonly property string label: model.editing && !composer.desktop
                                                ? Texts.l10n.text("chatComposerSaveChange")
                                                : Texts.l10n.text("chatComposerSend")

                objectName: "sendButton"
                anchors.right: parent.right
                anchors.rightMargin: composer.desktop ? 2 : 0
                anchors.bottom: parent.bottom
                anchors.bottomMargin: composer.desktop ? 2 : 0
                visible: composer.desktop || !model.voiceShown
                width: visible ? implicitWidth : 0
                kind: "icon"
                iconName: model.editing && !composer.desktop ? "check" : "send"
                enabled: model.canSend
                Accessible.name: label
                onClicked: model.send()

                PbxToolTip {
                    visible: sendButton.hovered
                    text: sendButton.label
                }
            }
        }

        // A thread reply may also go to the conversation.
        Item {
            id: alsoRow

            objectName: "alsoToConversation"
            width: parent.width
            height: Math.max(composer.desktop ? 20 : 44, alsoText.implicitHeight)
            visible: model.thread
            Accessible.role: Accessible.CheckBox
            Accessible.name: alsoText.text
            Accessible.checkable: true
            Accessible.checked: model.alsoInConversation

            PbxSelectionMark {
                id: alsoMark

                anchors.verticalCenter: parent.verticalCenter
                width: composer.desktop ? 16 : 22
                height: width
                multiple: true
                selected: model.alsoInConversation
            }
            PbxText {
                id: alsoText

                anchors.left: alsoMark.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textStyle: composer.desktop ? PbxTheme.type.bodySmall : PbxTheme.type.bodyMedium
                text: Texts.l10n.text("chatComposerAlsoToConversation")
            }
            MouseArea {
                anchors.fill: parent
                onClicked: model.setAlsoInConversation(!model.alsoInConversation)
            }
        }

        PbxText {
            objectName: "keyHint"
            visible: composer.desktop && !model.thread
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("chatComposerKeyHint")
        }
    }
    // Phones: the voice button's presses, taken at the container so that the hold outlives the input row
    // the recorder bar replaces. A tap records hands-free; a long press records while held.
    MouseArea {
        id: holdArea

        objectName: "holdArea"
        anchors.fill: parent
        z: 10
        enabled: !composer.desktop
        onPressed: mouse => {
            const at = holdArea.mapToItem(recordButton, mouse.x, mouse.y)
            mouse.accepted = recordButton.visible && recordButton.enabled && recordButton.contains(at)
        }
        onClicked: model.startVoice(false)
        onPressAndHold: mouse => {
            composer.holdStartY = holdArea.mapToGlobal(mouse.x, mouse.y).y
            composer.holding = true
            model.startVoice(true)
        }
        onPositionChanged: mouse => {
            if (composer.holding && composer.holdStartY - holdArea.mapToGlobal(mouse.x, mouse.y).y > 64)
                composer.holding = false
        }
        onReleased: {
            if (!composer.holding)
                return
            composer.holding = false
            model.finishVoice()
        }
        onCanceled: {
            if (!composer.holding)
                return
            composer.holding = false
            model.cancelVoice()
        }
    }
}
