import QtQuick
import Velloquin

// The navigation rail at the left of the wide workspace: Conversations (with chat on, its badge the
// unread messages and calls), Calls, Contacts, Files (with files on), then at the bottom the pending
// update, Settings and the signed-in person with their availability. Each entry goes to its area's
// location; nothing is selected while the call page is shown.
Rectangle {
    id: rail

    // "chat", "calls", "contacts", "files", "settings" or "call".
    property string section

    readonly property int unread: DesktopWorkspace.unreadMessages + DesktopWorkspace.unreadCalls

    objectName: "desktopRail"
    width: 84
    color: PbxTheme.colors.surface
    Accessible.role: Accessible.Grouping
    Accessible.name: Texts.l10n.text("desktopMainNavigation")

    // Not a stop of its own: Tab goes through the rail's entries as through the rest of the window.
    Item {
        anchors.fill: parent

        DesktopDragArea {
            id: drag

            width: parent.width
            height: PbxTheme.isMacDesktop ? 50 : 10
        }

        Column {
            id: top

            anchors.top: drag.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            DesktopRailItem {
                objectName: "railChat"
                visible: DesktopWorkspace.chatEnabled
                iconName: "message-circle"
                label: Texts.l10n.text("desktopSearchConversations")
                selected: rail.section === "chat"
                count: rail.unread
                countText: rail.unread > 0
                           ? Texts.l10n.chatUnreadLabel(DesktopWorkspace.unreadMessages, DesktopWorkspace.unreadCalls) : ""
                onClicked: DesktopWorkspace.go("/chat")
            }
            DesktopRailItem {
                objectName: "railCalls"
                iconName: "phone"
                label: Texts.l10n.text("tabCalls")
                selected: rail.section === "calls"
                onClicked: DesktopWorkspace.go("/history")
            }
            DesktopRailItem {
                objectName: "railContacts"
                iconName: "users"
                label: Texts.l10n.text("tabContacts")
                selected: rail.section === "contacts"
                onClicked: DesktopWorkspace.go("/contacts")
            }
            DesktopRailItem {
                objectName: "railFiles"
                visible: DesktopWorkspace.filesEnabled
                iconName: "folder"
                label: Texts.l10n.text("tabFiles")
                selected: rail.section === "files"
                onClicked: DesktopWorkspace.go("/files")
            }
        }

        Column {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            DesktopUpdateRailItem {}
            DesktopRailItem {
                objectName: "railSettings"
                iconName: "settings"
                iconOnly: true
                label: Texts.l10n.text("shortcutSettings")
                selected: rail.section === "settings"
                onClicked: DesktopWorkspace.go("/account")
            }
            DesktopRailPerson {}
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: PbxTheme.colors.divider
    }
}
