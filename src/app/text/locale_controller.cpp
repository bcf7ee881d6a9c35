/*
 * Keeps the language in force by resolving the user's choice against the system's languages. After
 * construction every change, whether from select(), the restore at start or the system's
 * languages, goes through setState, which recomputes the language and emits the signals. The
 * restore runs later from the event loop and gives way to a choice made before it completes.
 */
#include "locale_controller.h"

#include "core/detached_task.h"
#include "core/secure_key_value_storage.h"


#include <stdexcept>

namespace vq {

const Provider<LocaleController> localeControllerProvider{
    "localeControllerProvider", [](Scope &scope) {
        return std::make_shared<LocaleController>(scope.read(secureKeyValueStorageProvider),
                                                  scope.read(systemLanguagesProvider));
    }};

const AppLocalizations &catalogueOutsideUi(Scope &scope) { return scope.read(localeControllerProvider).l10n(); }

QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages)
{
    if (chosen && isSupportedLanguage(*chosen))
        return *chosen;
    // The user's order decides: for "de-DE", "en-GB", "pl-PL" with no choice, German is passed
    // over and "en" wins.
    for (const QString &tag : systemLanguages) {
        const QString code = canonicalLanguageCode(tag);
        if (isSupportedLanguage(code))
            return code;
    }
    return QStringLiteral("pl");
}

LocaleController::LocaleController(SecureKeyValueStorage &storage, Observable<QStringList> &systemLanguages)
    : m_storage(storage)
    , m_systemLanguages(systemLanguages)
{
    m_language = resolveLanguage(m_state.chosen, m_systemLanguages.value());
    // Passing the same state again re-resolves the language. While a choice is in force this emits
    // nothing.
    connect(&m_systemLanguages, &ObservableBase::changed, this, [this] { setState(m_state); });
    // Queued so that the creator can connect to the signals before the restore starts; a
    // controller destroyed before then drops the call.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(restore(), "Reading the chosen language"); }, Qt::QueuedConnection);
}

QString LocaleController::language() const { return m_language; }

void LocaleController::setState(LocaleState state)
{
    // Compared before m_state is overwritten. Both members are updated before either signal, so a
    // slot sees a matching state and language.
    const bool stateChanges = !(state == m_state);
    m_state = std::move(state);
    const QString language = resolveLanguage(m_state.chosen, m_systemLanguages.value());
    const bool languageChanges = language != m_language;
    m_language = language;
    if (stateChanges)
        Q_EMIT stateChanged();
    if (languageChanges)
        Q_EMIT languageChanged();
}

// Not a coroutine itself: the exception and the new state come at the call, not when the task is
// awaited.
Task<> LocaleController::select(std::optional<QString> locale)
{
    if (locale && !isSupportedLanguage(*locale))
        throw std::invalid_argument("No catalogue for the language \"" + locale->toStdString() + "\"");
    ++m_generation;
    setState(m_state.copyWith([&](LocaleState &s) { s.chosen = locale; }));
    return store(std::move(locale));
}

// Takes the code by value, so the coroutine owns it while suspended.
Task<> LocaleController::store(std::optional<QString> locale)
{
    if (locale)
        co_await m_storage.write(localeStorageKey, *locale);
    else
        co_await m_storage.remove(localeStorageKey);
}

Task<> LocaleController::restore()
{
    std::optional<QString> stored;
    try {
        stored = co_await m_tasks(m_storage.read(localeStorageKey));
    } catch (const SecureStorageException &) {
        // Unreadable storage: the system's language stays in force.
    }
    // A choice made meanwhile is newer than the stored one. The application only ever writes "pl" or
    // "en"; any other stored code is not a choice it can show.
    if (m_generation == 0 && stored && isSupportedLanguage(*stored))
        setState(m_state.copyWith([&](LocaleState &s) { s.chosen = *stored; }));
    // Reached after a failed read too, and after the state is set, so listeners to restoreFinished
    // find the final language.
    m_restored = true;
    Q_EMIT restoreFinished();
}

} // namespace vq
