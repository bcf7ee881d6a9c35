#include "desktop/preferences/desktop_preferences.h"

#include "core/detached_task.h"
#include "core/secure_key_value_storage.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>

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
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

QJsonObject DesktopPreferences::toJson() const { return QJsonObject{{QStringLiteral("themeMode"), wireName(themeMode)}}; }

DesktopPreferences DesktopPreferences::fromJson(const QJsonObject &json)
{
    DesktopPreferences preferences;
    preferences.themeMode = themeModeFromWire(json.value(QStringLiteral("themeMode")).toString());
    return preferences;
}

DesktopPreferencesController::DesktopPreferencesController(Scope &scope, QObject *parent)
    : QObject(parent)
    , m_storage(scope.read(secureKeyValueStorageProvider))
{
    runDetached(restore(), "Reading the desktop preferences");
}

Task<> DesktopPreferencesController::restore()
{
    const quint64 changes = m_changes;
    std::optional<QString> stored;
    try {
        stored = co_await m_tasks(m_storage.read(desktopPreferencesKey));
    } catch (const SecureStorageException &) {
        // Without storage the defaults stay in force.
    }
    if (stored) {
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
        if (document.isObject())
            m_stored = document.object();
        // A choice made while the stored copy was read wins over it.
        if (changes == m_changes)
            apply(DesktopPreferences::fromJson(m_stored));
    }
    m_restored = true;
    Q_EMIT restoreFinished();
}

Task<> DesktopPreferencesController::restored()
{
    if (!m_restored)
        co_await qCoro(this, &DesktopPreferencesController::restoreFinished);
}

void DesktopPreferencesController::apply(DesktopPreferences next)
{
    if (next == m_state)
        return;
    const bool themeChanged = next.themeMode != m_state.themeMode;
    m_state = std::move(next);
    Q_EMIT stateChanged();
    if (themeChanged)
        Q_EMIT themeModeChanged();
}

Task<> DesktopPreferencesController::setThemeMode(ThemeMode mode)
{
    ++m_changes;
    apply(m_state.copyWith([mode](DesktopPreferences &p) { p.themeMode = mode; }));
    const QJsonObject own = m_state.toJson();
    for (auto it = own.begin(); it != own.end(); ++it)
        m_stored.insert(it.key(), it.value());
    co_await m_storage.write(desktopPreferencesKey, QString::fromUtf8(QJsonDocument(m_stored).toJson(QJsonDocument::Compact)));
}

const Provider<DesktopPreferencesController> desktopPreferencesProvider{
    "desktopPreferencesProvider", [](Scope &scope) { return std::make_shared<DesktopPreferencesController>(scope); }};

} // namespace vq
