pragma ComponentBehavior: Bound
import QtQuick
import Velloquin

// The round controls of a call in rows of as many as fit, each row centred: Mute, Speaker or Sound,
// Keypad, Video (when the call may show it), then (outside a consultation) Hold, Transfer and Add person. Active toggles are drawn light
// on the night surface. pressed(id) reports the control; the screen does the rest.
Column {
    id: controls

    property bool consultationMode: false
    property bool addingPerson: false

    signal pressed(string id)

    // The phone's controls, with Video after Keypad while the call may show it.
    readonly property var items: {
        const out = CallViews.controls(CallViews.phone, controls.consultationMode, controls.addingPerson)
        const video = VideoViews.control(VideoViews.state)
        if (!video.shown || controls.consultationMode || controls.addingPerson)
            return out
        const at = out.findIndex(c => c.id === "keypad") + 1
        out.splice(at, 0, {"id": "video", "icon": "video", "label": Texts.l10n.text("callVideo"),
                           "accessibleLabel": video.accessibleLabel, "active": false, "enabled": video.enabled})
        return out
    }
    readonly property int perRow: Math.max(1, Math.floor((width + 20) / (88 + 20)))
    readonly property var rows: {
        const out = []
        for (let i = 0; i < items.length; i += perRow)
            out.push(items.slice(i, i + perRow))
        return out
    }

    spacing: 24

    Repeater {
        model: controls.rows

        Row {
            required property var modelData

            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            Repeater {
                model: parent.modelData

                RoundAction {
                    required property var modelData

                    objectName: "control-" + modelData.id
                    iconName: modelData.icon
                    label: modelData.label
                    accessibleLabel: modelData.accessibleLabel
                    selected: modelData.active
                    circleColor: modelData.active ? PbxTheme.colors.onNight : PbxTheme.colors.nightFill
                    iconColor: modelData.active ? PbxTheme.colors.night : PbxTheme.colors.onNight
                    emphasised: modelData.active
                    actionable: modelData.enabled !== false
                    onClicked: controls.pressed(modelData.id)
                }
            }
        }
    }
}
