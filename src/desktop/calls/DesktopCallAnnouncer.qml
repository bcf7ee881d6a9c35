import QtQuick
import Velloquin

// Tells assistive technology what happens to the call, whichever view shows it (the workspace, the
// incoming card, the mini call window): a call ringing with who calls, the call connected, the
// microphone muted and on again, the call held and resumed, and its end.
PbxAnnouncement {
    id: announcer

    readonly property var phone: CallViews.phone
    // What was said last, so that only changes are announced.
    property bool wasRinging: false
    property bool wasInCall: false
    property bool wasBusy: false
    property bool wasMuted: false
    property bool wasHeld: false

    // Reads the call afresh (a handler of the change may run before the bindings that follow it).
    function follow(speak) {
        const phone = CallViews.phone
        const ringing = phone.status === PhoneEnums.Incoming
        const inCall = phone.status === PhoneEnums.InCall
        const busy = ringing || inCall || phone.status === PhoneEnums.Answering || phone.status === PhoneEnums.Calling
        const muted = inCall && phone.isMuted
        const held = inCall && phone.isHeld
        const who = phone.remoteName.length > 0 ? phone.remoteName
                  : phone.remoteNumber.length > 0 ? Texts.formatPhoneNumber(phone.remoteNumber)
                  : Texts.l10n.text("callUnknownNumber")
        if (!speak) {
            // The state when the view starts is not news.
        } else if (ringing && !announcer.wasRinging) {
            announcer.say(Texts.l10n.text("callSpokenIncoming", { name: who }))
        } else if (inCall && !announcer.wasInCall) {
            announcer.say(Texts.l10n.text("callSpokenConnected", { name: who }))
        } else if (!busy && announcer.wasBusy) {
            announcer.say(Texts.l10n.text("callSpokenEnded"))
        } else if (inCall && muted !== announcer.wasMuted) {
            announcer.say(Texts.l10n.text(muted ? "callMicrophoneMuted" : "callSpokenUnmuted"))
        } else if (inCall && held !== announcer.wasHeld) {
            announcer.say(Texts.l10n.text(held ? "callOnHold" : "callSpokenResumed"))
        }
        announcer.wasRinging = ringing
        announcer.wasInCall = inCall
        announcer.wasBusy = busy
        announcer.wasMuted = muted
        announcer.wasHeld = held
    }

    objectName: "callAnnouncer"
    onPhoneChanged: announcer.follow(true)
    Component.onCompleted: announcer.follow(false)
}
