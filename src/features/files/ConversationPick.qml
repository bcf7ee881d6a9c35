import QtQuick
import Velloquin

// The conversation picker: the chat's conversations in its order, kept current while open; a tap
// closes the panel with {id, name}.
Item {
    id: pick

    property var panel: null

    objectName: "conversationPick"
    implicitWidth: 480
    implicitHeight: Math.round((pick.Window.window ? pick.Window.window.height : 640) * 0.7)

    ConversationPickModel {
        id: conversations
    }

    PbxSheetGrabber {
        id: grabber

        anchors.horizontalCenter: parent.horizontalCenter
    }
    PbxText {
        id: heading

        anchors.top: grabber.bottom
        x: 20
        width: parent.width - 40
        topPadding: 12
        bottomPadding: 8
        textStyle: PbxTheme.type.titleMedium
        elide: Text.ElideRight
        text: Texts.l10n.text("filesSendInConversation")
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PbxText {
        anchors.top: heading.bottom
        x: 20
        width: parent.width - 40
        visible: conversations.rows.length === 0
        color: PbxTheme.colors.textMuted
        text: Texts.l10n.text("filesNoConversations")
    }
    // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    ListView {
        anchors.top: heading.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: conversations.rows

        delegate: PbxListRow {
            id: row

            required property var modelData

            width: ListView.view.width
            tappable: true
            title: row.modelData.name
            meta: row.modelData.numberLabel
            leading: Component {
                PbxAvatar {
                    size: 40
                    name: row.modelData.name
                    icon: row.modelData.group ? "users" : ""
                }
            }
            onTapped: {
                if (pick.panel)
                    pick.panel.finish({ id: row.modelData.id, name: row.modelData.name })
            }
        }
    }
    // qmllint enable unqualified
}
