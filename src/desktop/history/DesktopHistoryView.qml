import QtQuick
import Velloquin

// The history table of the calls area: a header bar (title, All / Missed, search), the column heads
// that stay while the rows scroll, then the notice of a failed read, the banner of an unavailable
// history, and the spinner, the empty state or the day and call rows with "Show more". The table is
// at least 850 wide and scrolls sideways in a narrower area. Opening a call hands it, with the calls
// shown, to the area.
Rectangle {
    id: view

    property bool missedOnly: false
    property string selectedId
    readonly property real tableWidth: history.tableWidth(view.width)
    readonly property real typeWidth: view.tableWidth - 52 - 190 - 156 - 72 - 68 - 100

    signal missedOnlyChosen(bool value)
    signal open(var args)

    objectName: "desktopHistoryView"
    color: PbxTheme.colors.background

    DesktopHistoryViewModel {
        id: history

        missedOnly: view.missedOnly
        search: searchField.text
        selectedId: view.selectedId
    }

    DesktopDragArea {
        id: bar

        width: parent.width
        height: 64

        PbxText {
            x: 24
            width: segments.x + segments.width * (1 - segments.scale) - x - 12
            anchors.verticalCenter: parent.verticalCenter
            textStyle: PbxTheme.type.titleSmall
            elide: Text.ElideRight
            text: Texts.l10n.text("segmentHistory")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            id: segments

            readonly property real natural: allSegment.width + missedSegment.width + 8

            x: searchField.x - 12 - width
            anchors.verticalCenter: parent.verticalCenter
            width: natural
            height: 38
            // Scaled down when the title would get less than about 100 of width.
            scale: Math.min(1, Math.max(0.6, (searchField.x - 12 - 24 - 100) / natural))
            transformOrigin: Item.Right
            radius: PbxTheme.desktopControlRadius + 2
            color: PbxTheme.colors.muted

            Row {
                x: 4
                y: 4
                spacing: 0

                DesktopHistorySegment {
                    id: allSegment

                    objectName: "historySegmentAll"
                    label: Texts.l10n.text("historyFilterAll")
                    selected: !view.missedOnly
                    onClicked: view.missedOnlyChosen(false)
                }
                DesktopHistorySegment {
                    id: missedSegment

                    objectName: "historySegmentMissed"
                    label: Texts.l10n.text("historyMissed")
                    selected: view.missedOnly
                    onClicked: view.missedOnlyChosen(true)
                }
            }
        }
        PbxSearchField {
            id: searchField

            objectName: "historySearch"
            x: parent.width - width - 24
            anchors.verticalCenter: parent.verticalCenter
            // As wide as its hint in the language shown (the glyph and paddings included), up to a third
            // of the bar.
            width: Math.max(120, Math.min(Math.ceil(hintMetrics.advanceWidth) + 60, parent.width / 3))
            height: 36
            implicitHeight: 36
            hint: Texts.l10n.text("desktopHistorySearchHint")
        }
        TextMetrics {
            id: hintMetrics

            font: PbxTheme.type.bodyLarge.font
            text: searchField.hint
        }
        Rectangle {
            y: parent.height - 1
            width: parent.width
            height: 1
            color: PbxTheme.colors.divider
        }
    }

    Flickable {
        id: sideways

        objectName: "historyTable"
        y: bar.height
        width: parent.width
        height: parent.height - y
        contentWidth: view.tableWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            width: view.tableWidth
            height: sideways.height

            // The column heads stay while the rows scroll.
            Rectangle {
                id: head

                width: parent.width
                height: 36
                color: PbxTheme.colors.background

                Row {
                    x: 52
                    height: parent.height

                    DesktopHistoryCell { width: 190; text: Texts.l10n.text("desktopHistoryWho"); head: true }
                    DesktopHistoryCell { width: 156; text: Texts.l10n.text("desktopHistoryNumber"); head: true }
                    DesktopHistoryCell { width: view.typeWidth; text: Texts.l10n.text("desktopHistoryType"); head: true }
                    DesktopHistoryCell { width: 72; text: Texts.l10n.text("desktopHistoryTime"); head: true; alignRight: true }
                    DesktopHistoryCell { width: 68; text: Texts.l10n.text("desktopHistoryLength"); head: true; alignRight: true }
                }
                Rectangle {
                    y: parent.height - 1
                    width: parent.width
                    height: 1
                    color: PbxTheme.colors.divider
                }
            }
            // The list's header, footer and rows read this file's ids, which Qt 6.4's qmllint cannot
            // see across a component's edge.
            // qmllint disable unqualified
            PbxKeyList {
                id: rows

                objectName: "historyRows"
                y: head.height
                width: parent.width
                height: parent.height - y
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: history.shows === "rows" ? history.rows : []
                // Day rows are headings, not stops of the keyboard.
                skips: index => rows.model[index].header !== undefined
                header: Column {
                    width: rows.width

                    Item {
                        visible: history.failure.length > 0
                        width: parent.width
                        height: visible ? failureNotice.height + 24 : 0

                        Notice {
                            id: failureNotice

                            objectName: "historyFailure"
                            x: 24
                            y: 12
                            width: Math.min(parent.width - 48, 720) - retry.width - 12
                            isError: true
                            message: history.failure
                        }
                        PbxButton {
                            id: retry

                            objectName: "historyTryAgain"
                            x: failureNotice.x + failureNotice.width + 12
                            anchors.verticalCenter: failureNotice.verticalCenter
                            kind: "text"
                            text: Texts.l10n.text("tryAgain")
                            onClicked: history.tryAgain()
                        }
                    }
                    Item {
                        visible: history.unavailable
                        width: parent.width
                        height: visible ? unavailableBanner.height + 24 : 0

                        PbxInfoBanner {
                            id: unavailableBanner

                            x: 24
                            y: 12
                            width: Math.min(parent.width - 48, 720)
                            title: Texts.l10n.text("historySourceUnavailable")
                        }
                    }
                    Item {
                        visible: history.shows === "spinner"
                        width: parent.width
                        height: visible ? 160 : 0

                        PbxSpinner {
                            objectName: "historySpinner"
                            anchors.centerIn: parent
                        }
                    }
                    Item {
                        visible: history.shows === "empty"
                        width: Math.min(parent.width, sideways.width)
                        height: visible ? empty.implicitHeight + 64 : 0

                        PbxEmptyState {
                            id: empty

                            objectName: "historyEmpty"
                            y: 32
                            width: parent.width
                            icon: view.missedOnly ? "phone-missed" : "history"
                            title: history.emptyTitle
                            body: history.emptyBody
                        }
                    }
                }
                footer: Item {
                    width: rows.width
                    height: history.showMore ? 68 : 0

                    PbxButton {
                        objectName: "historyShowMore"
                        visible: history.showMore
                        x: 24
                        y: 16
                        kind: "outlined"
                        small: true
                        text: Texts.l10n.text("historyShowMore")
                        onClicked: history.loadMore()
                    }
                }
                delegate: DesktopHistoryRow {
                    required property var modelData

                    width: rows.width
                    entry: modelData
                    typeWidth: view.typeWidth
                    canCall: history.canCall
                    onOpened: view.open(history.openArgs(modelData.id))
                    onCallBack: history.callBack(modelData.id)
                }
            }
            // qmllint enable unqualified
        }
    }
}
