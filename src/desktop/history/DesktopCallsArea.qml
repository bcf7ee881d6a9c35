import QtQuick
import Velloquin

// The calls area of the wide workspace: the "Calls" column with the sub-navigation (History, Missed,
// Voicemail, Queues, Conferences, with their counts) and, beside an open call, the recent calls; the
// rest shows the chosen view. The area's state (the open call with the calls handed over, missed only)
// lives while the calls section is shown and survives moving between its views. The Missed count is
// observed only in the history view, so elsewhere the history stops polling.
Item {
    id: area

    property string location

    readonly property var parsed: DesktopWorkspace.parse(area.location)
    readonly property string view: area.parsed.callsView
    readonly property bool historyTable: area.view === "history" && !calls.hasSelection

    objectName: "desktopCallsArea"

    DesktopCallsAreaModel {
        id: calls

        view: area.view
    }

    DesktopListColumn {
        id: column

        width: 320
        height: parent.height
        title: Texts.l10n.text("tabCalls")
        dialBox: area.historyTable
        initialKeypad: area.historyTable
        list: subNavigation
    }

    Item {
        id: content

        objectName: "callsContent"
        x: column.width
        width: parent.width - column.width
        height: parent.height

        Loader {
            anchors.fill: parent
            sourceComponent: {
                switch (area.view) {
                case "history": return calls.hasSelection ? callDetail : historyView
                case "dialer": return keypad
                case "conferences": return conferencesView
                case "voicemail": return voicemailView
                case "queues": return queuesView
                }
                return phoneScreen
            }
        }
    }

    // The views read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: subNavigation

        Flickable {
            contentHeight: navColumn.height + 16
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: navColumn

                x: 8
                y: 8
                width: parent.width - 16
                spacing: 2

                CallsSummaryLoader {}
                DesktopCallsNavItem {
                    objectName: "callsNavHistory"
                    width: parent.width
                    iconName: "history"
                    label: Texts.l10n.text("segmentHistory")
                    selected: area.view === "history" && !calls.missedOnly
                    onClicked: {
                        calls.missedOnly = false
                        DesktopWorkspace.go("/history")
                    }
                }
                DesktopCallsNavItem {
                    objectName: "callsNavMissed"
                    width: parent.width
                    iconName: "phone-incoming"
                    label: Texts.l10n.text("historyMissed")
                    selected: area.view === "history" && calls.missedOnly
                    count: calls.missedCount
                    countText: calls.countText("missed", calls.missedCount)
                    tone: "danger"
                    onClicked: {
                        calls.missedOnly = true
                        DesktopWorkspace.go("/history")
                    }
                }
                DesktopCallsNavItem {
                    objectName: "callsNavVoicemail"
                    width: parent.width
                    iconName: "voicemail"
                    label: Texts.l10n.text("desktopCallsVoicemail")
                    selected: area.view === "voicemail"
                    count: calls.voicemailUnread
                    countText: calls.countText("voicemail", calls.voicemailUnread)
                    tone: "primary"
                    onClicked: DesktopWorkspace.go("/voicemail")
                }
                DesktopCallsNavItem {
                    objectName: "callsNavQueues"
                    visible: calls.hasQueues || area.view === "queues"
                    width: parent.width
                    iconName: "list-ordered"
                    label: Texts.l10n.text("segmentQueues")
                    selected: area.view === "queues"
                    count: calls.waitingCallers
                    countText: calls.countText("queues", calls.waitingCallers)
                    tone: "quiet"
                    onClicked: DesktopWorkspace.go("/queues")
                }
                DesktopCallsNavItem {
                    objectName: "callsNavConferences"
                    width: parent.width
                    iconName: "users"
                    label: Texts.l10n.text("segmentConferences")
                    selected: area.view === "conferences"
                    onClicked: DesktopWorkspace.go("/conferences")
                }
                Item {
                    visible: recent.count > 0
                    width: parent.width
                    height: 12
                }
                Repeater {
                    id: recent

                    model: calls.recentRows

                    DesktopRecentCallRow {
                        required property var modelData

                        width: navColumn.width
                        entry: modelData
                        onOpened: calls.openRecent(modelData.index)
                    }
                }
            }
        }
    }
    Component {
        id: historyView

        DesktopHistoryView {
            missedOnly: calls.missedOnly
            selectedId: calls.selectedId
            onMissedOnlyChosen: value => calls.missedOnly = value
            onOpen: args => calls.show(args)
        }
    }
    Component {
        id: callDetail

        DesktopCallDetailPage {
            objectName: "callsDetailPane"
            extra: calls.detailExtra
            onBackRequested: calls.back()
        }
    }
    Component {
        id: conferencesView

        DesktopConferencesView { }
    }
    Component {
        id: voicemailView

        DesktopVoicemailView { }
    }
    Component {
        id: queuesView

        DesktopQueuesView { }
    }
    Component {
        id: keypad

        Rectangle {
            color: PbxTheme.colors.background

            DesktopPaneTitle {
                id: keypadTitle

                width: parent.width
                title: Texts.l10n.text("segmentKeypad")
            }
            DesktopKeyedPane {
                isRoot: true
                anchors.horizontalCenter: parent.horizontalCenter
                y: keypadTitle.height
                width: Math.min(400, parent.width)
                height: parent.height - y
                source: DesktopWorkspace.screenUrl("DialerScreen")
                key: "dialer"
            }
        }
    }
    Component {
        id: phoneScreen

        DesktopKeyedPane {
            isRoot: true
            source: DesktopWorkspace.screenUrl(area.parsed.callsScreen)
            key: area.parsed.callsScreen
        }
    }
    // qmllint enable unqualified
}
