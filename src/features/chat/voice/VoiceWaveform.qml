import QtQuick
import Velloquin

// A row of level bars, 28 pixels high: as many 3-pixel bars with 2-pixel gaps as the width holds, the
// values sampled down to them, each 3 to 28 pixels high. Bars whose centres lie within the progress are
// in the played colour. A live waveform (recording) keeps its newest bar at the right edge.
Item {
    id: waveform

    // Integers 0..100.
    property var values: []
    property color playedColor: PbxTheme.colors.primary
    property color restColor: PbxTheme.colors.textMuted
    property real progress: 0
    property bool live: false
    readonly property int barCount: bars.bars.length
    readonly property int playedCount: bars.playedCount

    implicitHeight: 28
    Accessible.ignored: true

    VoiceWaveformModel {
        id: bars

        values: waveform.values
        span: waveform.width
        progress: waveform.progress
    }

    Row {
        objectName: "waveformBars"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: waveform.live ? undefined : parent.left
        anchors.right: waveform.live ? parent.right : undefined
        height: 28
        spacing: 2

        Repeater {
            model: bars.bars

            Rectangle {
                required property var modelData

                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: modelData.height
                radius: 2
                color: modelData.played ? waveform.playedColor : waveform.restColor
            }
        }
    }
}
