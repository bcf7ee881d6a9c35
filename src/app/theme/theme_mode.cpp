/*
 * Converts theme modes to and from their text names and supplies the default source of the user's
 * choice, which starts at system.
 */
#include "app/theme/theme_mode.h"

namespace vq {

QString wireName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromWire(const QString &name)
{
    // The comparison is case-sensitive, so "Dark" falls through to system.
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

const Provider<Observable<ThemeMode>> chosenThemeModeProvider{
    "chosenThemeModeProvider", [](Scope &) { return std::make_shared<Observable<ThemeMode>>(ThemeMode::system); }};

} // namespace vq
