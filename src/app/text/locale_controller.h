#pragma once
// The language of the application: the user's choice, kept in secure storage, or the system's.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "l10n/app_localizations.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/task.h"

#include <optional>

namespace vq {

class SecureKeyValueStorage;

// The secure-storage key of the chosen language code.
inline const QString localeStorageKey = QStringLiteral("velloquin.locale");

struct LocaleState : CopyWith<LocaleState> {
    // "pl" or "en"; none while the system's language is followed.
    std::optional<QString> chosen;

    friend bool operator==(const LocaleState &a, const LocaleState &b) { return a.chosen == b.chosen; }
};

// The system's preferred languages, in the user's order (language tags such as "de-DE").
inline const Provider<Observable<QStringList>> systemLanguagesProvider{
    "systemLanguagesProvider",
    [](Scope &) { return std::make_shared<Observable<QStringList>>(QLocale::system().uiLanguages()); }};

// Which language the application shows: the choice when there is one, else the first of the system's
// languages that is Polish or English, else Polish. Gives "pl" or "en".
QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages);

class LocaleController : public QObject {
    Q_OBJECT
public:
    // Starts with no choice and reads the stored one in a task of its own right after.
    // systemLanguages: the system's preferred languages, as they change.
    LocaleController(SecureKeyValueStorage &storage, Observable<QStringList> &systemLanguages);

    const LocaleState &state() const { return m_state; }

    // Sets the choice at once (none: follow the system), then stores it: writes the language code
    // under "velloquin.locale", or deletes the key for none. Completes when storage has; a storage
    // failure fails the returned task and the state keeps the new choice. A code other than "pl" or
    // "en" is a programming error (std::invalid_argument) and changes nothing.
    Task<> select(std::optional<QString> locale);

    // The language shown now, "pl" or "en" (see resolveLanguage).
    QString language() const;
    // The catalogue of that language. It is also the catalogue for places without a user interface
    // (tray, notices, the call presenter), so that they always speak the language of the window.
    const AppLocalizations &l10n() const { return lookupAppLocalizations(language()); }

    // Whether the stored choice has been read (and applied when there was one).
    bool restored() const { return m_restored; }

Q_SIGNALS:
    void stateChanged();
    // The stored choice has been read, whatever it held.
    void restoreFinished();
    // language() changed, through the choice or through the system's languages.
    void languageChanged();

private:
    Task<> store(std::optional<QString> locale);
    Task<> restore();
    void setState(LocaleState state);

    SecureKeyValueStorage &m_storage;
    Observable<QStringList> &m_systemLanguages;
    LocaleState m_state;
    QString m_language;
    // Counts choices made by select(), so that a restore that completes after one does not undo it.
    quint64 m_generation = 0;
    bool m_restored = false;
    TaskGuard m_tasks;
};

extern const Provider<LocaleController> localeControllerProvider;

// The catalogue for code that has no user interface at hand (tray, system notices, the call
// presenter): the catalogue of the language the window shows.
const AppLocalizations &catalogueOutsideUi(Scope &scope);

} // namespace vq
