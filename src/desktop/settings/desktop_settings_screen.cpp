/*
 * Backs the desktop settings screen: it reads preferences, language, sign-in, tray and clock
 * through the objects that wire() collects, and sends each choice back to the object that owns it.
 * The setters do not store the new value here; the owner's stateChanged signal is passed on as
 * changed(), and QML reads the getters again. Starting at sign-in is the exception, being read
 * from the system asynchronously and kept in m_launch. Getters can run before wire(), so they test
 * their pointer or attached() first.
 */
#include "desktop/settings/desktop_settings_screen.h"

#include "app/text/locale_controller.h"
#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "desktop/settings/desktop_account.h"
#include "desktop/sound/ringtone.h"
#include "desktop/system/desktop_system.h"
#include "features/auth/auth_controller.h"

#include <QTimer>
#include <QUrl>

namespace vq {

// Gives the key of a text, not the text itself. The general section leaves the switch and shares
// the return at the end, so a value outside the enum still gets a valid key.
const char *settingsSectionLabel(DesktopSettingsSection section)
{
    switch (section) {
    case DesktopSettingsSection::account:
        return "deskSectionAccount";
    case DesktopSettingsSection::sound:
        return "soundDevicesTitle";
    case DesktopSettingsSection::notifications:
        return "deskSectionNotifications";
    case DesktopSettingsSection::shortcuts:
        return "shortcutList";
    case DesktopSettingsSection::general:
        break;
    }
    return "deskSectionGeneral";
}

LocalDateTime quietForAnHour(LocalDateTime now) { return now + std::chrono::seconds(3600); }

LocalDateTime quietUntilTomorrow(LocalDateTime now)
{
    // Counts from the calendar date and not from the hour: at 23:00 the quiet lasts 9 hours, while
    // at 00:30 it runs to 08:00 on the following date, 31.5 hours later.
    const auto today = std::chrono::floor<std::chrono::days>(now);
    return LocalDateTime(today + std::chrono::days(1) + std::chrono::hours(8));
}

QuietBox quietBox(const AppLocalizations &l10n, const DesktopPreferences &preferences, LocalDateTime now,
                  const std::optional<QString> &number)
{
    QuietBox box;
    box.inForce = preferences.quietAt(now);
    if (box.inForce) {
        // The dereference relies on quietAt() being true only while an end is set. Just the hour
        // and minute are shown, without a date.
        const QString end = formatSkeleton(l10n.localeName(), u"Hm", wallClockOf(*preferences.doNotDisturbUntil));
        box.title = l10n.text(u"deskQuietUntil", {{QStringLiteral("time"), end}});
    } else {
        box.title = l10n.text(u"deskQuietOff");
    }
    // The number is named only while the quiet is in force and a number was given; otherwise the
    // general text stands.
    if (box.inForce && number)
        box.text = l10n.text(u"deskQuietNumber", {{QStringLiteral("number"), *number}});
    else
        box.text = l10n.text(u"deskQuietGeneral");
    return box;
}

// Keeps the host alone, without scheme, port or path; a text with no host in it gives an empty
// string.
QString pbxHostOf(const QString &apiUrl) { return QUrl(apiUrl).host(); }

namespace {

const AuthSignedIn *signedInOf(const AuthController *auth)
{
    // A missing controller and any state other than signed in both give null. The pointer leads
    // into the controller's own state, so use it at once and do not keep it across a state change.
    return auth ? std::get_if<AuthSignedIn>(&auth->state()) : nullptr;
}

} // namespace

DesktopSettingsModel::~DesktopSettingsModel() = default;

void DesktopSettingsModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    m_preferences = &scope.read(desktopPreferencesProvider);
    m_locale = &scope.read(localeControllerProvider);
    m_clock = &scope.read(desktopClockProvider);
    m_tray = &scope.read(desktopTrayAvailabilityProvider);
    m_system = scope.share(desktopSystemProvider);
    m_sound = scope.share(desktopTestSoundProvider);
    connect(m_auth, &AuthController::stateChanged, this, &DesktopSettingsModel::changed);
    connect(m_preferences, &DesktopPreferencesController::stateChanged, this, &DesktopSettingsModel::changed);
    connect(m_locale, &LocaleController::stateChanged, this, &DesktopSettingsModel::changed);
    m_launchOffered = scope.read(launchAtLoginSupportProvider).available;
    // Started after m_system is set, because readLaunch() calls it straight away. Where the system
    // offers no such setting, nothing is read and m_launch stays without a value.
    if (m_launchOffered)
        runDetached(readLaunch(), "Reading the start at sign-in");
}

