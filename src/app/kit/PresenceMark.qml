import QtQuick
import Velloquin

// How someone is reachable, as a small mark: "available", "busy", "doNotDisturb", "away",
// "unavailable" or "ringing". ringColour fills the cut-outs, so that the mark keeps the colour of the
// surface it stands on. Hidden from assistive technology.
Item {
    id: mark

    property string shape: "available"
    property real size: 12
    property color ringColour: PbxTheme.colors.background

    readonly property real barThickness: Math.min(2.5, Math.max(1.5, 0.15 * size))

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mark.shape === "available" ? PbxTheme.colors.online
             : mark.shape === "busy" ? PbxTheme.colors.danger : mark.ringColour
        border.color: mark.shape === "away" ? PbxTheme.colors.warning
                    : mark.shape === "unavailable" ? PbxTheme.colors.textMuted
                    : mark.shape === "ringing" ? PbxTheme.colors.primary : PbxTheme.colors.danger
        border.width: mark.shape === "away" ? 0.25 * mark.size
                    : mark.shape === "unavailable" ? Math.min(2.0, Math.max(1.5, 0.15 * mark.size))
                    : mark.shape === "ringing" ? 0.15 * mark.size
                    : mark.shape === "doNotDisturb" ? mark.barThickness : 0
    }
    // The solid red mark (on a call) carries a bar in the ring colour, the red ring (do not disturb) a
    // red one.
    Rectangle {
        anchors.centerIn: parent
        visible: mark.shape === "busy" || mark.shape === "doNotDisturb"
        width: (mark.shape === "busy" ? 0.55 : 0.6) * mark.size
        height: mark.barThickness
        radius: 1
        color: mark.shape === "busy" ? mark.ringColour : PbxTheme.colors.danger
    }
    Rectangle {
        anchors.centerIn: parent
        visible: mark.shape === "ringing"
        width: 0.35 * mark.size
        height: width
        radius: width / 2
        color: PbxTheme.colors.primary
    }
}
