import QtQuick
import Velloquin

// The conferences page of the calls area: a header bar with "New conference", the room table (its
// participants and access columns only when the list itself is wide enough) and, while a room is
// chosen, its details panel at the side. The rooms are read when the page opens and with "Try again";
// every call control is disabled unless the phone is ready or connecting.
Rectangle {
    id: view

    objectName: "desktopConferencesView"
    color: PbxTheme.colors.background

    DesktopConferencesViewModel {
        id: conferences

        pageWidth: view.width
    }

    Item {
        id: listSide

        objectName: "conferencesList"
        width: conferences.listWidth
        height: parent.height

        DesktopDragArea {
            id: bar

            width: parent.width
            height: 64

            PbxText {
                x: 24
                width: newButton.x - x - 12
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.titleSmall
                elide: Text.ElideRight
                text: Texts.l10n.text("segmentConferences")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PbxButton {
                id: newButton

                objectName: "conferencesNew"
                x: parent.width - width - 24
                anchors.verticalCenter: parent.verticalCenter
                height: 36
                implicitHeight: 36
                small: true
                iconName: "plus"
                text: Texts.l10n.text("conferencesNewTitle")
                enabled: conferences.canCall
                onClicked: conferences.startAdHoc()
            }
            Rectangle {
                y: parent.height - 1
                width: parent.width
                height: 1
                color: PbxTheme.colors.divider
            }
        }

        PbxSpinner {
            anchors.centerIn: parent
            visible: conferences.shows === "loading"
        }
        Column {
            x: 24
            y: bar.height + 24
            width: parent.width - 48
            visible: conferences.shows === "failed"
            spacing: 8

            Notice {
                width: parent.width
                isError: true
                message: conferences.failure
            }
            PbxButton {
                objectName: "conferencesTryAgain"
                kind: "text"
                text: Texts.l10n.text("tryAgain")
                onClicked: conferences.reload()
            }
        }
        Flickable {
            objectName: "conferencesTable"
            y: bar.height
            width: parent.width
            height: parent.height - y
            visible: conferences.shows === "rows" || conferences.shows === "empty"
            contentWidth: width
            contentHeight: table.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: table

                width: parent.width

                Item {
                    width: parent.width
                    height: 36

                    Row {
                        x: 12
                        height: parent.height
                        width: parent.width - 24

                        DesktopHistoryCell { width: 96; text: Texts.l10n.text("desktopConferencesRoom"); head: true }
                        DesktopHistoryCell {
                            width: parent.width - 96 - (conferences.participantsShown ? 150 : 0) - (conferences.accessShown ? 130 : 0) - 132
                            text: Texts.l10n.text("desktopConferencesName")
                            head: true
                        }
                        DesktopHistoryCell {
                            visible: conferences.participantsShown
                            width: 150
                            text: Texts.l10n.text("desktopConferencesParticipants")
                            head: true
                        }
                        DesktopHistoryCell {
                            visible: conferences.accessShown
                            width: 130
                            text: Texts.l10n.text("desktopConferencesAccess")
                            head: true
                        }
                        Item { width: 132; height: 1 }
                    }
                    Rectangle {
                        y: parent.height - 1
                        width: parent.width
                        height: 1
                        color: PbxTheme.colors.divider
                    }
                }
                Item {
                    visible: conferences.shows === "empty"
                    width: parent.width
                    height: banner.implicitHeight + 32

                    PbxInfoBanner {
                        id: banner

                        x: 24
                        y: 16
                        width: parent.width - 48
                        body: Texts.l10n.text("conferencesNoRooms")
                    }
                }
                // The rows read this file's ids, which Qt 6.4's qmllint cannot see across a component's edge.
                // qmllint disable unqualified
                Repeater {
                    model: conferences.shows === "rows" ? conferences.rooms : []

                    DesktopConferenceRow {
                        required property var modelData

                        objectName: "conferenceRow_" + modelData.id
                        width: table.width
                        room: modelData
                        participantsShown: conferences.participantsShown
                        accessShown: conferences.accessShown
                        selected: conferences.panelShown && conferences.selectedId === modelData.id
                        canCall: conferences.canCall
                        onChosen: conferences.selectedId = modelData.id
                        onJoined: conferences.join(modelData.id)
                    }
                }
                // qmllint enable unqualified
                Item {
                    width: parent.width
                    height: footnote.implicitHeight + 32

                    PbxIcon {
                        x: 24
                        y: 18
                        size: 14
                        name: "info"
                        color: PbxTheme.colors.textMuted
                    }
                    PbxText {
                        id: footnote

                        objectName: "conferencesFootnote"
                        x: 46
                        y: 16
                        width: parent.width - 70
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("desktopConferencesFootnote")
                    }
                }
            }
        }
    }
    Rectangle {
        visible: conferences.panelShown
        x: listSide.width
        width: 1
        height: parent.height
        color: PbxTheme.colors.divider
    }
    DesktopConferencePanel {
        visible: conferences.panelShown
        x: parent.width - width
        width: conferences.panelWidth
        height: parent.height
        room: conferences.selected
        canCall: conferences.canCall
        onJoined: conferences.join(conferences.selectedId)
        onCopyRequested: {
            if (conferences.copyNumber(room.number || ""))
                PbxDialogs.showPbxSnack(view, Texts.l10n.text("historyNumberCopied"))
        }
        onClosed: conferences.selectedId = ""
    }
}
