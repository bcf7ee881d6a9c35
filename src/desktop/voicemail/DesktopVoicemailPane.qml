import QtQuick
import Velloquin

// The selected voicemail message beside the list: the caller, the waveform with the position and the
// length, the playback controls (back and forward 10 seconds only for the message in the player), call
// back and message, the facts, "Not heard" and "Delete", and the note of a shared mailbox.
Flickable {
    id: paneView

    property var pane: ({})
    property bool offline: false

    signal play
    signal seekBy(int seconds)
    signal rate
    signal callBack
    signal write
    signal markUnheard
    signal remove

    contentWidth: width
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column

        x: 24
        y: 24
        width: parent.width - 48
        spacing: 16

        Row {
            width: parent.width
            spacing: 12

            PbxAvatar {
                size: 44
                tone: "muted"
                name: paneView.pane.avatarName || ""
                icon: (paneView.pane.avatarName || "").length > 0 ? "" : "voicemail"
                Accessible.ignored: true
            }
            Column {
                width: parent.width - 56
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                PbxText {
                    objectName: "voicemailPaneCaller"
                    width: parent.width
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.titleSmall
                    text: paneView.pane.caller || ""
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PbxText {
                    width: parent.width
                    elide: Text.ElideRight
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: paneView.pane.number || ""
                }
            }
        }
        Column {
            width: parent.width
            spacing: 6

            DesktopWaveform {
                objectName: "voicemailWaveform"
                width: parent.width
                height: 48
                levels: paneView.pane.levels || []
                progress: paneView.pane.progress || 0
                playedColor: PbxTheme.colors.primary
                unplayedColor: PbxTheme.colors.outline
                Accessible.ignored: true
            }
            Item {
                width: parent.width
                height: position.implicitHeight

                PbxText {
                    id: position

                    objectName: "voicemailPosition"
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: paneView.pane.positionText || ""
                }
                PbxText {
                    x: parent.width - width
                    textStyle: PbxTheme.type.bodySmall
                    color: PbxTheme.colors.textMuted
                    text: paneView.pane.durationText || ""
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            DesktopIconButton {
                anchors.verticalCenter: parent.verticalCenter
                iconName: "rotate-ccw"
                toolTip: Texts.l10n.text("desktopVoicemailBack")
                enabled: paneView.pane.current === true && !paneView.offline
                onClicked: paneView.seekBy(-10)
            }
            PbxButton {
                objectName: "voicemailPlay"
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 56
                implicitHeight: 56
                leftPadding: 0
                rightPadding: 0
                iconName: paneView.pane.playing === true ? "pause" : "play"
                enabled: paneView.pane.canPlay === true
                Accessible.name: paneView.pane.playTip || ""
                onClicked: paneView.play()
            }
            DesktopIconButton {
                anchors.verticalCenter: parent.verticalCenter
                iconName: "rotate-cw"
                toolTip: Texts.l10n.text("desktopVoicemailForward")
                enabled: paneView.pane.current === true && !paneView.offline
                onClicked: paneView.seekBy(10)
            }
            PbxButton {
                objectName: "voicemailRate"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                small: true
                text: paneView.pane.rateText || ""
                Accessible.description: Texts.l10n.text("voicemailSpeed")
                onClicked: paneView.rate()
            }
        }
        PbxText {
            width: parent.width
            visible: (paneView.pane.failed || "").length > 0
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: PbxTheme.colors.danger
            text: paneView.pane.failed || ""
        }
        Flow {
            width: parent.width
            spacing: 8

            PbxButton {
                objectName: "voicemailCallBack"
                small: true
                iconName: "phone"
                text: Texts.l10n.text("voicemailCallBack")
                enabled: paneView.pane.canCallBack === true
                onClicked: paneView.callBack()
            }
            PbxButton {
                visible: paneView.pane.canWrite === true
                small: true
                kind: "outlined"
                iconName: "message-circle"
                text: Texts.l10n.text("voicemailMessage")
                onClicked: paneView.write()
            }
        }
        PbxFactsCard {
            width: parent.width
            facts: paneView.pane.facts || []
        }
        Flow {
            width: parent.width
            spacing: 8

            PbxButton {
                objectName: "voicemailNotHeard"
                small: true
                kind: "outlined"
                text: Texts.l10n.text("voicemailNotHeard")
                enabled: paneView.pane.canMarkUnheard === true
                onClicked: paneView.markUnheard()
            }
            PbxButton {
                objectName: "voicemailDelete"
                small: true
                kind: "outlined"
                iconColor: PbxTheme.colors.danger
                text: Texts.l10n.text("desktopVoicemailDelete")
                enabled: paneView.pane.canDelete === true
                onClicked: paneView.remove()
            }
        }
        PbxText {
            width: parent.width
            visible: (paneView.pane.sharedNote || "").length > 0
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodySmall
            color: PbxTheme.colors.textMuted
            text: paneView.pane.sharedNote || ""
        }
    }
}
