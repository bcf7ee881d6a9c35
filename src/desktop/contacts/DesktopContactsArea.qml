import QtQuick
import Velloquin

// The contacts area of the wide workspace: a list column 320 wide (the filter box, the Team and Clients
// tabs, the count line, the filtered list and the dock at its foot) beside the detail pane of the
// selected colleague or client. The tab, the filter and the selection last as long as the area.
Item {
    id: area

    objectName: "desktopContactsArea"

    DesktopContactsModel {
        id: contacts

        objectName: "desktopContactsModel"
        onOpenConversation: path => AppRouter.go(path)
        onMessage: text => PbxDialogs.showPbxSnack(area, text)
    }

    DesktopListColumn {
        id: column

        width: 320
        height: parent.height
        title: Texts.l10n.text("tabContacts")
        list: contactList
    }

    // The list reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: contactList

        Item {
            PbxSearchField {
                id: filterBox

                objectName: "contactsFilter"
                x: 12
                width: parent.width - 24
                hint: Texts.l10n.text("desktopContactsHint")
                onChanged: text => { contacts.filter = text }
            }
            PbxSegmented {
                id: tabs

                objectName: "contactsTabs"
                x: 12
                y: filterBox.height + 10
                width: parent.width - 24
                options: [{ value: 0, label: Texts.l10n.text("contactsSegmentTeam") },
                          { value: 1, label: Texts.l10n.text("contactsSegmentClients") }]
                selected: contacts.tab
                onChanged: value => { contacts.tab = value }
            }
            Item {
                id: listBody

                readonly property var shown: contacts.list

                y: tabs.y + tabs.height + 8
                width: parent.width
                height: parent.height - y

                SkeletonRows {
                    anchors.fill: parent
                    visible: listBody.shown.shows === "loading"
                    rows: 6
                }
                FailureView {
                    objectName: "contactsFailure"
                    anchors.fill: parent
                    visible: listBody.shown.shows === "failed"
                    message: listBody.shown.failure || ""
                    retry: () => contacts.retry()
                }
                PbxKeyList {
                    id: rows

                    objectName: "contactsRows"
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    visible: listBody.shown.shows === "rows"
                    clip: true
                    spacing: 2
                    boundsBehavior: Flickable.StopAtBounds
                    model: listBody.shown.shows === "rows" ? listBody.shown.rows : []
                    header: Item {
                        width: rows.width
                        height: contacts.tab === 0 ? countLine.implicitHeight + 8 : 10

                        PbxText {
                            id: countLine

                            objectName: "contactsCount"
                            x: 4
                            y: 4
                            visible: contacts.tab === 0
                            textStyle: PbxTheme.type.labelMedium
                            color: PbxTheme.colors.textMuted
                            text: listBody.shown.count || ""
                        }
                    }
                    footer: Item {
                        width: rows.width
                        height: banner.visible ? banner.implicitHeight + 2 : 0

                        PbxInfoBanner {
                            id: banner

                            objectName: "contactsBanner"
                            y: 2
                            width: parent.width
                            visible: (listBody.shown.banner || "").length > 0
                            icon: listBody.shown.bannerIcon || "info"
                            body: listBody.shown.banner || ""
                        }
                    }
                    delegate: DesktopContactRow {
                        required property var modelData
                        required property int index

                        objectName: "contactRow" + index
                        width: rows.width
                        entry: modelData
                        cornerRadius: contacts.rowRadius
                        onChosen: key => contacts.select(key)
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    DesktopContactDetail {
        x: column.width
        width: parent.width - column.width
        height: parent.height
        detail: contacts.detail
        onCallPressed: contacts.call()
        onMessagePressed: contacts.writeMessage()
        onCopyPressed: contacts.copyNumber()
    }
}
