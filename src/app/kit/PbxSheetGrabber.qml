import QtQuick
import Velloquin

// The drag handle at the top of phone sheets. With the desktop forms it takes no space.
Item {
    readonly property bool shown: !PbxKit.desktopChoices()

    implicitWidth: shown ? 36 : 0
    implicitHeight: shown ? 4 : 0
    visible: shown
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: PbxTheme.colors.outline
        opacity: 0.6
    }
}
