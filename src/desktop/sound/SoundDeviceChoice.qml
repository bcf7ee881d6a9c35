import QtQuick
import Velloquin

// The microphone and call-speaker selects, one below the other, over the devices read afresh when the
// view appears: a spinner while they are read, a text when they cannot be. "System default" (the
// empty value) comes first; a stored device that is not connected shows as the system default.
Item {
    id: choice

    function optionsOf(devices) {
        const options = [{ value: "", label: Texts.l10n.text("soundSystemDefault") }]
        for (const device of devices)
            options.push({ value: device.value, label: device.label.length > 0 ? device.label : Texts.l10n.text("soundUnnamedDevice") })
        return options
    }

    implicitHeight: DesktopSound.loading ? spinner.height : (DesktopSound.failed ? failure.implicitHeight : selects.implicitHeight)
    Component.onCompleted: DesktopSound.reload()

    PbxSpinner {
        id: spinner

        objectName: "soundDevicesLoading"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: DesktopSound.loading
    }

    PbxText {
        id: failure

        objectName: "soundDevicesFailed"
        width: parent.width
        visible: !DesktopSound.loading && DesktopSound.failed
        wrapMode: Text.WordWrap
        textStyle: PbxTheme.type.bodyMedium
        color: PbxTheme.colors.textMuted
        text: Texts.l10n.text("soundDevicesFailed")
    }

    Column {
        id: selects

        width: parent.width
        spacing: 16
        visible: !DesktopSound.loading && !DesktopSound.failed

        PbxSelect {
            objectName: "microphoneSelect"
            width: parent.width
            label: Texts.l10n.text("soundMicrophone")
            options: choice.optionsOf(DesktopSound.microphones)
            value: DesktopSound.microphone
            onChanged: function(value) { DesktopSound.chooseMicrophone(value) }
        }
        PbxSelect {
            objectName: "speakerSelect"
            width: parent.width
            label: Texts.l10n.text("soundSpeaker")
            options: choice.optionsOf(DesktopSound.speakers)
            value: DesktopSound.speaker
            onChanged: function(value) { DesktopSound.chooseSpeaker(value) }
        }
    }
}
