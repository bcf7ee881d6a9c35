#include "desktop/settings/desktop_settings_screen.h"

#include "app/text/text_formats.h"
#include "desktop/settings/desktop_account.h"

#include <QUrl>

namespace vq {

const char *settingsSectionLabel(DesktopSettingsSection section)
{
    switch (section) {
    case DesktopSettingsSection::account:
        return "deskSectionAccount";
    case DesktopSettingsSection::sound:
        return "deskSectionSound";
    case DesktopSettingsSection::notifications:
        return "deskSectionNotifications";
    case DesktopSettingsSection::shortcuts:
        return "deskSectionShortcuts";
    case DesktopSettingsSection::general:
        break;
    }
    return "deskSectionGeneral";
}

LocalDateTime quietForAnHour(LocalDateTime now) { return now + std::chrono::seconds(3600); }

LocalDateTime quietUntilTomorrow(LocalDateTime now)
{
    const auto today = std::chrono::floor<std::chrono::days>(now);
    return LocalDateTime(today + std::chrono::days(1) + std::chrono::hours(8));
}

QuietBox quietBox(const AppLocalizations &l10n, const DesktopPreferences &preferences, LocalDateTime now,
                  const std::optional<QString> &number)
{
    QuietBox box;
    box.inForce = preferences.quietAt(now);
    if (box.inForce) {
        const QString end = formatSkeleton(l10n.localeName(), u"Hm", wallClockOf(*preferences.doNotDisturbUntil));
        box.title = l10n.text(u"deskQuietUntil", {{QStringLiteral("time"), end}});
    } else {
        box.title = l10n.text(u"deskQuietOff");
    }
    if (box.inForce && number)
        box.text = l10n.text(u"deskQuietNumber", {{QStringLiteral("number"), *number}});
    else
        box.text = l10n.text(u"deskQuietGeneral");
    return box;
}

QString pbxHostOf(const QString &apiUrl) { return QUrl(apiUrl).host(); }

} // namespace vq
