import QtQuick
import Velloquin

// Voicemail: the mailbox chips with their unheard counts, the banners, then the messages of the
// chosen mailbox. A tap opens a message and its player panel: play and pause, the position, the speed,
// call back, write, mark not heard and delete with Undo. Placeholders while the first list loads; the
// failure block when it could not.
Rectangle {
    id: screen

    readonly property real columnWidth: Math.min(width, 720)
    readonly property var failureBlock: voicemail.failureBlock
    readonly property var contentBanner: voicemail.contentBanner

    color: PbxTheme.colors.background

    VoicemailScreenModel {
        id: voicemail

        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
        onDeleted: (text, id) => PbxDialogs.showPbxSnack(screen, text, {
            actionLabel: Texts.l10n.text("voicemailUndo"),
            onAction: () => voicemail.undo(id)
        })
        onOpenConversation: path => AppRouter.go(path)
    }

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: list.implicitHeight + 24
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) voicemail.reload()

        Column {
            id: list

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
            topPadding: 12
            spacing: 8

            SkeletonRows {
                width: parent.width
                visible: voicemail.shows === "loading"
                rows: 4
                shrinkWrap: true
            }
            PbxEmptyState {
                x: (parent.width - width) / 2
                width: Math.min(320, parent.width - 32)
                visible: voicemail.shows === "failure"
                icon: screen.failureBlock.icon || "voicemail"
                title: screen.failureBlock.title || ""
                body: screen.failureBlock.body || ""
                actionLabel: screen.failureBlock.retry ? Texts.l10n.text("tryAgain") : ""
                onAction: voicemail.reload()
            }
            PbxQuietFilter {
                x: 16
                width: parent.width - 32
                visible: voicemail.chips.length > 0
                options: voicemail.chips
                selected: voicemail.selectedMailbox
                onChanged: value => voicemail.selectMailbox(value)
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: screen.contentBanner.body !== undefined
                warning: screen.contentBanner.warning === true
                title: screen.contentBanner.title || ""
                body: screen.contentBanner.body || ""
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: voicemail.offlineBanner.length > 0
                icon: "wifi-off"
                body: voicemail.offlineBanner
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: voicemail.shows === "list" && screen.failureBlock.title !== undefined
                         && voicemail.offlineBanner.length === 0
                warning: true
                title: screen.failureBlock.title || ""
                body: screen.failureBlock.body || ""

                PbxButton {
                    visible: screen.failureBlock.retry === true
                    kind: "outlined"
                    small: true
                    text: Texts.l10n.text("tryAgain")
                    onClicked: voicemail.reload()
                }
            }
            // qmllint disable unqualified
            Repeater {
                model: voicemail.notices

                PbxInfoBanner {
                    required property string modelData

                    x: 16
                    width: list.width - 32
                    warning: true
                    body: modelData
                }
            }
            // qmllint enable unqualified
            PbxEmptyState {
                x: (parent.width - width) / 2
                width: Math.min(320, parent.width - 32)
                visible: voicemail.content === "noMailbox" || voicemail.content === "empty"
                icon: "voicemail"
                title: voicemail.emptyTitle
                body: voicemail.emptyBody
            }
            PbxGroupHeader {
                x: 16
                width: parent.width - 32
                visible: voicemail.content === "messages"
                title: voicemail.headerTitle

                PbxText {
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: voicemail.headerCount
                }
            }
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            Repeater {
                model: voicemail.content === "messages" ? voicemail.rows : []

                Column {
                    id: message

                    required property var modelData
                    required property int index

                    width: list.width

                    Rectangle {
                        id: row

                        width: parent.width
                        height: 68
                        color: message.modelData.open ? PbxTheme.colors.primarySoft
                                                      : (tap.pressed ? PbxTheme.colors.muted : "transparent")
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: message.modelData.label
                        Accessible.onPressAction: voicemail.opened = message.modelData.open ? "" : message.modelData.id
                        Keys.onPressed: function(event) {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                event.accepted = true
                                voicemail.opened = message.modelData.open ? "" : message.modelData.id
                            }
                        }

                        TapHandler {
                            id: tap

                            onTapped: voicemail.opened = message.modelData.open ? "" : message.modelData.id
                        }
                        PbxFocusRing { shown: row.activeFocus; radius: 0 }
                        PbxRowDivider {
                            width: parent.width - 72
                            anchors.right: parent.right
                            visible: message.index > 0
                        }
                        PbxAvatar {
                            id: avatar

                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            size: 40
                            tone: "muted"
                            name: message.modelData.avatarName
                            icon: message.modelData.avatarName.length > 0 ? "" : "voicemail"
                            Accessible.ignored: true
                        }
                        Column {
                            anchors.left: avatar.right
                            anchors.leftMargin: 12
                            anchors.right: dot.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2

                            Row {
                                width: parent.width
                                spacing: 8

                                PbxText {
                                    width: parent.width - when.implicitWidth - 8
                                    textStyle: PbxTheme.type.titleSmall
                                    font.weight: message.modelData.unheard ? Font.Bold : Font.Normal
                                    elide: Text.ElideRight
                                    text: message.modelData.caller
                                    Accessible.ignored: true
                                }
                                PbxText {
                                    id: when

                                    textStyle: PbxTheme.type.bodySmall
                                    color: PbxTheme.colors.textMuted
                                    text: message.modelData.when
                                    Accessible.ignored: true
                                }
                            }
                            PbxText {
                                width: parent.width
                                textStyle: PbxTheme.type.bodySmall
                                color: PbxTheme.colors.textMuted
                                elide: Text.ElideRight
                                text: message.modelData.second
                                Accessible.ignored: true
                            }
                        }
                        Rectangle {
                            id: dot

                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: PbxTheme.colors.primary
                            opacity: message.modelData.unheard ? 1 : 0
                        }
                    }
                    VoicemailPlayerPanel {
                        width: parent.width
                        visible: message.modelData.open
                        panel: voicemail.panel
                        onToggle: voicemail.toggle()
                        onSeek: ms => voicemail.seek(ms)
                        onToggleRate: voicemail.toggleRate()
                        onCallBack: voicemail.callBack()
                        onWrite: voicemail.write()
                        onMarkUnheard: voicemail.markUnheard()
                        onRemove: voicemail.remove()
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
