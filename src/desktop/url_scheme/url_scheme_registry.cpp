#include "desktop/url_scheme/url_scheme_registry.h"

namespace vq {

QString quotedWindowsPath(const QString &path)
{
    return QLatin1Char('"') + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char('"');
}

QString windowsUrlSchemeCommand(const QString &executablePath)
{
    // Both the program and the link quoted, so that neither a space in the program's folder nor one in
    // a link changes what runs.
    return quotedWindowsPath(executablePath) + QStringLiteral(" \"%1\"");
}

std::vector<UrlSchemeEntry> windowsUrlSchemeEntries(const QString &executablePath)
{
    const QString schemeKey = QStringLiteral("Software\\Classes\\velloquin");
    return {
        {schemeKey, QString(), QStringLiteral("URL:Velloquin")},
        {schemeKey, QStringLiteral("URL Protocol"), QString()},
        {QStringLiteral("Software\\Classes\\velloquin\\shell\\open\\command"), QString(),
         windowsUrlSchemeCommand(executablePath)},
    };
}

void registerWindowsUrlScheme(UserRegistry &registry, const QString &executablePath)
{
    try {
        for (const UrlSchemeEntry &entry : windowsUrlSchemeEntries(executablePath)) {
            registry.openKey(entry.key);
            if (registry.readString(entry.key, entry.name) != entry.value)
                registry.writeString(entry.key, entry.name, entry.value);
        }
    } catch (const RegistryException &) {
        // Registering is best effort: the application works without it.
    }
}

} // namespace vq
