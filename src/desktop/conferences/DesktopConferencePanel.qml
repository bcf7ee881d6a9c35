import QtQuick
import Velloquin

// The details of the chosen conference room beside the room table: the number tile, the name with
// the limit (and the PIN mark), "Join the call" with "Copy number", and how to join or give the PIN.
// The close button clears the chosen room.
Rectangle {
    id: panel

    property var room: ({})
    property bool canCall: false

    signal joined
    signal copyRequested
    signal closed

    objectName: "conferencePanel"
    color: PbxTheme.colors.surface

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: body

            x: 24
            y: 24
            width: parent.width - 48
            spacing: 20

            Item {
                width: parent.width
                height: Math.max(56, facts.implicitHeight)

                Rectangle {
                    id: tile

                    width: 56
                    height: 56
                    radius: 14
                    color: PbxTheme.colors.muted

                    PbxText {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        textStyle: PbxTheme.type.labelLarge
                        text: panel.room.number || ""
                    }
                }
                Column {
                    id: facts

                    x: tile.width + 12
                    width: close.x - x - 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    PbxText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textStyle: PbxTheme.type.withSize(PbxTheme.type.titleLarge, 18, 24)
                        text: panel.room.name || ""
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    PbxText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textStyle: PbxTheme.type.bodySmall
                        color: PbxTheme.colors.textMuted
                        text: (panel.room.limit || "")
                              + (panel.room.pin === true ? ", " + Texts.l10n.text("conferencesRequiresPin") : "")
                    }
                }
                DesktopIconButton {
                    id: close

                    objectName: "conferencePanelClose"
                    x: parent.width - width
                    iconName: "x"
                    toolTip: Texts.l10n.text("historyCloseDetails")
                    onClicked: panel.closed()
                }
            }
            Row {
                width: parent.width
                spacing: 8

                PbxButton {
                    objectName: "conferencePanelJoin"
                    width: parent.width - 48
                    height: 40
                    implicitHeight: 40
                    small: true
                    iconName: "phone"
                    text: Texts.l10n.text("desktopConferencesJoinCall")
                    enabled: panel.canCall
                    onClicked: panel.joined()
                }
                PbxButton {
                    id: copy

                    objectName: "conferencePanelCopy"
                    width: 40
                    height: 40
                    implicitHeight: 40
                    implicitWidth: 40
                    leftPadding: 0
                    rightPadding: 0
                    small: true
                    kind: "outlined"
                    iconName: "copy"
                    text: ""
                    Accessible.name: Texts.l10n.text("historyCopyNumber")
                    onClicked: panel.copyRequested()

                    PbxToolTip {
                        visible: copy.hovered
                        text: Texts.l10n.text("historyCopyNumber")
                    }
                }
            }
            PbxText {
                width: parent.width
                wrapMode: Text.Wrap
                textStyle: PbxTheme.type.bodySmall
                color: PbxTheme.colors.textMuted
                text: Texts.l10n.text(panel.room.pin === true ? "desktopConferencesPinHint" : "desktopConferencesOpenHint")
            }
        }
    }
}
