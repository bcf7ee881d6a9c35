import QtQuick
import Velloquin

// The phone line's status line. Each banner has its own grace, taken from the phone state when it
// appears. Where the host can open the sound devices, a microphone or speaker that could not be
// opened offers them.
PbxStatusLine {
    id: banner

    // Set by a host that opens the sound devices when asked.
    property bool offersSoundDevices: false

    signal soundDevicesAsked()

    PhoneStatusLineModel { id: line }

    objectName: "phoneStatusBanner"
    message: line.label
    tone: line.tone
    busy: line.busy
    detail: line.detail
    actionLabel: line.retry ? Texts.l10n.text("phoneRetry")
                            : (offersSoundDevices && line.soundDevices ? Texts.l10n.text("phoneErrorAudioDeviceAction") : "")
    onAction: {
        if (line.retry)
            line.retryLine()
        else
            banner.soundDevicesAsked()
    }
}
