import QtQuick
import Velloquin

// Call queues: the status card (on a break, after a call, or working), the notices, the agent's queues
// with their switches, who waits and for how long, and "My day". Placeholders until the first snapshot;
// why it failed, or that the number is in no queue. Clocks follow the PBX's time.
Rectangle {
    id: screen

    readonly property real columnWidth: Math.min(width, 720)
    readonly property var card: queues.card
    readonly property var reasons: queues.pauseReasons

    color: PbxTheme.colors.background

    QueuesScreenModel {
        id: queues
    }

    function showBreakReasons() {
        const options = screen.reasons.map(r => ({ value: r.id, label: r.label, detail: r.description }))
        if (options.length === 0)
            return
        const sheet = PbxDialogs.showPbxOptions(screen, options, options[0].value, Texts.l10n.text("queuesBreakTitle"), {
            subtitle: Texts.l10n.text("queuesBreakText", { number: "" })
        })
        if (sheet)
            sheet.done.connect(value => { if (value !== undefined && value !== null) queues.pause(value) })
    }

    // The panel's content reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
    // qmllint disable unqualified
    Component {
        id: todayPanel

        Column {
            property var panel

            padding: 20
            spacing: 12

            PbxText {
                width: parent.width - 40
                textStyle: PbxTheme.type.titleMedium
                text: Texts.l10n.text("queuesMyDay")
            }
            PbxText {
                width: parent.width - 40
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("queuesTodayText")
            }
            SkeletonRows {
                width: parent.width - 40
                visible: queues.today.shows === "loading"
                rows: 3
                shrinkWrap: true
            }
            PbxInfoBanner {
                width: parent.width - 40
                visible: queues.today.shows === "failed" || queues.today.shows === "unavailable"
                warning: queues.today.shows === "failed"
                body: queues.today.shows === "failed" ? Texts.l10n.text("queuesTodayFailed")
                                                      : Texts.l10n.text("queuesTodayUnavailable")

                PbxButton {
                    visible: queues.today.shows === "failed"
                    kind: "outlined"
                    small: true
                    text: Texts.l10n.text("tryAgain")
                    onClicked: queues.loadToday()
                }
            }
            PbxFactsCard {
                width: parent.width - 40
                visible: queues.today.shows === "facts"
                facts: queues.today.facts || []
            }
            PbxButton {
                kind: "outlined"
                text: Texts.l10n.text("close")
                onClicked: parent.panel.finish(undefined)
            }
        }
    }
    // qmllint enable unqualified

    SkeletonRows {
        width: parent.width
        visible: queues.shows === "loading"
        rows: 4
        shrinkWrap: true
    }
    EmptyStateView {
        anchors.fill: parent
        visible: queues.shows === "failed" || queues.shows === "noQueues"
        icon: queues.shows === "failed" ? "wifi-off" : "users"
        title: queues.emptyTitle
        body: queues.emptyBody
        actionLabel: queues.shows === "failed" ? Texts.l10n.text("tryAgain") : ""
        action: queues.shows === "failed" ? (() => queues.load()) : null
    }

    Flickable {
        anchors.fill: parent
        visible: queues.shows === "queues"
        clip: true
        contentWidth: width
        contentHeight: list.implicitHeight + 24
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) queues.load()

        Column {
            id: list

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
            topPadding: 12
            spacing: 8

            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: queues.offlineBanner.length > 0
                icon: "wifi-off"
                body: queues.offlineBanner
            }
            PbxCard {
                id: statusCard

                x: 16
                width: parent.width - 32
                implicitHeight: cardColumn.implicitHeight + 32
                color: screen.card.form === "break" ? PbxTheme.colors.primarySoft : PbxTheme.colors.surface
                Accessible.role: Accessible.StaticText
                Accessible.name: [screen.card.title, screen.card.text].filter(t => t && t.length > 0).join(", ")

                // A change of the card is read out at once (the clock's ticks are not).
                PbxLiveRegion {
                    target: statusCard
                    text: statusCard.Accessible.name
                }

                Column {
                    id: cardColumn

                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8

                    Row {
                        width: parent.width
                        spacing: 8

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: screen.card.form === "working"
                            width: 10
                            height: 10
                            radius: 5
                            color: screen.card.active ? PbxTheme.colors.online : PbxTheme.colors.textMuted
                        }
                        PbxText {
                            width: parent.width - 18 - clock.implicitWidth
                            textStyle: PbxTheme.type.titleMedium
                            wrapMode: Text.Wrap
                            text: screen.card.title || ""
                        }
                        PbxText {
                            id: clock

                            textStyle: PbxTheme.type.titleMedium
                            text: screen.card.clock || ""
                        }
                    }
                    PbxText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: screen.card.text || ""
                    }
                    Flow {
                        width: parent.width
                        spacing: 8

                        PbxButton {
                            visible: screen.card.form === "break"
                            text: Texts.l10n.text("queuesBackToWork")
                            enabled: screen.card.blocked === false
                            onClicked: queues.resume()
                        }
                        PbxButton {
                            visible: screen.card.form === "working"
                            kind: "outlined"
                            small: true
                            iconName: "coffee"
                            text: Texts.l10n.text("queuesTakeBreak")
                            enabled: screen.card.canBreak === true
                            onClicked: screen.showBreakReasons()
                        }
                        PbxButton {
                            visible: screen.card.form === "working"
                            kind: "outlined"
                            small: true
                            text: Texts.l10n.text("queuesLogOutAll")
                            enabled: screen.card.canLogOut === true
                            onClicked: queues.logoutAll()
                        }
                    }
                }
            }
            // qmllint disable unqualified
            Repeater {
                model: queues.notices

                PbxInfoBanner {
                    required property var modelData

                    x: 16
                    width: list.width - 32
                    warning: modelData.destructive
                    body: modelData.text

                    PbxButton {
                        visible: parent.modelData.retry
                        kind: "outlined"
                        small: true
                        text: Texts.l10n.text("queuesRetry")
                        onClicked: queues.retry()
                    }
                }
            }
            // qmllint enable unqualified
            PbxGroupHeader {
                x: 16
                width: parent.width - 32
                title: Texts.l10n.text("queuesMyQueues")

                PbxButton {
                    kind: "text"
                    small: true
                    text: Texts.l10n.text("queuesLogInAll")
                    enabled: queues.canLoginAll
                    onClicked: queues.loginAll()
                }
            }
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            Repeater {
                model: queues.rows

                Item {
                    id: queueRow

                    required property var modelData
                    required property int index
                    readonly property color tone: modelData.tone === "error" ? PbxTheme.colors.danger
                                                 : (modelData.tone === "active" ? PbxTheme.colors.online : PbxTheme.colors.textMuted)

                    width: list.width
                    height: 72

                    PbxRowDivider {
                        width: parent.width - 72
                        anchors.right: parent.right
                        visible: queueRow.index > 0
                    }
                    PbxAvatar {
                        id: queueAvatar

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        size: 40
                        square: true
                        tone: "muted"
                        name: queueRow.modelData.number
                    }
                    Column {
                        anchors.left: queueAvatar.right
                        anchors.leftMargin: 12
                        anchors.right: trailingBox.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter

                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.titleSmall
                            elide: Text.ElideRight
                            text: queueRow.modelData.name
                        }
                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.bodySmall
                            color: queueRow.tone
                            elide: Text.ElideRight
                            text: queueRow.modelData.state
                        }
                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.bodySmall
                            color: queueRow.tone
                            elide: Text.ElideRight
                            text: queueRow.modelData.waitingLine
                        }
                    }
                    Item {
                        id: trailingBox

                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 52
                        height: 32

                        PbxSpinner {
                            anchors.centerIn: parent
                            visible: queueRow.modelData.pending
                            Accessible.role: Accessible.Indicator
                            Accessible.name: Texts.l10n.text("queuesPending")
                        }
                        PbxIcon {
                            anchors.centerIn: parent
                            visible: !queueRow.modelData.pending && queueRow.modelData.fixed
                            size: 20
                            name: "lock"
                            color: PbxTheme.colors.textMuted
                        }
                        PbxSwitch {
                            anchors.centerIn: parent
                            visible: !queueRow.modelData.pending && !queueRow.modelData.fixed
                            checked: queueRow.modelData.loggedIn
                            enabled: queueRow.modelData.switchEnabled
                            Accessible.name: queueRow.modelData.switchLabel
                            onToggled: queues.setQueue(queueRow.modelData.id, checked)
                        }
                    }
                }
            }
            PbxGroupHeader {
                x: 16
                width: parent.width - 32
                title: Texts.l10n.text("queuesWaitingNow")

                PbxText {
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: queues.waitingCount
                }
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: !queues.waitingAvailable
                body: Texts.l10n.text("queuesWaitingUnavailable")
            }
            PbxText {
                x: 16
                width: parent.width - 32
                visible: queues.waitingAvailable && queues.waitingCount === 0
                textStyle: PbxTheme.type.bodyMedium
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("queuesNobodyWaiting")
            }
            Repeater {
                model: queues.waitingAvailable ? queues.waiting : []

                Item {
                    id: caller

                    required property var modelData

                    width: list.width
                    height: 56

                    Column {
                        x: 16
                        width: parent.width - 32 - time.implicitWidth - 8
                        anchors.verticalCenter: parent.verticalCenter

                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.titleSmall
                            elide: Text.ElideRight
                            text: caller.modelData.title
                        }
                        PbxText {
                            width: parent.width
                            textStyle: PbxTheme.type.bodySmall
                            color: PbxTheme.colors.textMuted
                            elide: Text.ElideRight
                            text: caller.modelData.subtitle
                        }
                    }
                    PbxText {
                        id: time

                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.bodyMedium
                        font.weight: caller.modelData.long ? Font.Bold : Font.Normal
                        color: caller.modelData.long ? PbxTheme.colors.warning : PbxTheme.colors.textMuted
                        text: caller.modelData.time
                        Accessible.role: Accessible.StaticText
                        Accessible.name: caller.modelData.long ? Texts.l10n.text("queuesWaitingLong") + ", " + caller.modelData.time
                                                               : caller.modelData.time
                    }
                }
            }
            // qmllint enable unqualified
            PbxText {
                x: 16
                width: parent.width - 32
                visible: queues.waitingAvailable && queues.waitingCount > 0
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text("queuesWaitingNote")
            }
            PbxListRow {
                width: parent.width
                tappable: true
                title: Texts.l10n.text("queuesMyDay")
                subtitle: Texts.l10n.text("queuesMyDayBody")
                onTapped: {
                    queues.loadToday()
                    PbxDialogs.showPbxPanel(screen, todayPanel, Qt.size(440, 520))
                }
                leading: Component {
                    PbxIconTile {
                        icon: "bar-chart-3"
                    }
                }
            }
        }
    }
}
