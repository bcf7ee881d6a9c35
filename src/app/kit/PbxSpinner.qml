import QtQuick
import Velloquin

// The small activity spinner: a ring of ticks of radius 12 turning in steps.
Item {
    id: spinner

    property color color: PbxTheme.colors.textMuted
    property int step: 0
    readonly property int ticks: 8

    // The tick `index` places behind the leading one fades with its distance from it.
    function tickOpacity(index: int): real {
        const behind = (spinner.ticks + spinner.step - index) % spinner.ticks
        return 0.25 + 0.75 * (behind === 0 ? 1 : 1 - behind / spinner.ticks)
    }

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.Animation

    Repeater {
        model: spinner.ticks
        // A delegate cannot name the spinner; what it reads of it is set here.
        onItemAdded: (index, item) => {
            item.turn = index * 360 / spinner.ticks
            item.color = Qt.binding(() => spinner.color)
            item.opacity = Qt.binding(() => spinner.tickOpacity(index))
        }

        Rectangle {
            id: tick

            property real turn: 0

            x: (parent.width - width) / 2
            y: 0
            width: 2.5
            height: 6.5
            radius: width / 2
            transform: Rotation {
                origin.x: 1.25
                origin.y: tick.parent.height / 2
                angle: tick.turn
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
