import QtQuick
import Velloquin

// The queues page of the calls area: a header bar with the login summary ("Logged in to 1 of 2" and
// "Take a break", or the break with "Back to work"), then the agent's queues, who is waiting and, in
// a column of its own, the day's figures. The page polls the queue work while it is open; every clock
// on it advances each second on the PBX's time. While offline or while a command runs, every command
// control is disabled.
Rectangle {
    id: view

    readonly property QueuesScreenModel screen: queues.screen
    readonly property var page: queues.page
    readonly property var header: view.page.header || ({})
    readonly property var card: view.page.card || ({})
    readonly property bool locked: view.page.locked === true
    readonly property var today: view.screen.today
    readonly property var reasons: view.screen.pauseReasons

    function showBreakReasons() {
        const options = view.reasons.map(r => ({ value: r.id, label: r.label, detail: r.description }))
        if (options.length === 0)
            return
        const sheet = PbxDialogs.showPbxOptions(view, options, options[0].value, Texts.l10n.text("queuesBreakTitle"), {
            subtitle: Texts.l10n.text("queuesBreakText", { number: "" })
        })
        if (sheet)
            sheet.done.connect(value => { if (value !== undefined && value !== null) view.screen.pause(value) })
    }

    objectName: "desktopQueuesView"
    color: PbxTheme.colors.background

    DesktopQueuesViewModel {
        id: queues
    }

    DesktopDragArea {
        id: bar

        width: parent.width
        height: 64

        PbxText {
            x: 24
            width: summary.visible ? summary.x - x - 12 : parent.width - 48
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.titleSmall
            elide: Text.ElideRight
            text: Texts.l10n.text("segmentQueues")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: summary

            objectName: "queuesSummary"
            x: parent.width - width - 24
            anchors.verticalCenter: parent.verticalCenter
            visible: view.header.shown === true
            spacing: 6

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                visible: view.header.onBreak !== true
                width: 8
                height: 8
                radius: 4
                color: view.header.active === true ? PbxTheme.colors.success : PbxTheme.colors.textMuted
            }
            PbxIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: view.header.onBreak === true
                size: 18
                name: "coffee"
                color: PbxTheme.colors.warning
            }
            PbxText {
                objectName: "queuesSummaryText"
                anchors.verticalCenter: parent.verticalCenter
                rightPadding: 6
                textStyle: PbxTheme.type.bodySmall
                text: view.header.text || ""
            }
            PbxButton {
                objectName: "queuesTakeBreak"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.header.onBreak !== true
                small: true
                kind: "outlined"
                text: Texts.l10n.text("queuesTakeBreak")
                enabled: view.header.canBreak === true
                onClicked: view.showBreakReasons()
            }
            PbxButton {
                objectName: "queuesBackToWork"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.header.onBreak === true
                small: true
                text: Texts.l10n.text("queuesBackToWork")
                enabled: view.header.canResume === true
                onClicked: view.screen.resume()
            }
        }
        Rectangle {
            y: parent.height - 1
            width: parent.width
            height: 1
            color: PbxTheme.colors.divider
        }
    }

    Item {
        id: body

        y: bar.height
        width: parent.width
        height: parent.height - y

        SkeletonRows {
            width: parent.width
            visible: view.screen.shows === "loading"
            rows: 4
            shrinkWrap: true
        }
        PbxEmptyState {
            objectName: "queuesEmpty"
            anchors.centerIn: parent
            width: Math.min(440, parent.width - 48)
            visible: view.screen.shows === "failed" || view.screen.shows === "noQueues"
            icon: view.screen.shows === "failed" ? "wifi-off" : "list-ordered"
            title: view.screen.emptyTitle
            body: view.screen.emptyBody
            actionLabel: view.screen.shows === "failed" ? Texts.l10n.text("tryAgain") : ""
            onAction: view.screen.load()
        }
        Item {
            anchors.fill: parent
            visible: view.screen.shows === "queues"

            Flickable {
                id: left

                objectName: "queuesMain"
                width: parent.width - side.width
                height: parent.height
                contentWidth: width
                contentHeight: main.implicitHeight + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: main

                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 16

                    PbxInfoBanner {
                        objectName: "queuesOffline"
                        width: parent.width
                        visible: view.screen.offlineBanner.length > 0
                        icon: "wifi-off"
                        body: view.screen.offlineBanner
                    }
                    // qmllint disable unqualified
                    Repeater {
                        model: view.screen.notices

                        PbxInfoBanner {
                            required property var modelData

                            width: main.width
                            warning: modelData.destructive
                            body: modelData.text

                            PbxButton {
                                visible: modelData.retry
                                kind: "outlined"
                                small: true
                                text: Texts.l10n.text("queuesRetry")
                                onClicked: view.screen.retry()
                            }
                        }
                    }
                    // qmllint enable unqualified
                    PbxCard {
                        objectName: "queuesStatusCard"
                        width: parent.width
                        height: cardColumn.implicitHeight + 32
                        visible: view.card.shown === true

                        Column {
                            id: cardColumn

                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 6

                            Row {
                                spacing: 8

                                PbxIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 18
                                    name: view.card.form === "break" ? "coffee" : "pencil"
                                    color: view.card.form === "break" ? PbxTheme.colors.warning : PbxTheme.colors.primary
                                }
                                PbxText {
                                    textStyle: PbxTheme.type.titleSmall
                                    text: view.card.title || ""
                                }
                                PbxText {
                                    objectName: "queuesCardClock"
                                    textStyle: PbxTheme.type.tabular(PbxTheme.type.titleSmall)
                                    color: PbxTheme.colors.textMuted
                                    text: view.card.clock || ""
                                }
                            }
                            PbxText {
                                width: parent.width
                                wrapMode: Text.Wrap
                                textStyle: PbxTheme.type.bodySmall
                                color: PbxTheme.colors.textMuted
                                text: view.card.text || ""
                            }
                            PbxButton {
                                visible: view.card.form === "break"
                                small: true
                                text: Texts.l10n.text("queuesBackToWork")
                                enabled: view.card.canResume === true
                                onClicked: view.screen.resume()
                            }
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 8

                        PbxText {
                            width: Math.max(implicitWidth, main.width - allButtons.width - 8)
                            height: allButtons.height
                            verticalAlignment: Text.AlignVCenter
                            textStyle: PbxTheme.type.titleSmall
                            text: Texts.l10n.text("queuesMyQueues")
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Row {
                            id: allButtons

                            spacing: 8

                            PbxButton {
                                objectName: "queuesLoginAll"
                                small: true
                                kind: "outlined"
                                text: Texts.l10n.text("queuesLogInAll")
                                enabled: !view.locked
                                onClicked: view.screen.loginAll()
                            }
                            PbxButton {
                                objectName: "queuesLogoutAll"
                                small: true
                                kind: "outlined"
                                text: Texts.l10n.text("queuesLogOutAll")
                                enabled: !view.locked
                                onClicked: view.screen.logoutAll()
                            }
                        }
                    }
                    DesktopQueueTable {
                        objectName: "queuesTable"
                        width: parent.width
                        titles: [Texts.l10n.text("desktopQueuesQueue"), Texts.l10n.text("desktopQueuesMyState"),
                                 Texts.l10n.text("desktopQueuesNow"), Texts.l10n.text("desktopQueuesLogin")]
                        ratios: [3, 3, 3, 2]
                        minimums: [0, 0, 0, 64]
                        lines: view.page.rows || []
                        cell: queueCell
                    }
                    PbxText {
                        objectName: "queuesWaitingTitle"
                        width: parent.width
                        textStyle: PbxTheme.type.titleSmall
                        text: view.page.waitingTitle || ""
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    DesktopQueueTable {
                        objectName: "queuesWaitingTable"
                        width: parent.width
                        visible: view.screen.waitingAvailable && (view.page.waiting || []).length > 0
                        titles: [Texts.l10n.text("desktopQueuesCaller"), Texts.l10n.text("desktopQueuesQueue"),
                                 Texts.l10n.text("desktopQueuesPosition"), Texts.l10n.text("desktopQueuesWaiting")]
                        // The caller's name takes what the short position and waiting time leave.
                        ratios: [5, 3, 2, 2]
                        minimums: [0, 0, 64, 56]
                        lines: view.page.waiting || []
                        cell: waitingCell
                    }
                    PbxText {
                        width: parent.width
                        visible: view.screen.waitingAvailable && (view.page.waiting || []).length === 0
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("queuesNobodyWaiting")
                    }
                    PbxInfoBanner {
                        width: parent.width
                        visible: !view.screen.waitingAvailable
                        body: Texts.l10n.text("queuesWaitingUnavailable")
                    }
                    PbxText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("queuesWaitingNote")
                    }
                }
            }
            Rectangle {
                x: side.x - 1
                width: 1
                height: parent.height
                color: PbxTheme.colors.divider
            }
            Flickable {
                id: side

                objectName: "queuesDay"
                x: parent.width - width
                width: queues.sideWidth(parent.width)
                height: parent.height
                contentWidth: width
                contentHeight: day.implicitHeight + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: day

                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 12

                    PbxText {
                        width: parent.width
                        textStyle: PbxTheme.type.titleSmall
                        text: Texts.l10n.text("queuesMyDay")
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    PbxText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("queuesTodayText")
                    }
                    SkeletonRows {
                        width: parent.width
                        visible: view.today.shows === "loading"
                        rows: 3
                        shrinkWrap: true
                    }
                    PbxInfoBanner {
                        width: parent.width
                        visible: view.today.shows === "failed" || view.today.shows === "unavailable"
                        warning: view.today.shows === "failed"
                        body: view.today.shows === "failed" ? Texts.l10n.text("queuesTodayFailed")
                                                                  : Texts.l10n.text("queuesTodayUnavailable")

                        PbxButton {
                            visible: view.today.shows === "failed"
                            kind: "outlined"
                            small: true
                            text: Texts.l10n.text("tryAgain")
                            onClicked: view.screen.loadToday()
                        }
                    }
                    PbxFactsCard {
                        width: parent.width
                        visible: view.today.shows === "facts"
                        facts: view.today.facts || []
                    }
                }
            }
        }
    }

    // The cells read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: queueCell

        Item {
            id: cell

            property var line: ({})
            property int column: 0

            implicitHeight: Math.max(24, content.implicitHeight)

            Row {
                id: content

                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                PbxText {
                    visible: cell.column === 0
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.StyledText
                    // The name and number are the PBX's: escaped before they go into the markup.
                    text: "<b>" + PbxKit.escapeMarkup(cell.line.name || "") + "</b> <font color=\""
                          + PbxTheme.colors.textMuted + "\">" + PbxKit.escapeMarkup(cell.line.number || "") + "</font>"
                    Accessible.name: (cell.line.name || "") + " " + (cell.line.number || "")
                }
                PbxSpinner {
                    visible: cell.column === 1 && cell.line.pending === true
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                }
                PbxText {
                    visible: cell.column === 1
                    width: parent.width - (cell.line.pending === true ? 22 : 0)
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: cell.line.error === true ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
                    text: cell.line.state || ""
                }
                PbxText {
                    objectName: "queueNow_" + (cell.line.id || "")
                    visible: cell.column === 2
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    text: cell.line.now || ""
                }
                PbxIcon {
                    visible: cell.column === 3 && cell.line.fixed === true
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18
                    name: "lock"
                    color: PbxTheme.colors.textMuted
                    Accessible.name: Texts.l10n.text("queuesFixed")

                    PbxToolTip {
                        text: Texts.l10n.text("queuesFixed")
                        visible: fixedHover.hovered
                    }
                    HoverHandler { id: fixedHover }
                }
                PbxSwitch {
                    objectName: "queueSwitch_" + (cell.line.id || "")
                    visible: cell.column === 3 && cell.line.fixed !== true
                    anchors.verticalCenter: parent.verticalCenter
                    checked: cell.line.loggedIn === true
                    enabled: cell.line.switchEnabled === true
                    Accessible.name: cell.line.switchLabel || ""
                    onToggled: view.screen.setQueue(cell.line.id, checked)
                }
            }
        }
    }
    Component {
        id: waitingCell

        PbxText {
            property var line: ({})
            property int column: 0

            elide: Text.ElideRight
            textStyle: PbxTheme.type.bodySmall
            font.weight: column === 0 ? Font.DemiBold : Font.Normal
            text: [line.caller, line.queue, line.position, line.time][column] || ""
        }
    }
    // qmllint enable unqualified
}
