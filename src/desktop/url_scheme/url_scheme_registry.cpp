#include "desktop/url_scheme/url_scheme_registry.h"

namespace vq {

std::optional<QString> RecordingRegistry::readString(const QString &key, const QString &name)
{
    for (const Write &value : m_values) {
        if (value.key.compare(key, Qt::CaseInsensitive) == 0 && value.name.compare(name, Qt::CaseInsensitive) == 0)
            return value.value;
    }
    return std::nullopt;
}

void RecordingRegistry::writeString(const QString &key, const QString &name, const QString &value)
{
    if (m_failNextWrite) {
        m_failNextWrite = false;
        throw RegistryException("write refused");
    }
    m_writes.push_back(Write{key, name, value});
    for (Write &stored : m_values) {
        if (stored.key.compare(key, Qt::CaseInsensitive) == 0 && stored.name.compare(name, Qt::CaseInsensitive) == 0) {
            stored.value = value;
            return;
        }
    }
    m_values.push_back(Write{key, name, value});
}

QString urlSchemeCommand(const QString &executablePath)
{
    // A Windows command line: backslashes, and both the program and the link quoted, so that neither a
    // space in the program's folder nor one in a link changes what runs.
    return QLatin1Char('"') + QString(executablePath).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral("\" \"%1\"");
}

void registerWindowsUrlScheme(UserRegistry &registry, const QString &executablePath)
{
    const QString schemeKey = QStringLiteral("Software\\Classes\\velloquin");
    const QString commandKey = QStringLiteral("Software\\Classes\\velloquin\\shell\\open\\command");
    const struct {
        QString key;
        QString name;
        QString value;
    } values[] = {
        {schemeKey, QString(), QStringLiteral("URL:Velloquin")},
        {schemeKey, QStringLiteral("URL Protocol"), QString()},
        {commandKey, QString(), urlSchemeCommand(executablePath)},
    };
    try {
        for (const auto &value : values) {
            if (registry.readString(value.key, value.name) != value.value)
                registry.writeString(value.key, value.name, value.value);
        }
    } catch (const RegistryException &) {
        // Registering is best effort: the application works without it.
    }
}

} // namespace vq