const DesktopPreferences &DesktopSettingsModel::prefs() const
{
    // Static because a reference is returned: the defaults must outlive the call. They let the
    // getters answer before wire() has run.
    static const DesktopPreferences defaults;
    return m_preferences ? m_preferences->state() : defaults;
}

QVariantList DesktopSettingsModel::sections() const
{
    struct Entry {
        const char *key;
        DesktopSettingsSection section;
        const char *icon;
    };
    // The order here is the order on screen. The key is the fixed name of a section, while the
    // label is looked up on each read and so follows the language.
    static constexpr Entry entries[] = {
        {"account", DesktopSettingsSection::account, "circle-user"},
        {"sound", DesktopSettingsSection::sound, "volume-2"},
        {"notifications", DesktopSettingsSection::notifications, "bell"},
        {"shortcuts", DesktopSettingsSection::shortcuts, "keyboard"},
        {"general", DesktopSettingsSection::general, "settings"},
    };
    QVariantList list;
    // The labels need the texts, which are there only once the model is attached.
    if (!attached())
        return list;
    for (const Entry &entry : entries) {
        list << QVariantMap{{QStringLiteral("key"), QString::fromLatin1(entry.key)},
                            {QStringLiteral("label"), text(settingsSectionLabel(entry.section))},
                            {QStringLiteral("icon"), QString::fromLatin1(entry.icon)}};
    }
    return list;
}

bool DesktopSettingsModel::signedIn() const { return signedInOf(m_auth) != nullptr; }

QString DesktopSettingsModel::number() const
{
    const AuthSignedIn *in = signedInOf(m_auth);
    return in ? in->identity.primaryNumber : QString();
}

QString DesktopSettingsModel::host() const
{
    const AuthSignedIn *in = signedInOf(m_auth);
    return in ? pbxHostOf(in->session.apiUrl) : QString();
}

bool DesktopSettingsModel::mac() const { return attached() && platform().os == AppOs::macos; }

QString DesktopSettingsModel::ringsBody() const
{
    if (!attached())
        return {};
    if (signedIn())
        return text("deskRingsNumber", {{QStringLiteral("number"), number()}});
    return text("deskRingsGeneral");
}

// Until wire() has run the tray counts as available.
bool DesktopSettingsModel::trayAvailable() const { return !m_tray || m_tray->now(); }

QString DesktopSettingsModel::themeMode() const { return wireName(prefs().themeMode); }

QString DesktopSettingsModel::language() const
{
    // An empty text stands for "no language chosen" and matches the first entry of
    // languageOptions(); chooseLanguage() turns it back into no value.
    return m_locale ? m_locale->state().chosen.value_or(QString()) : QString();
}

QVariantList DesktopSettingsModel::themeOptions() const
{
    if (!attached())
        return {};
    // The values go back through chooseTheme() to themeModeFromWire() and are compared with
    // themeMode(), so they must stay equal to the wire names.
    return {QVariantMap{{QStringLiteral("value"), QStringLiteral("light")},
                        {QStringLiteral("label"), text("deskThemeLight")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("dark")},
                        {QStringLiteral("label"), text("deskThemeDark")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("system")},
                        {QStringLiteral("label"), text("deskThemeSystem")}}};
}

QVariantList DesktopSettingsModel::languageOptions() const
{
    if (!attached())
        return {};
    return {
        QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), text("deskLanguageSystem")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("pl")}, {QStringLiteral("label"), text("languagePolish")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("en")},
                    {QStringLiteral("label"), text("languageEnglish")}}};
}

// Judged against the clock on each read, so the answer can differ between two reads with no
// preference changed.
bool DesktopSettingsModel::quietInForce() const { return m_clock && prefs().quietAt(m_clock->now()); }

QString DesktopSettingsModel::quietTitle() const
{
    if (!attached())
        return {};
    // number() gives an empty text when signed out, not a missing one. Passing nullopt instead
    // keeps quietBox() from wording a sentence around an empty number.
    return quietBox(l10n(), prefs(), m_clock->now(), signedIn() ? std::optional(number()) : std::nullopt).title;
}

QString DesktopSettingsModel::quietText() const
{
    if (!attached())
        return {};
    return quietBox(l10n(), prefs(), m_clock->now(), signedIn() ? std::optional(number()) : std::nullopt).text;
}

void DesktopSettingsModel::change(DesktopPreferencesChange change)
{
    // The change is a function from the current preferences to new ones, so a setter names its own
    // field and copyWith() carries the others over. Before wire() a change is dropped.
    if (m_preferences)
        runDetached(m_preferences->update(std::move(change)), "Changing a desktop preference");
}

