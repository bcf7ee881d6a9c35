import QtQuick
import Velloquin

// The player of a voice message inside its bubble, 236 pixels wide: a round play or pause button (a
// spinner while the audio loads), the waveform coloured up to the position, and the time (the
// position while this message plays, else its length). A tap on the waveform plays from there; a drag
// seeks while the message is the current one. For assistive technology the waveform is one slider.
Item {
    id: player

    property string messageId
    // {durationMs, waveform, file: {id, name, sizeBytes, mime}}
    property var note: ({})
    // An own, accent-coloured bubble.
    property bool own: false
    readonly property color playedColor: own ? PbxTheme.colors.onBubble : PbxTheme.colors.primary
    readonly property color restColor: own ? PbxTheme.colors.onBubbleMuted : PbxTheme.colors.textMuted

    implicitWidth: 236
    implicitHeight: 44

    function fractionAt(x: real): real {
        return wave.width > 0 ? Math.max(0, Math.min(1, x / wave.width)) : 0
    }

    VoiceMessageModel {
        id: voice

        messageId: player.messageId
        durationMs: player.note.durationMs || 0
        waveform: player.note.waveform || []
        file: player.note.file || ({})
        onMessage: text => PbxDialogs.showPbxSnack(player, text)
    }

    PbxButton {
        id: button

        objectName: "voicePlay"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        kind: "icon"
        enabled: !voice.loading
        Accessible.name: voice.buttonLabel
        onClicked: voice.toggle()
        background: Rectangle {
            radius: 20
            color: player.own ? Qt.rgba(1, 1, 1, 0.18) : PbxTheme.colors.primarySoft
            border.width: button.visualFocus ? 2 : 0
            border.color: PbxTheme.colors.focus
        }
        contentItem: Item {
            PbxIcon {
                anchors.centerIn: parent
                visible: !voice.loading
                name: voice.playing ? "pause" : "play"
                size: 20
                color: player.own ? PbxTheme.colors.onBubble : PbxTheme.colors.primary
            }
            PbxSpinner {
                anchors.centerIn: parent
                visible: voice.loading
                scale: 0.75
                color: player.own ? PbxTheme.colors.onBubble : PbxTheme.colors.primary
            }
        }

        PbxToolTip {
            visible: button.hovered
            text: voice.buttonLabel
        }
    }

    Item {
        id: seekArea

        objectName: "voiceSeek"
        anchors.left: button.right
        anchors.leftMargin: 10
        anchors.right: time.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        height: 44
        Accessible.role: Accessible.Slider
        Accessible.name: voice.spokenLabel
        Accessible.onIncreaseAction: voice.seek(Math.min(1, voice.progress + 0.1))
        Accessible.onDecreaseAction: voice.seek(Math.max(0, voice.progress - 0.1))

        VoiceWaveform {
            id: wave

            objectName: "voiceWaveform"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            values: player.note.waveform || []
            playedColor: player.playedColor
            restColor: player.restColor
            progress: voice.progress
        }
        // A tap seeks (and starts a message that is not playing); a drag seeks only the current one.
        MouseArea {
            property real startX: 0
            property bool dragged: false

            anchors.fill: parent
            preventStealing: voice.current
            onPressed: mouse => {
                startX = mouse.x
                dragged = false
            }
            onPositionChanged: mouse => {
                if (Math.abs(mouse.x - startX) > 6)
                    dragged = true
                if (dragged && voice.current)
                    voice.seek(player.fractionAt(mouse.x))
            }
            onReleased: mouse => {
                if (!dragged)
                    voice.seek(player.fractionAt(mouse.x))
            }
        }
    }

    PbxText {
        id: time

        objectName: "voiceTime"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        horizontalAlignment: Text.AlignRight
        textStyle: PbxTheme.type.tabular(PbxTheme.type.bodySmall)
        color: player.restColor
        text: voice.time
        Accessible.ignored: true
    }
}
