import QtQuick
import Velloquin

// The contacts page: a search field, the segments (Team, Clients, and on phones Phone) and the chosen
// list. Colleagues show their live presence with a call button and, while chat is usable, a write
// button; clients are grouped by the first letter of their name. A failed list shows why with a retry
// button and comes back by itself; a list once shown stays while it is read again. On phones the Phone
// segment lists the contacts stored on the phone.
Rectangle {
    id: screen

    readonly property real columnWidth: Math.min(width, 720)

    color: PbxTheme.colors.background

    ContactsScreenModel {
        id: contacts

        onOpenConversation: path => AppRouter.go(path)
        onMessage: text => PbxDialogs.showPbxSnack(screen, text)
    }

    Column {
        id: top

        x: (screen.width - screen.columnWidth) / 2
        width: screen.columnWidth
        topPadding: 12
        spacing: 12

        PbxSearchField {
            x: 16
            width: parent.width - 32
            hint: Texts.l10n.text("contactsSearchHint")
            onChanged: text => contacts.search(text)
        }
        PbxSegmented {
            x: 16
            width: parent.width - 32
            options: contacts.segments
            selected: contacts.segment
            onChanged: value => { contacts.segment = value }
        }
    }

    Flickable {
        id: body

        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: (phoneContacts.active ? phoneContacts.implicitHeight : list.implicitHeight) + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: list

            readonly property var section: contacts.segment === 1 ? contacts.clients : contacts.team

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
            visible: contacts.segment !== 2

            SkeletonRows {
                width: parent.width
                visible: list.section.shows === "loading"
                rows: 6
                shrinkWrap: true
            }
            Column {
                x: 16
                width: parent.width - 32
                visible: list.section.shows === "failed"
                spacing: 12

                Notice {
                    width: parent.width
                    isError: true
                    message: list.section.failure || ""
                }
                PbxButton {
                    kind: "outlined"
                    small: true
                    iconName: "refresh-cw"
                    text: Texts.l10n.text("tryAgain")
                    onClicked: contacts.segment === 1 ? contacts.retryClients() : contacts.retryTeam()
                }
            }
            PbxText {
                x: 16
                width: parent.width - 32
                visible: contacts.segment === 1 && list.section.shows === "rows"
                bottomPadding: 8
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                wrapMode: Text.Wrap
                text: list.section.caption || ""
            }
            PbxGroupHeader {
                x: 16
                width: parent.width - 32
                visible: (list.section.header || "").length > 0
                title: list.section.header || ""
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: (list.section.banner || "").length > 0
                body: list.section.banner || ""
            }
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            Repeater {
                model: list.section.shows === "rows" ? list.section.rows : []

                delegate: ContactRow {
                    id: contactRow

                    required property var modelData
                    required property int index

                    width: list.width
                    entry: contactRow.modelData
                    divided: contactRow.index > 0 && !contactRow.modelData.group
                             && !(list.section.rows[contactRow.index - 1].group)
                    canDial: contacts.canDial
                    onCall: contacts.call(contactRow.modelData.number, contactRow.modelData.name)
                    onWrite: contacts.write(contactRow.modelData.personId)
                }
            }
            // qmllint enable unqualified
        }
        // The phone's own contacts, made only while their segment is shown (never on the desktop).
        Loader {
            id: phoneContacts

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
            active: contacts.segment === 2

            // The component reads this file's ids, which Qt 6.4's qmllint cannot see across its edge.
            // qmllint disable unqualified
            sourceComponent: PhoneContactsView {
                width: phoneContacts.width
                query: contacts.query
            }
            // qmllint enable unqualified
        }
    }
}
