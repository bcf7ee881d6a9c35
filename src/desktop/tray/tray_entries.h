#pragma once
// What the notification-area icon shows: its tooltip (the product and the phone's state) and its
// menu (who is signed in, availability, dial, open, settings, quit), from the auth and phone states.

#include "features/auth/auth_state.h"
#include "features/phone/phone_state.h"

#include <QString>

#include <optional>
#include <vector>

namespace vq {

class AppLocalizations;

struct DesktopTrayEntry {
    bool separator = false;
    QString key;
    QString label;
    bool enabled = false;
    // None: a plain entry; a value: a check-box entry.
    std::optional<bool> checked;

    static DesktopTrayEntry divider() { return {true, {}, {}, false, std::nullopt}; }
    friend bool operator==(const DesktopTrayEntry &, const DesktopTrayEntry &) = default;
};

inline const QString trayAvailabilityPrefix = QStringLiteral("availability:");

// The state line: a call wins over an error, an error over the line's status.
QString trayStatus(const AppLocalizations &l10n, const PhoneState &phone);
// "Velloquin, " and the state line.
QString trayToolTip(const AppLocalizations &l10n, const PhoneState &phone);
std::vector<DesktopTrayEntry> desktopTrayEntries(const AppLocalizations &l10n, const AuthState &auth,
                                                 const PhoneState &phone);
// The availability a menu key names ("availability:onBreak"), or none.
std::optional<EmployeeAvailability> trayAvailabilityOf(const QString &key);

} // namespace vq
