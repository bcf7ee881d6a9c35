#pragma once
// One sentence for each failure that reaches the user from the PBX link, the REST client and chat (the
// phone's own are in features/phone/phone_messages.h). No state, no side effects; the wording of
// device-dependent texts follows the platform.

#include "app/text/device_copy.h"
#include "core/platform_capabilities.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace vq {

class ApiException;
enum class PbxLinkFailure;

// The device wording of the running system.
DeviceCopy onDevice(const AppLocalizations &l10n, const PlatformCapabilities &platform = PlatformCapabilities::current());

// A failed PBX request. The first matching rule decides: a rejected certificate; no answer (status 0);
// the pairing and sign-in codes; a transport the PBX refuses; too many attempts (429); else a generic
// text.
QString apiErrorMessage(const AppLocalizations &l10n, const ApiException &error,
                        const PlatformCapabilities &platform = PlatformCapabilities::current());

// A failed pairing link: an expired or used code sends the user back to the portal; anything else reads
// as apiErrorMessage.
QString pairingLinkErrorMessage(const AppLocalizations &l10n, const ApiException &error,
                                const PlatformCapabilities &platform = PlatformCapabilities::current());

// A PBX that gave no answer.
QString pbxUnreachableMessage(const AppLocalizations &l10n,
                              const PlatformCapabilities &platform = PlatformCapabilities::current());

// Why a PBX link cannot be used.
QString pbxLinkMessage(const AppLocalizations &l10n, PbxLinkFailure failure,
                       const PlatformCapabilities &platform = PlatformCapabilities::current());

// A hexadecimal fingerprint for reading: upper case in groups of four ("ab12cd34ef" → "AB12 CD34 EF").
QString formatFingerprint(const QString &text);

// A failed chat or collaboration request: no answer, else the text of its code, else a fallback.
QString chatErrorMessage(const AppLocalizations &l10n, const ApiException &error);

// "Missed call" for one, else the count ("3 missed calls").
QString chatMissedCallsLabel(const AppLocalizations &l10n, qint64 calls);

// The accessible text of the chat tab's badge: unread messages, then missed calls, joined by ", ";
// empty when both are 0.
QString chatUnreadLabel(const AppLocalizations &l10n, qint64 messages, qint64 calls);

// Why the system's password store would not keep the sign-in, in the user's language, from what the
// store said (its own words are English, may name D-Bus objects, and go to the log, not into our
// sentences): no store running, locked, access refused, no default collection, a value too long, else
// an error of its own; never empty.
QString secureStoreReason(const AppLocalizations &l10n, const QString &storeMessage);

} // namespace vq
