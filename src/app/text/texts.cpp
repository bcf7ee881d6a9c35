/*
 * Gives QML the texts and formatters of the language in force. Texts follows the LocaleController:
 * it passes on the controller's signals, and l10n picks the matching Catalogue, made on first use
 * and then kept. A Catalogue ties one language's texts to the platform, the clock and the area
 * wording, so QML passes only what varies from call to call, and the work itself is done by
 * AppLocalizations, the free functions or the bound area functions.
 */
#include "texts.h"

#include "app/text/locale_controller.h"
#include "app/text/messages.h"
#include "app/text/phone_number_format.h"
#include "app/text/text_formats.h"
#include "core/clock.h"

#include <QJSEngine>
#include <QThreadPool>

namespace vq {

namespace {

TextArgs toArgs(const QVariantMap &map)
{
    TextArgs args;
    for (auto it = map.begin(); it != map.end(); ++it)
        args.append({it.key(), it.value().toString()});
    return args;
}

} // namespace

const Provider<Texts> textsProvider{"textsProvider",
                                    [](Scope &scope) { return std::make_shared<Texts>(scope); }};

// The default object has both functions unset, which phoneErrorMessage and callProgressLabel check
// before calling.
const Provider<AreaWording> areaWordingProvider{"areaWordingProvider",
                                                 [](Scope &) { return std::make_shared<AreaWording>(); }};

// The texts, the clock and the area wording are held by reference and must outlive the catalogue;
// the platform is a copy.
Catalogue::Catalogue(const AppLocalizations &l10n, PlatformCapabilities platform, Clock &clock,
                     const AreaWording &areas, QObject *parent)
    : QObject(parent)
    , m_l10n(l10n)
    , m_platform(platform)
    , m_clock(clock)
    , m_areas(areas)
{
}

QString Catalogue::text(const QString &id, const QVariantMap &args) const { return m_l10n.text(id, toArgs(args)); }

QString Catalogue::plural(const QString &id, qint64 n, const QVariantMap &args) const
{
    return m_l10n.plural(id, n, toArgs(args));
}

QString Catalogue::device(const QString &id, const QVariantMap &args) const
{
    return m_l10n.deviceText(id, m_platform.isDesktop(), toArgs(args));
}

QString Catalogue::formatMoment(const QDateTime &moment) const { return vq::formatMoment(m_l10n, moment, m_clock.now()); }

QString Catalogue::formatListTime(const QDateTime &moment) const
{
    return vq::formatListTime(m_l10n, moment, m_clock.now());
}

QString Catalogue::formatDayLabel(const QDateTime &moment) const
{
    return vq::formatDayLabel(m_l10n, moment, m_clock.now());
}

QString Catalogue::formatBytes(qint64 bytes) const { return vq::formatBytes(bytes, m_l10n.localeName()); }

QString Catalogue::phoneErrorMessage(int error) const
{
    return m_areas.phoneError ? m_areas.phoneError(m_l10n, error, m_platform) : QString();
}

QString Catalogue::callProgressLabel(int status) const
{
    return m_areas.callProgress ? m_areas.callProgress(m_l10n, status) : QString();
}

QString Catalogue::secureStoreReason(const QString &storeMessage) const
{
    return vq::secureStoreReason(m_l10n, storeMessage);
}

QString Catalogue::chatUnreadLabel(qint64 messages, qint64 calls) const
{
    return vq::chatUnreadLabel(m_l10n, messages, calls);
}

// The task started at the end takes the language by value and does not touch this object, so it
// may still run after this object is gone.
Texts::Texts(Scope &scope)
    : m_controller(scope.read(localeControllerProvider))
    , m_platform(scope.read(platformCapabilitiesProvider))
    , m_clock(scope.read(clockProvider))
    , m_areas(scope.read(areaWordingProvider))
{
    connect(&m_controller, &LocaleController::languageChanged, this, &Texts::languageChanged);
    // Passed on whatever part of the state changed, so chosenChanged can fire while the choice is
    // the same.
    connect(&m_controller, &LocaleController::stateChanged, this, &Texts::chosenChanged);
    // The catalogue of the language now in force (the stored choice is nearly always the same) is read
    // on Qt's pool while the start goes on: the first page's texts would otherwise wait on its parsing
    // (5-8 ms) while the root is made. A later lookup of the same catalogue waits for this one.
    QThreadPool::globalInstance()->start(
        [english = m_controller.language() == u"en"] { lookupAppLocalizations(english ? u"en" : u"pl"); });
}

Texts::~Texts() = default;

// A language other than "en" gets the Polish catalogue. A switch does not drop the catalogue in
// use before, so a pointer QML still holds stays valid until this object is destroyed.
Catalogue *Texts::l10n() const
{
    const bool english = m_controller.language() == u"en";
    std::unique_ptr<Catalogue> &catalogue = english ? m_english : m_polish;
    if (!catalogue) {
        catalogue = std::make_unique<Catalogue>(lookupAppLocalizations(english ? u"en" : u"pl"), m_platform, m_clock,
                                                m_areas);
        // QML reads the catalogues through a property; they stay ours.
        QJSEngine::setObjectOwnership(catalogue.get(), QJSEngine::CppOwnership);
    }
    return catalogue.get();
}

QString Texts::language() const { return m_controller.language(); }

QString Texts::chosen() const { return m_controller.state().chosen.value_or(QString()); }

// An unsupported code is logged and gives a task that does nothing but complete, so a waiting
// .then() still runs and the choice stays as it was. An empty code becomes nullopt, which stands
// for following the system.
QCoro::QmlTask Texts::select(const QString &code)
{
    if (!code.isEmpty() && !isSupportedLanguage(code)) {
        qWarning("Texts.select: no catalogue for the language \"%s\"", qPrintable(code));
        return []() -> Task<> { co_return; }();
    }
    return m_controller.select(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

QString Texts::formatPhoneNumber(const QString &text) const { return vq::formatPhoneNumber(text); }

QString Texts::foldForSearch(const QString &text) const { return vq::foldForSearch(text); }

QString Texts::formatFingerprint(const QString &text) const { return vq::formatFingerprint(text); }

} // namespace vq
