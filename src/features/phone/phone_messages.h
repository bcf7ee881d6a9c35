#pragma once
// The phone's wording: one sentence for each phone error and the progress of a call being set up. No
// state, no side effects; the wording of device-dependent texts follows the platform.

#include "core/platform_capabilities.h"
#include "features/phone/phone_state.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace vq {

QString phoneErrorMessage(const AppLocalizations &l10n, PhoneError error,
                          const PlatformCapabilities &platform = PlatformCapabilities::current());

// The progress of a call being set up: incoming, calling, else connecting.
QString callProgressLabel(const AppLocalizations &l10n, PhoneStatus status);

// Whether a phone error is a problem of the connection to the PBX; none without an error.
std::optional<bool> pbxConnectionError(std::optional<PhoneError> error);

} // namespace vq
