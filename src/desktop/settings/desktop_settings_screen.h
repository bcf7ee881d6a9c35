#pragma once
// The desktop settings screen: its five sections (account, sound and devices, notifications, keyboard
// shortcuts, general) and what they write. Do-not-disturb is judged on the desktop clock: the two
// chips' ends and the box's title and text are plain functions of the preferences and "now".

#include "desktop/preferences/desktop_preferences.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace vq {

enum class DesktopSettingsSection { account, sound, notifications, shortcuts, general };

// The catalogue key of a section's label.
const char *settingsSectionLabel(DesktopSettingsSection section);

// "For 1 hour": an hour from now.
LocalDateTime quietForAnHour(LocalDateTime now);
// "Until tomorrow, 8:00": 08:00 of the calendar day after today's, also between midnight and 8:00.
LocalDateTime quietUntilTomorrow(LocalDateTime now);

// What the do-not-disturb box says at "now". number: the signed-in primary number, none when signed out.
struct QuietBox {
    bool inForce = false;
    QString title;
    QString text;
};
QuietBox quietBox(const AppLocalizations &l10n, const DesktopPreferences &preferences, LocalDateTime now,
                  const std::optional<QString> &number);

// The host of a PBX address, without scheme, port or path.
QString pbxHostOf(const QString &apiUrl);

} // namespace vq
