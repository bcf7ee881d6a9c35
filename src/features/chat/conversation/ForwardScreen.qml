import QtQuick
import QtQuick.Templates as T
import Velloquin

// Forwarding one message, over the whole window: the top bar (close, title, how many targets are
// chosen), the preview of the message, the conversations to choose from (at most five, searched by
// name), the comment and a note; after a forward that did not reach every target, how many it reached
// and one banner per target it missed, with Retry for just those. The bottom button forwards; the page
// closes with a snack once every target has the message.
T.Popup {
    id: page

    // The vq::Message to forward.
    property var message
    property Item returnFocus

    modal: true
    dim: false
    focus: true
    padding: 0
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    closePolicy: T.Popup.CloseOnEscape

    ForwardModel {
        id: forward

        objectName: "forwardModel"
        message: page.message
        onFinished: text => {
            PbxDialogs.showPbxSnack(page.parent, text)
            page.close()
        }
    }

    background: Rectangle { color: PbxTheme.colors.background }

    // The content names its parts, which makes its assignment immediate; that is what it needs.
    // qmllint disable deferred-property-id unqualified
    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: Texts.l10n.text("forwardTitle")

        Rectangle {
            id: bar

            width: parent.width
            height: 56
            color: PbxTheme.colors.surface

            PbxButton {
                id: closeButton

                objectName: "forwardClose"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "x"
                Accessible.name: Texts.l10n.text("close")
                onClicked: page.close()

                PbxToolTip {
                    visible: closeButton.hovered
                    text: Texts.l10n.text("close")
                }
            }
            PbxText {
                anchors.left: closeButton.right
                anchors.leftMargin: 8
                anchors.right: count.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleMedium
                elide: Text.ElideRight
                text: Texts.l10n.text("forwardTitle")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxText {
                id: count

                objectName: "forwardSelected"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.labelLarge
                color: PbxTheme.colors.textMuted
                text: forward.selected
            }
            PbxDivider {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }

        Flickable {
            id: body

            anchors.top: bar.bottom
            anchors.bottom: buttonBar.top
            width: parent.width
            contentWidth: width
            contentHeight: content.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content

                x: Math.max(16, (parent.width - 640) / 2)
                y: 16
                width: Math.min(640, parent.width - 32)
                spacing: 12

                // The preview of the message.
                Rectangle {
                    width: parent.width
                    height: preview.implicitHeight + 24
                    radius: 12
                    color: PbxTheme.colors.surfaceRaised
                    border.width: 1
                    border.color: PbxTheme.colors.divider

                    Column {
                        id: preview

                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 6

                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.labelMedium
                            color: PbxTheme.colors.textMuted
                            elide: Text.ElideRight
                            text: forward.previewFrom
                        }
                        PbxText {
                            objectName: "forwardPreviewText"
                            width: parent.width
                            visible: text.length > 0
                            textStyle: PbxTheme.type.bodyMedium
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                            text: forward.previewText
                        }
                        Repeater {
                            model: forward.previewFiles

                            Row {
                                id: fileLine

                                required property string modelData

                                width: preview.width
                                spacing: 8

                                PbxIcon {
                                    name: "file"
                                    size: 16
                                    color: PbxTheme.colors.textMuted
                                }
                                PbxText {
                                    width: fileLine.width - 24
                                    textStyle: PbxTheme.type.bodySmall
                                    elide: Text.ElideRight
                                    text: fileLine.modelData
                                }
                            }
                        }
                    }
                }
                PbxInfoBanner {
                    width: parent.width
                    visible: forward.filesOff
                    body: Texts.l10n.text("forwardFilesOff")
                }
                PbxInfoBanner {
                    width: parent.width
                    visible: forward.offline
                    icon: "wifi-off"
                    body: Texts.l10n.text("forwardOffline")
                }

                // Choosing.
                PbxSearchField {
                    objectName: "forwardSearch"
                    width: parent.width
                    visible: !forward.results
                    hint: Texts.l10n.text("forwardSearchHint")
                    onChanged: text => forward.query = text
                }
                Item {
                    width: parent.width
                    height: 24
                    visible: !forward.results

                    PbxText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.labelLarge
                        text: Texts.l10n.text("forwardRecent")
                    }
                    PbxText {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.labelMedium
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("forwardUpTo")
                    }
                }
                PbxText {
                    width: parent.width
                    visible: !forward.results && forward.noMatch.length > 0
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.textMuted
                    text: forward.noMatch
                }
                Column {
                    objectName: "forwardTargets"
                    width: parent.width
                    visible: !forward.results

                    // The rows read this file's ids, which Qt 6.4's qmllint cannot see across a
                    // component's edge.
                    // qmllint disable unqualified
                    Repeater {
                        model: forward.rows

                        Item {
                            id: target

                            required property var modelData

                            objectName: "target-" + target.modelData.id
                            width: parent.width
                            height: 60
                            opacity: target.modelData.enabled ? 1 : 0.5
                            activeFocusOnTab: target.modelData.enabled
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: target.modelData.name
                            Accessible.description: target.modelData.subtitle
                            Accessible.checkable: true
                            Accessible.checked: target.modelData.chosen
                            Accessible.focusable: true
                            Accessible.onPressAction: forward.toggle(target.modelData.id)
                            Keys.onSpacePressed: forward.toggle(target.modelData.id)

                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: target.activeFocus || hover.hovered ? PbxTheme.colors.muted : "transparent"
                            }
                            ActorAvatar {
                                id: avatar

                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                size: 40
                                displayName: target.modelData.name
                                group: target.modelData.group
                            }
                            Column {
                                anchors.left: avatar.right
                                anchors.leftMargin: 12
                                anchors.right: mark.left
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter

                                PbxText {
                                    width: parent.width
                                    textStyle: PbxTheme.type.titleSmall
                                    elide: Text.ElideRight
                                    text: target.modelData.name
                                }
                                PbxText {
                                    width: parent.width
                                    visible: text.length > 0
                                    textStyle: PbxTheme.type.bodySmall
                                    color: PbxTheme.colors.textMuted
                                    elide: Text.ElideRight
                                    text: target.modelData.subtitle
                                }
                            }
                            PbxSelectionMark {
                                id: mark

                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                multiple: true
                                selected: target.modelData.chosen
                            }
                            HoverHandler { id: hover }
                            TapHandler {
                                enabled: target.modelData.enabled
                                onTapped: forward.toggle(target.modelData.id)
                            }
                        }
                    }
                    // qmllint disable unqualified
                }

                // The comment: one line that grows to four.
                Rectangle {
                    width: parent.width
                    height: commentField.implicitHeight + 4
                    visible: !forward.results
                    radius: 8
                    color: PbxTheme.colors.surface
                    border.width: commentField.activeFocus ? 2 : 1
                    border.color: commentField.activeFocus ? PbxTheme.colors.focus : PbxTheme.colors.divider

                    PbxText {
                        x: commentField.leftPadding + 2
                        y: commentField.topPadding + 2
                        visible: commentField.length === 0
                        textStyle: PbxTheme.type.bodyMedium
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("forwardComment")
                        Accessible.ignored: true
                    }
                    PbxTextArea {
                        id: commentField

                        objectName: "forwardComment"
                        x: 2
                        y: 2
                        width: parent.width - 4
                        implicitHeight: Math.min(contentHeight, font.pixelSize * 1.4 * 4) + topPadding + bottomPadding
                        padding: 10
                        clip: true
                        font: PbxTheme.type.bodyMedium.font
                        inputMethodHints: Qt.ImhNone
                        Accessible.name: Texts.l10n.text("forwardComment")
                        onTextChanged: forward.comment = text
                    }
                }
                PbxText {
                    width: parent.width
                    visible: !forward.results
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: Texts.l10n.text("forwardNote")
                }

                // The results of a forward that missed some targets.
                PbxText {
                    objectName: "forwardSent"
                    width: parent.width
                    visible: forward.results && forward.sentText.length > 0
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodyLarge
                    text: forward.sentText
                }
                Repeater {
                    model: forward.results ? forward.failures : []

                    PbxInfoBanner {
                        required property string modelData

                        width: content.width
                        warning: true
                        icon: "circle-alert"
                        body: modelData
                    }
                }
                PbxText {
                    objectName: "forwardError"
                    width: parent.width
                    visible: forward.error.length > 0
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodyMedium
                    color: PbxTheme.colors.danger
                    text: forward.error
                }
            }
        }

        Rectangle {
            id: buttonBar

            anchors.bottom: parent.bottom
            width: parent.width
            height: 72
            color: PbxTheme.colors.surface

            PbxDivider { width: parent.width }
            PbxButton {
                objectName: "forwardButton"
                x: Math.max(16, (parent.width - 640) / 2)
                width: Math.min(640, parent.width - 32)
                anchors.verticalCenter: parent.verticalCenter
                kind: "filled"
                enabled: forward.canSubmit
                text: forward.buttonText
                onClicked: forward.submit()

                PbxSpinner {
                    anchors.centerIn: parent
                    visible: forward.busy
                }
            }
        }
    }

    Component.onCompleted: page.open()
    // qmllint enable deferred-property-id unqualified
    onClosed: {
        if (page.returnFocus)
            page.returnFocus.forceActiveFocus()
        page.destroy()
    }
}
