#pragma once
// The preferences of the desktop edition, kept in secure storage as one JSON object under
// "velloquin.desktop.preferences".

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "core/task.h"

namespace vq {

class SecureKeyValueStorage;

inline const QString desktopPreferencesKey = QStringLiteral("velloquin.desktop.preferences");

enum class ThemeMode { system, light, dark };

QString wireName(ThemeMode mode);
// Unknown names give system.
ThemeMode themeModeFromWire(const QString &name);

struct DesktopPreferences : CopyWith<DesktopPreferences> {
    ThemeMode themeMode = ThemeMode::system;

    QJsonObject toJson() const;
    static DesktopPreferences fromJson(const QJsonObject &json);
    friend bool operator==(const DesktopPreferences &a, const DesktopPreferences &b) { return a.themeMode == b.themeMode; }
};

class DesktopPreferencesController : public QObject {
    Q_OBJECT
public:
    // Starts with the defaults and restores the stored preferences right after.
    explicit DesktopPreferencesController(Scope &scope, QObject *parent = nullptr);

    const DesktopPreferences &state() const { return m_state; }
    ThemeMode themeMode() const { return m_state.themeMode; }

    // Applies at once, then stores. Entries of the stored object this build does not know are kept.
    // A storage failure fails the returned task; the preference stays applied.
    Task<> setThemeMode(ThemeMode mode);

    // Completes when the stored preferences have been read (or could not be).
    Task<> restored();

Q_SIGNALS:
    void stateChanged();
    // Only when the theme mode changes.
    void themeModeChanged();
    void restoreFinished();

private:
    Task<> restore();
    void apply(DesktopPreferences next);

    SecureKeyValueStorage &m_storage;
    DesktopPreferences m_state;
    QJsonObject m_stored;
    quint64 m_changes = 0;
    bool m_restored = false;
    TaskGuard m_tasks;
};

extern const Provider<DesktopPreferencesController> desktopPreferencesProvider;

} // namespace vq
