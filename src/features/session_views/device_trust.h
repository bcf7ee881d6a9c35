#pragma once
// The wording of paired devices and content trust: what a device with limited content access is told,
// how a pairing moment reads, what a failed confirm or disconnect says, and the lines of the pending-
// device banner and of a device row.

#include "app/text/device_copy.h"
#include "features/auth/auth_models.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vq {

class ApiException;
struct PlatformCapabilities;

// The texts of the notice shown to a device with limited content access.
struct ContentLimitCopy {
    QString title;
    QString body;
    // Drawn as a warning: only the portal can lift the limit, and there is no portal access.
    bool strong = false;
    friend bool operator==(const ContentLimitCopy &, const ContentLimitCopy &) = default;
};

// when: the formatted moment since which the device sees content, or none.
ContentLimitCopy contentLimitCopy(const DeviceCopy &copy, const PairedDevice &device,
                                  const std::optional<QString> &when);

// A pairing moment in local time: the full month and day (with the year when it is not this year's),
// ", " and the 24-hour time ("March 4, 14:05").
QString formatPairingMoment(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                            const QTimeZone &zone = QTimeZone::systemTimeZone());

// A failed confirm or disconnect of another device.
QString deviceTrustErrorMessage(const AppLocalizations &l10n, const ApiException &error,
                                const PlatformCapabilities &platform);

// The banner of a device that waits for confirmation. number: the signed-in number, empty when none;
// when: the formatted moment it was added, or none.
QString pendingBannerTitle(const AppLocalizations &l10n, const PairedDevice &device, const QString &number,
                           bool compact);
QString pendingBannerText(const AppLocalizations &l10n, const PairedDevice &device, const std::optional<QString> &when,
                          bool compact);

// The status line of a device row: active now for this device, else its access and when it was last
// seen (lastSeen: the formatted moment).
QString deviceStatusLine(const AppLocalizations &l10n, const PairedDevice &device, const QString &lastSeen);

} // namespace vq
