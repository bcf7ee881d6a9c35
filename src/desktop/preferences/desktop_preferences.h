#pragma once
// The preferences of the desktop edition: window, calls, notices and sound devices. Kept on this
// computer only, as one JSON object in secure storage under "velloquin.desktop.preferences", and
// untouched by signing out.

#include "app/theme/theme_mode.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "desktop/preferences/local_date_time.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "core/task.h"

#include <functional>
#include <optional>
#include <vector>

namespace vq {

class SecureKeyValueStorage;

inline const QString desktopPreferencesKey = QStringLiteral("velloquin.desktop.preferences");

struct DesktopPreferences : CopyWith<DesktopPreferences> {
    // Closing the window hides it to the notification area instead of quitting.
    bool keepInBackground = true;
    ThemeMode themeMode = ThemeMode::system;
    // An incoming call turns a hidden or unfocused window into the compact incoming-call card.
    bool incomingOverOtherWindows = true;
    // During a call the window may shrink to the mini call window.
    bool miniWindowDuringCall = true;
    bool chatSound = true;
    // Do-not-disturb is on until this moment (a past moment simply stops counting).
    std::optional<LocalDateTime> doNotDisturbUntil;
    // While do-not-disturb is on, incoming calls are declined instead of ringing.
    bool declineCallsWhenQuiet = false;
    // Chosen devices; none is the system default.
    std::optional<QString> microphoneId;
    std::optional<QString> speakerId;

    // True when do-not-disturb is set and time is strictly before its end.
    bool quietAt(LocalDateTime time) const { return doNotDisturbUntil && time < *doNotDisturbUntil; }

    // All nine keys, in their fixed order, nulls included.
    QByteArray toJson() const;
    // None when a boolean or text key holds another JSON type: such a record is not applied.
    static std::optional<DesktopPreferences> fromJson(const QJsonObject &json);

    friend bool operator==(const DesktopPreferences &a, const DesktopPreferences &b)
    {
        return a.keepInBackground == b.keepInBackground && a.themeMode == b.themeMode
            && a.incomingOverOtherWindows == b.incomingOverOtherWindows
            && a.miniWindowDuringCall == b.miniWindowDuringCall && a.chatSound == b.chatSound
            && a.doNotDisturbUntil == b.doNotDisturbUntil && a.declineCallsWhenQuiet == b.declineCallsWhenQuiet
            && a.microphoneId == b.microphoneId && a.speakerId == b.speakerId;
    }
};

using DesktopPreferencesChange = std::function<DesktopPreferences(const DesktopPreferences &)>;

class DesktopPreferencesController : public QObject {
    Q_OBJECT
public:
    // Starts with the defaults and restores the stored record right after.
    explicit DesktopPreferencesController(std::shared_ptr<SecureKeyValueStorage> storage, QObject *parent = nullptr);

    const DesktopPreferences &state() const { return m_state; }
    ThemeMode themeMode() const { return m_state.themeMode; }

    // Applies the change at once, then stores the record; completes when it is stored. A failed write
    // is ignored (the record is written again with the next change). A change made while the stored
    // record is still being read is applied to that record once it is read, and stored then.
    Task<> update(DesktopPreferencesChange change);
    // Do-not-disturb until the given moment; none ends it.
    Task<> quietUntil(std::optional<LocalDateTime> time);

    // Completes when the stored record has been read (or could not be).
    Task<> restored();

Q_SIGNALS:
    void stateChanged();
    // Only when the theme mode changes.
    void themeModeChanged();
    void restoreFinished();

private:
    Task<> restore();
    Task<> store();
    void apply(DesktopPreferences next);

    std::shared_ptr<SecureKeyValueStorage> m_storage;
    DesktopPreferences m_state;
    // Changes made before the stored record was read, replayed on it.
    std::vector<DesktopPreferencesChange> m_early;
    bool m_restored = false;
    TaskGuard m_tasks;
};

extern const Provider<DesktopPreferencesController> desktopPreferencesProvider;

// The clock every do-not-disturb test reads; tests replace it.
struct DesktopClock {
    std::function<LocalDateTime()> now = localNow;
};
extern const Provider<DesktopClock> desktopClockProvider;

} // namespace vq
