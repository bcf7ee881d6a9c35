import QtQuick
import Velloquin

// The messages that mention the user, from every conversation (muted ones too), newest first. An unread
// mention has a dot and a bold title; a tap marks it read and opens the message at its place. "Mark all
// read" waits for the PBX and is off while nothing is unread or the PBX is out of reach. Placeholder rows
// on the first load, the failure with a retry, or the empty state; the list can be pulled to refresh.
Item {
    id: view

    property bool desktop: false

    MentionsModel {
        id: mentions

        objectName: "mentionsModel"
        onNavigate: location => AppRouter.go(location)
        onMessage: text => PbxDialogs.showPbxSnack(view, text)
    }

    SkeletonRows {
        anchors.fill: parent
        visible: mentions.content === "skeleton"
        rows: 8
    }
    FailureView {
        anchors.fill: parent
        visible: mentions.content === "failed"
        message: Texts.l10n.text("chatMentionsFailed")
        retry: function() { mentions.load() }
    }
    Flickable {
        id: emptyPull

        anchors.fill: parent
        visible: mentions.content === "empty"
        contentHeight: height + 1
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) mentions.load()

        EmptyStateView {
            width: emptyPull.width
            height: emptyPull.height
            icon: "at-sign"
            title: Texts.l10n.text("chatMentionsEmptyTitle")
            body: Texts.l10n.text("chatMentionsEmptyBody")
        }
    }
    ListView {
        id: list

        objectName: "mentionsList"
        anchors.fill: parent
        visible: mentions.content === "rows"
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY - originY < -64) mentions.load()
        model: mentions.rows
        // The header, delegate and footer read this file's ids, which Qt 6.4's qmllint cannot see across a
        // component's edge.
        // qmllint disable unqualified
        header: Column {
            width: list.width
            topPadding: 4
            spacing: 4

            PbxInfoBanner {
                objectName: "mentionsOffline"
                x: 12
                width: parent.width - 24
                visible: mentions.offline
                icon: "wifi-off"
                title: Texts.l10n.text("chatMentionsOffline")
            }
            Item {
                width: parent.width
                height: 44

                PbxText {
                    x: view.desktop ? 12 : 16
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: PbxTheme.type.titleSmall
                    text: Texts.l10n.text("chatMentionsHeader")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PbxButton {
                    objectName: "markAllRead"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    kind: "text"
                    small: true
                    enabled: mentions.canMarkAllRead
                    text: Texts.l10n.text("chatMentionsMarkAll")
                    onClicked: mentions.markAllRead()
                }
            }
        }
        delegate: Rectangle {
            id: row

            required property var modelData
            required property int index

            objectName: "mentionRow"
            x: view.desktop ? 12 : 0
            width: list.width - 2 * x
            implicitHeight: Math.max(68, body.implicitHeight + 20)
            radius: view.desktop ? 10 : 0
            color: area.containsMouse ? PbxTheme.colors.muted : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: modelData.accessibleName
            Accessible.onPressAction: mentions.open(index)

            MouseArea {
                id: area

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: mentions.open(row.index)
            }
            ActorAvatar {
                id: avatar

                x: view.desktop ? 12 : 16
                y: 12
                size: 40
                displayName: row.modelData.name
                group: row.modelData.group
            }
            Column {
                id: body

                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: view.desktop ? 12 : 16
                y: 10
                spacing: 2

                Item {
                    width: parent.width
                    height: Math.max(title.implicitHeight, time.implicitHeight)

                    Rectangle {
                        id: dot

                        anchors.verticalCenter: parent.verticalCenter
                        width: row.modelData.unread ? 8 : 0
                        height: 8
                        radius: 4
                        visible: row.modelData.unread
                        color: PbxTheme.colors.primary
                    }
                    PbxText {
                        id: title

                        anchors.left: dot.right
                        anchors.leftMargin: row.modelData.unread ? 6 : 0
                        anchors.right: time.left
                        anchors.rightMargin: 8
                        textStyle: PbxTheme.type.labelLarge
                        font.weight: row.modelData.unread ? 700 : 500
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: row.modelData.title
                    }
                    PbxText {
                        id: time

                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.labelSmall
                        color: PbxTheme.colors.textMuted
                        text: row.modelData.time
                    }
                }
                MentionedText {
                    id: mentionText

                    width: parent.width
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.bodySmall
                    baseColor: PbxTheme.colors.textMuted
                    myActorId: mentions.myActorId
                    pieces: row.modelData.pieces
                    text: "<span style=\"font-weight:600;color:" + PbxTheme.colors.text + ";\">"
                          + mentionText.escaped(row.modelData.author + ": ") + "</span>" + mentionText.html()
                }
                PbxText {
                    width: parent.width
                    visible: row.modelData.muted
                    textStyle: PbxTheme.type.labelSmall
                    color: PbxTheme.colors.textMuted
                    elide: Text.ElideRight
                    text: Texts.l10n.text("chatMentionsMutedNote")
                }
            }
        }
        footer: PbxText {
            x: view.desktop ? 12 : 16
            width: list.width - 2 * x
            topPadding: 12
            bottomPadding: 16
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.labelSmall
            color: PbxTheme.colors.textMuted
            text: Texts.l10n.text("chatMentionsFootnote")
        }
        // qmllint enable unqualified
    }
}
