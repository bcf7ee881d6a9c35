/*
 * Maps phone errors and call progress to localized text, and sorts errors into connection trouble
 * and call trouble. The functions keep no state, so the result depends only on the arguments. Both
 * switches over PhoneError go without a default, which lets a compiler warn when a new error is
 * not handled.
 */
#include "features/phone/phone_messages.h"

#include "app/text/messages.h"

namespace vq {

QString phoneErrorMessage(const AppLocalizations &l10n, PhoneError error, const PlatformCapabilities &platform)
{
    switch (error) {
    case PhoneError::Microphone:
        return onDevice(l10n, platform).errorMicrophone();
    case PhoneError::RegistrationFailed:
        return l10n.text(u"phoneErrorRegistrationFailed");
    case PhoneError::ConnectionLost:
        return l10n.text(u"phoneErrorConnectionLost");
    case PhoneError::CallFailed:
        return l10n.text(u"phoneErrorCallFailed");
    case PhoneError::Busy:
        return l10n.text(u"phoneErrorBusy");
    case PhoneError::ConnectionFailed:
        return l10n.text(u"phoneErrorConnectionFailed");
    case PhoneError::ProvisioningFailed:
        return l10n.text(u"phoneErrorProvisioningFailed");
    case PhoneError::SessionExpired:
        return l10n.text(u"phoneErrorSessionExpired");
    case PhoneError::RenewalFailed:
        return l10n.text(u"phoneErrorRenewalFailed");
    case PhoneError::MediaLost:
        return l10n.text(u"phoneErrorMediaLost");
    case PhoneError::AudioDevice:
        return l10n.text(u"phoneErrorAudioDevice");
    case PhoneError::WakeCallLost:
        return l10n.text(u"phoneErrorWakeCallLost");
    case PhoneError::PbxUnreachable:
        return l10n.text(u"phoneErrorPbxUnreachable");
    case PhoneError::InsecureConnection:
        return onDevice(l10n, platform).errorInsecureCalls();
    }
    // Reached only by a value that matches no case; it falls back to the general call failure.
    return l10n.text(u"phoneErrorCallFailed");
}

QString callProgressLabel(const AppLocalizations &l10n, PhoneStatus status)
{
    switch (status) {
    case PhoneStatus::Incoming:
        return l10n.text(u"callProgressIncoming");
    case PhoneStatus::Calling:
        return l10n.text(u"callProgressCalling");
    // Every other status, even an idle one, reads as connecting, so the label makes sense only
    // during call setup.
    default:
        return l10n.text(u"callProgressConnecting");
    }
}

// Test the contained value, not the optional itself: for Busy the result holds false, yet the
// optional converts to true in a condition.
std::optional<bool> pbxConnectionError(std::optional<PhoneError> error)
{
    if (!error)
        return std::nullopt;
    switch (*error) {
    case PhoneError::RegistrationFailed:
    case PhoneError::ConnectionLost:
    case PhoneError::ConnectionFailed:
    case PhoneError::ProvisioningFailed:
    case PhoneError::RenewalFailed:
    case PhoneError::PbxUnreachable:
    // An expired session or an untrusted address also leaves the line down, so both count as
    // connection trouble.
    case PhoneError::SessionExpired:
    case PhoneError::InsecureConnection:
        return true;
    case PhoneError::Microphone:
    case PhoneError::CallFailed:
    case PhoneError::Busy:
    case PhoneError::MediaLost:
    case PhoneError::AudioDevice:
    // The line's fail() keeps WakeCallLost on show over later errors, so a connection failure
    // after it still gives false here when the shown error is passed.
    case PhoneError::WakeCallLost:
        return false;
    }
    return false;
}

} // namespace vq