Task<> DesktopSettingsModel::readLaunch()
{
    std::optional<bool> value;
    try {
        value = co_await m_tasks(m_system->launchAtLogin());
    } catch (const std::exception &) {
        // Unknown: the switch stays off and disabled.
    }
    // Assigned after success and failure alike, so a failed read also clears a value known from
    // before.
    m_launch = value;
    Q_EMIT changed();
}

Task<> DesktopSettingsModel::writeLaunch(bool on)
{
    try {
        co_await m_tasks(m_system->setLaunchAtLogin(on));
    } catch (const std::exception &) {
        // The switch shows what the system holds, read again below.
    }
    // Runs whether the write worked or not, and m_launch is not set to the wanted value directly:
    // if switching on is refused, the read gives false and the switch goes back to off.
    co_await m_tasks(readLaunch());
}

void DesktopSettingsModel::setLaunchAtLogin(bool on)
{
    // Tests that m_launch holds a value, not that the value is true: a known "off" passes, while a
    // state not yet read or not readable blocks the change.
    if (m_system && m_launchOffered && m_launch)
        runDetached(writeLaunch(on), "Changing the start at sign-in");
}

void DesktopSettingsModel::setKeepInBackground(bool on)
{
    // The flag is captured by value in both functions, because the update runs detached and may
    // apply them after this setter has returned. The setters below do the same.
    change([on](const DesktopPreferences &p) {
        return p.copyWith([on](DesktopPreferences &c) { c.keepInBackground = on; });
    });
}

void DesktopSettingsModel::chooseTheme(const QString &mode)
{
    // Converted before the function is made, so that it holds the theme itself and no reference to
    // the caller's text.
    const ThemeMode theme = themeModeFromWire(mode);
    change([theme](const DesktopPreferences &p) {
        return p.copyWith([theme](DesktopPreferences &c) { c.themeMode = theme; });
    });
}

void DesktopSettingsModel::chooseLanguage(const QString &code)
{
    if (!m_locale)
        return;
    // An empty code becomes no value, which hands the choice back to the system's language.
    std::optional<QString> locale;
    if (!code.isEmpty())
        locale = code;
    runDetached(m_locale->select(locale), "Choosing the language");
}

void DesktopSettingsModel::quietForHour()
{
    // Testing m_preferences covers m_clock too, as wire() sets both. The end is fixed at the
    // press: 23:30 gives 00:30 on the next date.
    if (m_preferences)
        runDetached(m_preferences->quietUntil(quietForAnHour(m_clock->now())), "Setting do-not-disturb");
}

void DesktopSettingsModel::quietTillTomorrow()
{
    if (m_preferences)
        runDetached(m_preferences->quietUntil(quietUntilTomorrow(m_clock->now())), "Setting do-not-disturb");
}

void DesktopSettingsModel::quietOff()
{
    // No end time means no quiet period, so this ends either kind, the hour or the one until
    // tomorrow.
    if (m_preferences)
        runDetached(m_preferences->quietUntil(std::nullopt), "Ending do-not-disturb");
}

void DesktopSettingsModel::setDeclineWhenQuiet(bool on)
{
    change([on](const DesktopPreferences &p) {
        return p.copyWith([on](DesktopPreferences &c) { c.declineCallsWhenQuiet = on; });
    });
}

void DesktopSettingsModel::setChatSound(bool on)
{
    change([on](const DesktopPreferences &p) { return p.copyWith([on](DesktopPreferences &c) { c.chatSound = on; }); });
}

void DesktopSettingsModel::setIncomingOverOtherWindows(bool on)
{
    change([on](const DesktopPreferences &p) {
        return p.copyWith([on](DesktopPreferences &c) { c.incomingOverOtherWindows = on; });
    });
}

void DesktopSettingsModel::setMiniWindowDuringCall(bool on)
{
    change([on](const DesktopPreferences &p) {
        return p.copyWith([on](DesktopPreferences &c) { c.miniWindowDuringCall = on; });
    });
}

void DesktopSettingsModel::playTestSound()
{
    // A press during a running test is dropped, as is one before wire() has supplied the sound.
    if (m_testing || !m_sound)
        return;
    m_testing = true;
    Q_EMIT changed();
    try {
        // An exception must not leave this method, or the timer below would not be set and
        // m_testing would stay true, blocking later presses.
        m_sound->play();
    } catch (const std::exception &) {
        // Nothing is reported: the button is usable again.
    }
    // Enabled again once this press has been handled; the sound itself ignores a press while it starts.
    QTimer::singleShot(0, this, [this] {
        // The timer has the model as its context, so this does not run on a model destroyed in the
        // meantime.
        m_testing = false;
        Q_EMIT changed();
    });
}

} // namespace vq
