import QtQuick
import Velloquin

// The bar that takes the composer's place while a voice message is recorded: the delete button, the
// recording dot, the elapsed time, the live level bars and the round send button, with one hint line
// under the row. While the voice button is held, a pill at the right hints that sliding up keeps the
// recording going. The bar changes nothing itself: it calls the composer's send and delete actions.
Item {
    id: bar

    // The voice button is still held (hold-to-record).
    property bool holding: false

    signal sendRequested()
    signal deleteRequested()

    implicitHeight: column.implicitHeight

    VoiceRecorderBarModel {
        id: recording
    }

    Column {
        id: column

        width: parent.width
        spacing: 4

        Item {
            id: row

            objectName: "recorderRow"
            width: parent.width
            height: 56
            Accessible.role: Accessible.StaticText
            Accessible.name: recording.spokenTime

            PbxLiveRegion {
                target: row
                text: recording.spokenTime
            }

            PbxButton {
                id: deleteButton

                objectName: "deleteRecording"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                kind: "icon"
                iconName: "trash-2"
                iconColor: PbxTheme.colors.danger
                Accessible.name: Texts.l10n.text("chatVoiceDelete")
                onClicked: bar.deleteRequested()

                PbxToolTip {
                    visible: deleteButton.hovered
                    text: Texts.l10n.text("chatVoiceDelete")
                }
            }
            Rectangle {
                id: dot

                objectName: "recordingDot"
                anchors.left: deleteButton.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: recording.recording ? PbxTheme.colors.danger : PbxTheme.colors.textMuted
            }
            PbxText {
                id: elapsed

                objectName: "recordingTime"
                anchors.left: dot.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textStyle: PbxTheme.type.tabular(PbxTheme.type.withWeight(PbxTheme.type.labelLarge, 600))
                text: recording.time
                Accessible.name: recording.spokenTime
            }
            VoiceWaveform {
                objectName: "liveLevels"
                anchors.left: elapsed.right
                anchors.leftMargin: 12
                anchors.right: sendButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                values: recording.levels
                playedColor: PbxTheme.colors.textMuted
                restColor: PbxTheme.colors.textMuted
                live: true
            }
            PbxButton {
                id: sendButton

                objectName: "sendRecording"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                height: 52
                kind: "icon"
                enabled: recording.sendEnabled
                Accessible.name: Texts.l10n.text("chatVoiceStopAndSend")
                onClicked: bar.sendRequested()
                background: Rectangle {
                    radius: 26
                    color: sendButton.enabled ? (sendButton.down ? PbxTheme.colors.primaryPressed
                                                                 : PbxTheme.colors.primary)
                                              : PbxTheme.colors.muted
                    border.width: sendButton.visualFocus ? 2 : 0
                    border.color: PbxTheme.colors.focus
                }
                contentItem: PbxIcon {
                    name: bar.holding ? "mic" : "send"
                    size: 22
                    color: sendButton.enabled ? PbxTheme.colors.onPrimary : PbxTheme.colors.textMuted
                }

                PbxToolTip {
                    visible: sendButton.hovered
                    text: Texts.l10n.text("chatVoiceStopAndSend")
                }
            }
        }

        PbxText {
            objectName: "recorderHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: PbxTheme.type.bodySmall
            color: recording.limitReached ? PbxTheme.colors.text : PbxTheme.colors.textMuted
            text: recording.limitReached ? recording.limitHint
                                         : bar.holding ? recording.holdHint : recording.finishHint
        }
    }

    // Slide up to keep recording: shown while the voice button is held.
    Rectangle {
        objectName: "slidePill"
        visible: bar.holding
        anchors.right: parent.right
        y: bar.height - 116 - height
        width: 52
        height: pill.implicitHeight + 24
        radius: 26
        color: PbxTheme.colors.surface
        border.width: 1
        border.color: PbxTheme.colors.outline
        Accessible.ignored: true

        Column {
            id: pill

            anchors.centerIn: parent
            spacing: 2

            PbxIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "lock"
                size: 20
                color: PbxTheme.colors.textMuted
            }
            PbxIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "chevron-up"
                size: 16
                color: PbxTheme.colors.textMuted
            }
            PbxIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "chevron-up"
                size: 16
                opacity: 0.5
                color: PbxTheme.colors.textMuted
            }
        }
    }
}
