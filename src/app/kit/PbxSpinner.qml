import QtQuick
import Velloquin

// The small activity spinner: a ring of ticks of radius 12 turning in steps.
Item {
    id: spinner

    property color color: PbxTheme.colors.textMuted
    property int step: 0
    readonly property int ticks: 8

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.Animation

    Repeater {
        model: spinner.ticks

        Rectangle {
            required property int index

            x: (spinner.width - width) / 2
            y: 0
            width: 2.5
            height: 6.5
            radius: width / 2
            color: spinner.color
            opacity: 0.25 + 0.75 * (((spinner.ticks + spinner.step - index) % spinner.ticks) === 0
                                    ? 1 : 1 - ((spinner.ticks + spinner.step - index) % spinner.ticks) / spinner.ticks)
            transform: Rotation {
                origin.x: 1.25
                origin.y: spinner.height / 2
                angle: index * 360 / spinner.ticks
            }
        }
    }

    Timer {
        interval: 100
        repeat: true
        running: spinner.visible
        onTriggered: spinner.step = (spinner.step + 1) % spinner.ticks
    }
}
