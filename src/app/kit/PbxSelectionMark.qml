import QtQuick
import Velloquin

// The round mark of a chosen row: a check circle (multiple) or a radio (single). The row announces
// the state, so the mark has no semantics of its own.
Item {
    id: mark

    property bool selected: false
    property bool multiple: false

    implicitWidth: multiple ? 24 : 22
    implicitHeight: implicitWidth
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mark.multiple && mark.selected ? PbxTheme.colors.primary : "transparent"
        border.width: mark.multiple && mark.selected ? 0 : 2
        border.color: mark.selected ? PbxTheme.colors.primary : PbxTheme.colors.outline
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }
    }
    PbxIcon {
        anchors.centerIn: parent
        visible: mark.multiple && mark.selected
        name: "check"
        size: 16
        color: PbxTheme.colors.onPrimary
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !mark.multiple && mark.selected
        width: 12
        height: 12
        radius: 6
        color: PbxTheme.colors.primary
    }
}
