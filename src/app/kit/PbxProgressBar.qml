import QtQuick
import QtQuick.Templates as T
import Velloquin

// A linear progress bar: primary on a muted track, at least 4 high, corner radius 2.
T.ProgressBar {
    id: control

    implicitWidth: 200
    implicitHeight: 4

    background: Rectangle {
        implicitHeight: 4
        radius: 2
        color: PbxTheme.colors.muted
    }

    contentItem: Item {
        Rectangle {
            width: control.indeterminate ? parent.width * 0.3 : parent.width * control.visualPosition
            height: parent.height
            radius: 2
            color: PbxTheme.colors.primary
        }
    }
}
