import QtQuick
import Velloquin

// One conference room in the calls area's room table: number, name, the participant limit and the
// access when the list has room for them, and at the end "Join" on the chosen row or "Call" on the
// others. Clicking the row chooses the room; its button calls the room without choosing it.
Rectangle {
    id: row

    property var room: ({})
    property bool participantsShown: true
    property bool accessShown: true
    property bool selected: false
    property bool canCall: false

    readonly property color textColor: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.text
    readonly property color quietColor: row.selected ? PbxTheme.colors.onPrimarySoft : PbxTheme.colors.textMuted

    signal chosen
    signal joined

    height: 60
    color: row.selected ? PbxTheme.colors.primarySoft : (hover.hovered ? PbxTheme.colors.muted : "transparent")
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.room.label || ""
    Accessible.selectable: true
    Accessible.selected: row.selected
    Accessible.onPressAction: row.chosen()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            row.chosen()
        }
    }

    Behavior on color { ColorAnimation { duration: 200 } }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.chosen() }
    PbxFocusRing { shown: row.activeFocus; radius: 0 }

    // Inset by 12 so that the cells' text lines up with the page title and the buttons keep the same
    // margin from the edge as the header's button.
    Row {
        x: 12
        width: parent.width - 24
        height: parent.height

        DesktopHistoryCell { width: 96; text: row.room.number || ""; strong: true; color: row.textColor }
        DesktopHistoryCell {
            width: parent.width - 96 - (row.participantsShown ? 150 : 0) - (row.accessShown ? 130 : 0) - 132
            text: row.room.name || ""
            strong: true
            color: row.textColor
        }
        DesktopHistoryCell {
            visible: row.participantsShown
            width: 150
            text: row.room.limit || ""
            color: row.quietColor
        }
        Item {
            visible: row.accessShown
            width: 130
            height: parent.height

            DesktopHistoryCell {
                visible: !row.room.pin
                width: parent.width
                text: Texts.l10n.text("desktopConferencesNoPin")
                color: row.quietColor
            }
            // The PIN chip.
            Rectangle {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: row.room.pin === true
                width: chip.implicitWidth + 12
                height: 22
                radius: 6
                color: PbxTheme.colors.muted

                Row {
                    id: chip

                    anchors.centerIn: parent
                    spacing: 4

                    PbxIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                        name: "lock"
                        color: PbxTheme.colors.textMuted
                    }
                    PbxText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: PbxTheme.type.withWeight(PbxTheme.type.labelSmall, 600)
                        color: PbxTheme.colors.textMuted
                        text: Texts.l10n.text("conferencesPin")
                    }
                }
            }
        }
        Item {
            width: 132
            height: parent.height

            PbxButton {
                objectName: "conferenceRowButton"
                x: parent.width - width - 12
                anchors.verticalCenter: parent.verticalCenter
                height: 36
                implicitHeight: 36
                small: true
                kind: row.selected ? "filled" : "outlined"
                text: Texts.l10n.text(row.selected ? "desktopConferencesJoin" : "historyCall")
                enabled: row.canCall
                onClicked: row.joined()
            }
        }
    }
    Rectangle {
        y: parent.height - 1
        width: parent.width
        height: 1
        color: PbxTheme.colors.divider
    }
}
