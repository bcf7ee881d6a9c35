import QtQuick
import Velloquin

// The chosen hit in the wide layout of the chat search: its conversation's name with "Open in
// conversation", then the messages around it, oldest first, each a bordered card with its author; the
// hit's own card is shaded.
Item {
    id: context

    property string title
    // "loading", "failed" or "rows".
    property string status
    property var rows: []

    signal open()

    Item {
        id: top

        width: parent.width
        height: 64

        PbxText {
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: openButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.titleSmall
            elide: Text.ElideRight
            text: context.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PbxButton {
            id: openButton

            objectName: "openInConversation"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            small: true
            text: Texts.l10n.text("chatSearchOpen")
            onClicked: context.open()
        }
    }
    PbxSpinner {
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + 24
        visible: context.status === "loading"
    }
    PbxText {
        x: 24
        y: top.height + 16
        width: parent.width - 48
        visible: context.status === "failed"
        wrapMode: Text.Wrap
        textStyle: PbxTheme.type.bodyMedium
        color: PbxTheme.colors.textMuted
        text: Texts.l10n.text("chatSearchFailed")
    }
    ListView {
        objectName: "contextList"
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: context.status === "rows"
        clip: true
        spacing: 8
        model: context.rows
        // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
        // qmllint disable unqualified
        delegate: Rectangle {
            id: card

            required property var modelData

            objectName: modelData.hit ? "hitCard" : "contextCard"
            x: 24
            width: ListView.view.width - 48
            implicitHeight: cardText.implicitHeight + 20
            radius: 10
            border.width: 1
            border.color: PbxTheme.colors.outline
            color: modelData.hit ? PbxTheme.colors.warningSoft : PbxTheme.colors.surface

            Column {
                id: cardText

                x: 12
                y: 10
                width: parent.width - 24
                spacing: 2

                PbxText {
                    width: parent.width
                    textStyle: PbxTheme.type.labelSmall
                    font.weight: 700
                    elide: Text.ElideRight
                    text: card.modelData.author
                }
                PbxText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    font.italic: card.modelData.deleted
                    color: card.modelData.deleted ? PbxTheme.colors.textMuted : PbxTheme.colors.text
                    text: card.modelData.text
                }
            }
        }
        // qmllint enable unqualified
    }
}
