#pragma once
// The call status the desktop title bar shows beside the product name: "Incoming call" while it
// rings, then "Call" (or "Consultation" during an attended transfer) with the talk time.

#include "features/phone/phone_state.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vq {

class AppLocalizations;

// True while the phone rings, calls, answers or talks: the bar's one-second ticker runs then.
bool titleBarShowsCall(PhoneStatus status);
// "mm:ss" of whole seconds, clamped to 0..359999; minutes are not capped (up to 5999).
QString titleBarTalkTime(qint64 seconds);
// None when no call is active.
std::optional<QString> titleBarStatus(const AppLocalizations &l10n, const PhoneState &phone, const QDateTime &now);

} // namespace vq
