import QtQuick
import Velloquin

// The phone's status line where it only matters when something is wrong: nothing (no size) while the
// line is ready or connecting without an error.
Item {
    id: problem

    property real leftPadding: 20
    property real rightPadding: 20
    property real topPadding: 4
    readonly property bool shown: line.problemShown

    PhoneStatusLineModel { id: line }

    implicitHeight: shown ? banner.implicitHeight + topPadding : 0
    visible: shown

    Loader {
        id: banner

        x: problem.leftPadding
        y: problem.topPadding
        width: problem.width - problem.leftPadding - problem.rightPadding
        active: problem.shown
        sourceComponent: PhoneStatusBanner {}
    }
}
