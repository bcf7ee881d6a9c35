import QtQuick
import QtQuick.Templates as T
import Velloquin

// An on/off switch: track primary when on and muted when off (outlined in outline), thumb onPrimary
// when on and outline when off; keyboard focus draws a focus ring around the track.
T.Switch {
    id: control

    implicitWidth: indicator.width + (text.length > 0 ? spacing + contentItem.implicitWidth : 0)
    implicitHeight: 32
    spacing: 12
    hoverEnabled: true

    indicator: Rectangle {
        x: control.text.length > 0 ? control.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
        width: 52
        height: 32
        radius: 16
        color: control.checked ? PbxTheme.colors.primary : PbxTheme.colors.muted
        border.width: 2
        border.color: control.checked ? PbxTheme.colors.primary : PbxTheme.colors.outline
        opacity: control.enabled ? 1 : 0.5
        Behavior on color { ColorAnimation { duration: 150 } }

        // Keyboard focus: a ring 2 px off the track, against the page. On the track's own edge the focus
        // colour would hardly differ from the filled track of a switch that is on.
        Rectangle {
            objectName: "focusRing"
            visible: control.visualFocus
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: PbxTheme.colors.focus
        }

        Rectangle {
            readonly property real size: control.checked ? 24 : 16
            x: control.checked ? parent.width - size - 4 : 8
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            radius: size / 2
            color: control.checked ? PbxTheme.colors.onPrimary : PbxTheme.colors.outline
            Behavior on x { NumberAnimation { duration: 150 } }
        }
    }

    contentItem: PbxText {
        textStyle: PbxTheme.type.bodyLarge
        text: control.text
        rightPadding: control.indicator.width + control.spacing
    }
}
