import QtQuick
import Velloquin

// The voicemail page of the calls area: a header bar with the mailbox segments (two mailboxes or more)
// and refresh, the banners, then the messages beside the selected message's pane, with the key hints
// under the list. The page's content is one focus scope: Space plays, U marks not heard, Delete or
// Backspace deletes with Undo, the arrows skip 10 seconds; each key acts on the state of that moment.
Rectangle {
    id: view

    readonly property var failureBlock: screen.failureBlock
    readonly property var contentBanner: screen.contentBanner
    readonly property VoicemailScreenModel screen: voicemail.screen
    // The selected message's pane ({} when none).
    readonly property var current: voicemail.pane

    objectName: "desktopVoicemailView"
    color: PbxTheme.colors.background

    DesktopVoicemailViewModel {
        id: voicemail

        onMessage: text => PbxDialogs.showPbxSnack(view, text)
        onDeleted: (text, id) => PbxDialogs.showPbxSnack(view, text, {
            actionLabel: Texts.l10n.text("voicemailUndo"),
            onAction: () => voicemail.undo(id)
        })
    }
    Connections {
        target: view.screen

        function onOpenConversation(path) { AppRouter.go(path) }
    }

    FocusScope {
        id: keyScope

        objectName: "voicemailKeys"
        anchors.fill: parent
        focus: true
        Component.onCompleted: keyScope.forceActiveFocus()
        Keys.onPressed: function(event) {
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return
            event.accepted = voicemail.key(event.key)
        }

        DesktopDragArea {
            id: bar

            width: parent.width
            height: 64

            PbxText {
                id: title

                x: 24
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleSmall
                text: Texts.l10n.text("desktopCallsVoicemail")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxSegmented {
                objectName: "voicemailSegments"
                x: title.x + title.width + 24
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(460, refresh.x - x - 16)
                height: 40
                visible: view.screen.chips.length > 1
                options: view.screen.chips
                selected: view.screen.selectedMailbox
                onChanged: value => {
                    voicemail.selectedId = ""
                    view.screen.selectMailbox(value)
                }
            }
            DesktopIconButton {
                id: refresh

                objectName: "voicemailRefresh"
                x: parent.width - width - 16
                anchors.verticalCenter: parent.verticalCenter
                iconName: "refresh-cw"
                toolTip: Texts.l10n.text("desktopVoicemailRefresh")
                onClicked: view.screen.reload()
            }
            Rectangle {
                y: parent.height - 1
                width: parent.width
                height: 1
                color: PbxTheme.colors.divider
            }
        }
        Column {
            id: banners

            x: 24
            y: bar.height + (height > 0 ? 12 : 0)
            width: parent.width - 48
            spacing: 8

            PbxInfoBanner {
                width: parent.width
                visible: view.contentBanner.body !== undefined
                warning: view.contentBanner.warning === true
                title: view.contentBanner.title || ""
                body: view.contentBanner.body || ""
            }
            PbxInfoBanner {
                objectName: "voicemailOffline"
                width: parent.width
                visible: view.screen.offlineBanner.length > 0
                icon: "wifi-off"
                body: view.screen.offlineBanner
            }
            // qmllint disable unqualified
            Repeater {
                model: view.screen.notices

                PbxInfoBanner {
                    required property string modelData

                    width: banners.width
                    body: modelData
                }
            }
            // qmllint enable unqualified
        }
        Item {
            id: body

            y: banners.y + banners.height + (banners.height > 0 ? 12 : 0)
            width: parent.width
            height: parent.height - y

            SkeletonRows {
                width: parent.width
                visible: view.screen.shows === "loading"
                rows: 5
                shrinkWrap: true
            }
            PbxEmptyState {
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                visible: view.screen.shows === "failure"
                icon: view.failureBlock.icon || "voicemail"
                title: view.failureBlock.title || ""
                body: view.failureBlock.body || ""
                actionLabel: view.failureBlock.retry ? Texts.l10n.text("tryAgain") : ""
                onAction: view.screen.reload()
            }
            PbxEmptyState {
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                visible: view.screen.content === "noMailbox" || view.screen.content === "empty"
                icon: "voicemail"
                title: view.screen.emptyTitle
                body: view.screen.emptyBody
            }
            Item {
                objectName: "voicemailSplit"
                anchors.fill: parent
                visible: view.screen.content === "messages"

                Flickable {
                    id: listSide

                    objectName: "voicemailList"
                    width: parent.width - pane.width - 1
                    height: parent.height - hints.height
                    contentWidth: width
                    contentHeight: rows.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Column {
                        id: rows

                        width: parent.width

                        // qmllint disable unqualified
                        Repeater {
                            model: view.screen.content === "messages" ? voicemail.rows : []

                            PbxListRow {
                                id: row

                                required property var modelData

                                objectName: "voicemailRow_" + modelData.id
                                width: rows.width
                                minHeight: 60
                                tappable: true
                                selected: modelData.selected
                                title: modelData.caller
                                meta: modelData.meta
                                subtitle: modelData.second
                                Accessible.name: modelData.label
                                Accessible.selectable: true
                                Accessible.selected: modelData.selected
                                // Focus first: choosing rebuilds the rows, this one among them.
                                onTapped: {
                                    keyScope.forceActiveFocus()
                                    voicemail.selectedId = row.modelData.id
                                }
                                leading: Component {
                                    Item {
                                        width: 52
                                        height: 40

                                        Rectangle {
                                            y: (parent.height - 8) / 2
                                            width: 8
                                            height: 8
                                            radius: 4
                                            visible: row.modelData.unheard
                                            color: PbxTheme.colors.primary
                                        }
                                        PbxAvatar {
                                            x: 12
                                            size: 40
                                            tone: "muted"
                                            name: row.modelData.avatarName
                                            icon: row.modelData.avatarName.length > 0 ? "" : "voicemail"
                                            Accessible.ignored: true
                                        }
                                    }
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
                Flow {
                    id: hints

                    objectName: "voicemailHints"
                    y: parent.height - height
                    width: listSide.width
                    padding: 12
                    spacing: 16

                    // qmllint disable unqualified
                    Repeater {
                        model: [
                            { key: "desktopVoicemailKeySpace", meaning: "desktopVoicemailKeySpaceMeaning" },
                            { key: "desktopVoicemailKeyU", meaning: "desktopVoicemailKeyUMeaning" },
                            { key: "desktopVoicemailKeyDelete", meaning: "desktopVoicemailKeyDeleteMeaning" },
                            { key: "desktopVoicemailKeyArrows", meaning: "desktopVoicemailKeyArrowsMeaning" }
                        ]

                        Row {
                            required property var modelData

                            spacing: 6

                            Rectangle {
                                width: cap.implicitWidth + 12
                                height: cap.implicitHeight + 4
                                radius: 4
                                color: "transparent"
                                border.width: 1
                                border.color: PbxTheme.colors.outline

                                PbxText {
                                    id: cap

                                    anchors.centerIn: parent
                                    font.family: "GeistMono"
                                    font.pixelSize: 12
                                    text: Texts.l10n.text(modelData.key)
                                }
                            }
                            PbxText {
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: PbxTheme.type.bodySmall
                                color: PbxTheme.colors.textMuted
                                text: Texts.l10n.text(modelData.meaning)
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
                Rectangle {
                    y: hints.y
                    width: listSide.width
                    height: 1
                    color: PbxTheme.colors.divider
                }
                Rectangle {
                    x: listSide.width
                    width: 1
                    height: parent.height
                    color: PbxTheme.colors.divider
                }
                Item {
                    id: pane

                    objectName: "voicemailPane"
                    x: parent.width - width
                    width: voicemail.paneWidth(parent.width)
                    height: parent.height

                    PbxText {
                        anchors.centerIn: parent
                        width: parent.width - 48
                        visible: view.current.id === undefined
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("desktopVoicemailChoose")
                    }
                    DesktopVoicemailPane {
                        anchors.fill: parent
                        visible: view.current.id !== undefined
                        pane: view.current
                        offline: voicemail.offline
                        onPlay: voicemail.toggle()
                        onSeekBy: seconds => voicemail.seekBy(seconds)
                        onRate: view.screen.toggleRate()
                        onCallBack: view.screen.callBack()
                        onWrite: view.screen.write()
                        onMarkUnheard: voicemail.markUnheard()
                        onRemove: voicemail.remove()
                    }
                }
            }
        }
    }
}
