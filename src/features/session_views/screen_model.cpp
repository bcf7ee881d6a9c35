/*
 * Wires a screen's model to a scope and puts its texts into words. QML calls classBegin() before
 * it sets the element's properties; that leads to attach(), the subclass's wire() and one
 * changed(), after which bindings read again. Until then l10n() and platform() answer with
 * fallbacks.
 */
#include "features/session_views/screen_model.h"

#include "app/text/messages.h"
#include "app/text/texts.h"
#include "core/ui_thread.h"

#include <QQmlEngine>
#include <QUrl>

namespace vq {

Wording catalogueText(const char *id)
{
    return
        [id](const AppLocalizations &l10n, const PlatformCapabilities &) { return l10n.text(QString::fromLatin1(id)); };
}

ScreenModel::ScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

ScreenModel::~ScreenModel() = default;

void ScreenModel::attach(Scope &scope)
{
    // A second call does nothing, so wire() and the language connection are not repeated.
    if (attached())
        return;
    m_texts = &scope.read(textsProvider);
    m_platform = scope.share(platformCapabilitiesProvider);
    connect(m_texts, &Texts::languageChanged, this, &ScreenModel::changed);
    // Comes after the texts and platform are set, so wire() can already use l10n() and platform().
    wire(scope);
    Q_EMIT changed();
}

void ScreenModel::classBegin()
{
    if (QQmlEngine *engine = qmlEngine(this))
        attach(Scope::of(*engine));
}

bool ScreenModel::desktop() const { return m_platform && m_platform->isDesktop(); }

const AppLocalizations &ScreenModel::l10n() const
{
    return m_texts ? m_texts->l10n()->l10n() : lookupAppLocalizations(u"pl");
}

const PlatformCapabilities &ScreenModel::platform() const
{
    static const PlatformCapabilities unwired = PlatformCapabilities::current();
    return m_platform ? *m_platform : unwired;
}

DeviceCopy ScreenModel::device() const { return onDevice(l10n(), platform()); }

QString ScreenModel::text(const char *id, const TextArgs &args) const
{
    return l10n().text(QString::fromLatin1(id), args);
}

QString pbxAuthority(const QString &apiUrl)
{
    const QUrl url(apiUrl);
    QString host = url.host();
    // QUrl::host() drops an IPv6 literal's brackets; without them the port's colon would blur into
    // the address.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // port() is -1 when the address names none.
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

} // namespace vq
