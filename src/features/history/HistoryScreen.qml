import QtQuick
import Velloquin

// The call history: All / Missed chips, the failure notice and the unavailable banner, then the calls
// by day (placeholders while the first page loads, an empty state when there is nothing), and "Show
// more" while the PBX holds more. A row calls back from its button and opens the call's details.
Rectangle {
    id: screen

    readonly property real columnWidth: Math.min(width, 720)

    color: PbxTheme.colors.background

    HistoryScreenModel {
        id: history
    }

    Flickable {
        id: body

        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: list.implicitHeight + 24
        boundsBehavior: Flickable.DragOverBounds
        // Pulling the list down reads it again.
        onDragEnded: if (contentY < -64) history.refresh()

        Column {
            id: list

            x: (screen.width - screen.columnWidth) / 2
            width: screen.columnWidth
            topPadding: 12
            spacing: 8

            PbxQuietFilter {
                x: 16
                width: parent.width - 32
                visible: history.chips
                options: [
                    { value: false, label: Texts.l10n.text("historyFilterAll") },
                    { value: true, label: Texts.l10n.text("historyMissed"), count: history.missedCount,
                      countLabel: history.missedLabel }
                ]
                selected: history.missedOnly
                onChanged: value => { history.missedOnly = value }
            }
            Column {
                x: 16
                width: parent.width - 32
                visible: history.failure.length > 0
                spacing: 8

                Notice {
                    width: parent.width
                    isError: true
                    message: history.failure
                }
                PbxButton {
                    kind: "outlined"
                    small: true
                    iconName: "refresh-cw"
                    text: Texts.l10n.text("tryAgain")
                    onClicked: history.refresh()
                }
            }
            PbxInfoBanner {
                x: 16
                width: parent.width - 32
                visible: history.sourceUnavailable
                body: Texts.l10n.text("historySourceUnavailable")
            }
            Column {
                width: parent.width
                visible: history.shows === "loading"

                SkeletonRows {
                    width: parent.width
                    rows: 4
                    shrinkWrap: true
                }
                PbxText {
                    x: 16
                    width: parent.width - 32
                    visible: history.connectingNote.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: history.connectingNote
                }
            }
            PbxEmptyState {
                x: (parent.width - width) / 2
                width: Math.min(320, parent.width - 32)
                visible: history.shows === "empty"
                icon: history.missedOnly ? "phone-missed" : "phone"
                title: history.emptyTitle
                body: history.emptyBody
                actionLabel: history.missedOnly ? "" : Texts.l10n.text("historyOpenKeypad")
                secondaryLabel: history.missedOnly ? "" : Texts.l10n.text("historyCallTeam")
                onAction: AppRouter.go("/dialer")
                onSecondary: AppRouter.go("/contacts")
            }
            // The delegate reads this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
            // qmllint disable unqualified
            Repeater {
                model: history.shows === "rows" ? history.rows : []

                delegate: HistoryRow {
                    id: callRow

                    required property var modelData

                    width: list.width
                    entry: callRow.modelData
                    canDial: history.canDial
                    onCallBack: history.callBack(callRow.modelData.id)
                    onOpened: AppRouter.push("/history/detail", history.detailOf(callRow.modelData.id))
                }
            }
            // qmllint enable unqualified
            PbxButton {
                x: (parent.width - width) / 2
                visible: history.showMore
                kind: "outlined"
                text: Texts.l10n.text("historyShowMore")
                onClicked: history.loadMore()
            }
        }
    }
}
