#include "locale_controller.h"

#include "core/secure_key_value_storage.h"

#include <QPointer>

#include <stdexcept>

namespace vq {

const Provider<LocaleController> localeControllerProvider{
    "localeControllerProvider", [](Scope &scope) { return std::make_shared<LocaleController>(scope); }};

QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages)
{
    if (chosen && isSupportedLanguage(*chosen))
        return *chosen;
    for (const QString &tag : systemLanguages) {
        const QString code = canonicalLanguageCode(tag);
        if (isSupportedLanguage(code))
            return code;
    }
    return QStringLiteral("pl");
}

LocaleController::LocaleController(Scope &scope)
    : m_storage(scope.read(secureKeyValueStorageProvider))
    , m_systemLanguages(scope.read(systemLanguagesProvider))
{
    m_language = resolveLanguage(m_state.chosen, m_systemLanguages.value());
    connect(&m_systemLanguages, &ObservableBase::changed, this, [this] { setState(m_state); });
    QMetaObject::invokeMethod(this, [this] { restore(); }, Qt::QueuedConnection);
}

QString LocaleController::language() const { return m_language; }

void LocaleController::setState(LocaleState state)
{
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

QCoro::Task<> LocaleController::select(std::optional<QString> locale)
{
    if (locale && !isSupportedLanguage(*locale))
        throw std::invalid_argument("No catalogue for the language \"" + locale->toStdString() + "\"");
    ++m_generation;
    setState(m_state.copyWith([&](LocaleState &s) { s.chosen = locale; }));
    if (locale)
        co_await m_storage.write(localeStorageKey, *locale);
    else
        co_await m_storage.remove(localeStorageKey);
}

QCoro::Task<> LocaleController::restore()
{
    QPointer<LocaleController> self(this);
    const quint64 generation = m_generation;
    std::optional<QString> stored;
    try {
        stored = co_await m_storage.read(localeStorageKey);
    } catch (const SecureStorageException &) {
        // Unreadable storage: the system's language stays in force.
        co_return;
    }
    if (!self || generation != m_generation || !stored)
        co_return;
    // The application only ever writes "pl" or "en"; anything else is not a choice it can show.
    if (!isSupportedLanguage(*stored))
        co_return;
    setState(m_state.copyWith([&](LocaleState &s) { s.chosen = *stored; }));
}

} // namespace vq
