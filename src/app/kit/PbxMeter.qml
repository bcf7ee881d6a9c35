import QtQuick
import Velloquin

// A usage bar filled to value (clamped to 0..1), red when danger is set.
Rectangle {
    id: meter

    property real value: 0
    property bool danger: false

    implicitWidth: 200
    implicitHeight: 4
    radius: 2
    color: PbxTheme.colors.muted

    Rectangle {
        objectName: "meterFill"
        width: parent.width * Math.max(0, Math.min(1, meter.value))
        height: parent.height
        radius: 2
        color: meter.danger ? PbxTheme.colors.danger : PbxTheme.colors.primary
    }
}
