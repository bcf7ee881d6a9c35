/*
 * Turns the auth controller's current state into the wording and choices of the offline page, and
 * tells the start page whether the last session was ended. Nothing is cached: wire() takes the
 * controller and forwards its stateChanged as changed, after which each getter reads the state
 * afresh. In OfflineModel, kind() condenses the state into one word, and tone, title, body and
 * steps branch on that word, so a new kind must be handled in each of them.
 */
#include "features/session_views/offline_model.h"

#include "app/text/messages.h"
#include "core/detached_task.h"
#include "features/auth/auth_controller.h"

namespace vq {

OfflineModel::OfflineModel(QObject *parent)
    : ScreenModel(parent)
{
}

void OfflineModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    connect(m_auth, &AuthController::stateChanged, this, &OfflineModel::changed);
}

// Empty in three cases: before wire(), in a state other than AuthOffline, and when offline without
// a recorded failure. kind() treats all three as "unreachable".
std::optional<PbxLinkFailure> OfflineModel::failure() const
{
    const auto *offline = m_auth ? std::get_if<AuthOffline>(&m_auth->state()) : nullptr;
    return offline ? offline->failure : std::nullopt;
}

bool OfflineModel::storeMissing() const
{
    const auto *offline = m_auth ? std::get_if<AuthOffline>(&m_auth->state()) : nullptr;
    return offline && offline->secretStoreMissing;
}

QString OfflineModel::kind() const
{
    // Checked first, so a missing store wins even if a link failure is recorded too.
    if (storeMissing())
        return QStringLiteral("store");
    const auto f = failure();
    if (!f)
        return QStringLiteral("unreachable");
    if (*f == PbxLinkFailure::httpsUnreachable)
        return QStringLiteral("https");
    if (*f == PbxLinkFailure::certificateChanged)
        return QStringLiteral("changed");
    return QStringLiteral("other");
}

QString OfflineModel::tone() const
{
    const QString k = kind();
    if (k == QLatin1String("unreachable"))
        return QStringLiteral("muted");
    // "changed" and "other" both end up as "destructive".
    return k == QLatin1String("https") || k == QLatin1String("store") ? QStringLiteral("warning")
                                                                      : QStringLiteral("destructive");
}

QString OfflineModel::title() const
{
    if (!attached())
        return {};
    const QString k = kind();
    if (k == QLatin1String("unreachable"))
        return text("offlineNoConnection");
    if (k == QLatin1String("https"))
        return text("offlineHttpsTitle");
    if (k == QLatin1String("store"))
        return text("offlineStoreMissingTitle");
    // "other" shares this last line and gets the offlineNoSecure title.
    return text(k == QLatin1String("changed") ? "offlineCertificateChanged" : "offlineNoSecure");
}

QString OfflineModel::body() const
{
    if (!attached())
        return {};
    const auto f = failure();
    const QString k = kind();
    if (k == QLatin1String("unreachable"))
        return device().offlineBody();
    if (k == QLatin1String("https"))
        return device().linkHttpsBody();
    if (k == QLatin1String("changed"))
        return device().linkCertificateChangedBody();
    if (k == QLatin1String("store"))
        return text("offlineStoreMissingBody");
    // Only "other" gets here, and kind() returns that only when failure() holds a value, so the
    // dereference needs no check of its own.
    return pbxLinkMessage(l10n(), *f, platform());
}

QString OfflineModel::stepsTitle() const
{
    return attached() && kind() == QLatin1String("https") ? text("offlineWhatYouCanDo") : QString();
}

QStringList OfflineModel::steps() const
{
    if (!attached())
        return {};
    const QString k = kind();
    if (k == QLatin1String("unreachable"))
        return {text("offlineWifiHint")};
    if (k == QLatin1String("https"))
        return {text("offlineTryLater"), text("offlineAskAdmin")};
    if (k == QLatin1String("changed"))
        return {device().linkCertificateAskAdmin()};
    if (k == QLatin1String("store"))
        return {text("offlineStoreMissingStep")};
    // "other" has no steps; its body text stands alone.
    return {};
}

bool OfflineModel::canSignOut() const { return !storeMissing(); }

void OfflineModel::retry()
{
    // The task runs detached, and its outcome reaches the page through stateChanged rather than a
    // return value. Before wire() the call does nothing.
    if (m_auth)
        runDetached(m_auth->restore(), "Restoring the session again");
}

void OfflineModel::signOut()
{
    if (m_auth)
        runDetached(m_auth->logout(), "Signing out");
}

ConnectModel::ConnectModel(QObject *parent)
    : ScreenModel(parent)
{
}

void ConnectModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    connect(m_auth, &AuthController::stateChanged, this, &ConnectModel::changed);
}

bool ConnectModel::sessionEnded() const
{
    // A state other than AuthSignedOut, or no controller yet, reads as false.
    const auto *out = m_auth ? std::get_if<AuthSignedOut>(&m_auth->state()) : nullptr;
    return out && out->sessionEnded;
}

} // namespace vq
