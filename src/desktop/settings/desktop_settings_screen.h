#pragma once
// The desktop settings screen: its five sections (account, sound and devices, notifications, keyboard
// shortcuts, general) and what they write. Do-not-disturb is judged on the desktop clock: the two
// chips' ends and the box's title and text are plain functions of the preferences and "now".

#include "core/task_guard.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/window/desktop_window.h"
#include "features/session_views/screen_model.h"
#include "l10n/app_localizations.h"

#include <QString>
#include <QVariantList>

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

class AuthController;
class DesktopSystem;
class DesktopTestSound;
class LocaleController;

// What the settings screen reads and writes, its sections but the account. Every change is applied at
// once through the owner of the value; there is no saving.
class DesktopSettingsModel : public vq::ScreenModel {
    Q_OBJECT
    // [{key, label, icon}] of the five sections, in their order.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The signed-in primary number as stored, and the PBX's host; empty when signed out.
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString host READ host NOTIFY changed)
    Q_PROPERTY(bool mac READ mac NOTIFY changed)
    Q_PROPERTY(QString ringsBody READ ringsBody NOTIFY changed)
    // The start at sign-in as the system holds it: known once read (and readable), then its value.
    // The system starts programs at sign-in (the start switch is offered only then).
    Q_PROPERTY(bool launchOffered READ launchOffered NOTIFY changed)
    Q_PROPERTY(bool launchKnown READ launchKnown NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(bool keepInBackground READ keepInBackground NOTIFY changed)
    // Whether the desktop has a notification area: keeping the program in the background needs one.
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY changed)
    // "light", "dark" or "system"
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    // "" (the system's), "pl" or "en"
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QVariantList themeOptions READ themeOptions NOTIFY changed)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY changed)
    // The do-not-disturb box, judged on the desktop clock whenever it is read.
    Q_PROPERTY(bool quietInForce READ quietInForce NOTIFY changed)
    Q_PROPERTY(QString quietTitle READ quietTitle NOTIFY changed)
    Q_PROPERTY(QString quietText READ quietText NOTIFY changed)
    Q_PROPERTY(bool declineWhenQuiet READ declineWhenQuiet NOTIFY changed)
    Q_PROPERTY(bool chatSound READ chatSound NOTIFY changed)
    Q_PROPERTY(bool incomingOverOtherWindows READ incomingOverOtherWindows NOTIFY changed)
    Q_PROPERTY(bool miniWindowDuringCall READ miniWindowDuringCall NOTIFY changed)
    // A test sound is being started: its button waits.
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
public:
    using ScreenModel::ScreenModel;
    ~DesktopSettingsModel() override;

    QVariantList sections() const;
    bool signedIn() const;
    QString number() const;
    QString host() const;
    bool mac() const;
    QString ringsBody() const;
    bool launchOffered() const { return m_launchOffered; }
    bool launchKnown() const { return m_launch.has_value(); }
    bool launchAtLogin() const { return m_launch.value_or(false); }
    bool keepInBackground() const { return prefs().keepInBackground; }
    bool trayAvailable() const;
    QString themeMode() const;
    QString language() const;
    QVariantList themeOptions() const;
    QVariantList languageOptions() const;
    bool quietInForce() const;
    QString quietTitle() const;
    QString quietText() const;
    bool declineWhenQuiet() const { return prefs().declineCallsWhenQuiet; }
    bool chatSound() const { return prefs().chatSound; }
    bool incomingOverOtherWindows() const { return prefs().incomingOverOtherWindows; }
    bool miniWindowDuringCall() const { return prefs().miniWindowDuringCall; }
    bool testing() const { return m_testing; }

    // Registers or removes the start at sign-in, then reads it again from the system.
    Q_INVOKABLE void setLaunchAtLogin(bool on);
    Q_INVOKABLE void setKeepInBackground(bool on);
    Q_INVOKABLE void chooseTheme(const QString &mode);
    // "" follows the system.
    Q_INVOKABLE void chooseLanguage(const QString &code);
    Q_INVOKABLE void quietForHour();
    Q_INVOKABLE void quietTillTomorrow();
    Q_INVOKABLE void quietOff();
    Q_INVOKABLE void setDeclineWhenQuiet(bool on);
    Q_INVOKABLE void setChatSound(bool on);
    Q_INVOKABLE void setIncomingOverOtherWindows(bool on);
    Q_INVOKABLE void setMiniWindowDuringCall(bool on);
    // Plays the ring once on the system's output; a press while one starts does nothing.
    Q_INVOKABLE void playTestSound();

protected:
    void wire(Scope &scope) override;

private:
    const DesktopPreferences &prefs() const;
    void change(DesktopPreferencesChange change);
    Task<> readLaunch();
    Task<> writeLaunch(bool on);

    AuthController *m_auth = nullptr;
    DesktopPreferencesController *m_preferences = nullptr;
    LocaleController *m_locale = nullptr;
    DesktopClock *m_clock = nullptr;
    DesktopTrayAvailability *m_tray = nullptr;
    std::shared_ptr<DesktopSystem> m_system;
    std::shared_ptr<DesktopTestSound> m_sound;
    std::optional<bool> m_launch;
    bool m_launchOffered = false;
    bool m_testing = false;
    TaskGuard m_tasks;
};

} // namespace vq
