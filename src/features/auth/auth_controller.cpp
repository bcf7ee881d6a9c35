#include "auth_controller.h"

#include "core/api_client.h"
#include "core/detached_task.h"
#include "core/local_network_gate.h"
#include "core/pbx_link.h"
#include "core/secure_session_store.h"
#include "features/auth/auth_api.h"
#include "features/auth/device_identity.h"
#include "features/auth/pbx_address.h"
#include "features/auth/session_end.h"
#include "features/phone/push/push_registration.h"

#include <QJsonDocument>
#include <QTimer>

namespace vq {

namespace {

// Lambdas handed to a coroutine inside a co_await expression are always named first: GCC 12 destroys
// the captures of such a temporary twice.

QCoro::Task<MobileIdentity> fetchIdentity(ApiClient client)
{
    AccountApi api(std::move(client));
    co_return co_await api.session();
}

// What asking the PBX for the signed-in identity over a link gave: the identity, or why not.
struct IdentityAnswer {
    std::optional<MobileIdentity> identity;
    std::optional<PbxLinkFailure> linkFailure;
    std::optional<ApiException> apiFailure;
};

QCoro::Task<IdentityAnswer> fetchIdentityOver(PbxLink link, ApiClient client)
{
    IdentityAnswer answer;
    try {
        const std::function<QCoro::Task<MobileIdentity>()> call = [client = std::move(client)] {
            return fetchIdentity(client);
        };
        answer.identity = co_await overPbxLink<MobileIdentity>(link, call);
    } catch (const PbxLinkException &e) {
        answer.linkFailure = e.failure();
    } catch (const ApiException &e) {
        answer.apiFailure = e;
    }
    co_return answer;
}

} // namespace

const Provider<SessionEndHooks> sessionEndHooksProvider{"sessionEndHooksProvider", [](Scope &) -> std::shared_ptr<SessionEndHooks> {
    throw ScopeError("sessionEndHooksProvider is bound by the composition root");
}};

const Provider<AuthController> authControllerProvider{
    "authControllerProvider", [](Scope &scope) { return std::make_shared<AuthController>(scope); }};

AuthController::AuthController(Scope &scope)
    : m_scope(scope)
    , m_clock(scope.read(clockProvider))
    , m_store(scope.read(secureSessionStoreProvider))
    , m_resolver(scope.read(pbxLinkResolverProvider))
    , m_gate(scope.read(localNetworkGateProvider))
    , m_pushRegistration(scope.read(pushRegistrationProvider))
    , m_retryDelay(scope.read(secureStorageRetryDelayProvider))
{
    // Everything the controller uses later is created now, before it, so that it outlives it.
    scope.read(secureKeyValueStorageProvider);
    scope.read(connectApiFactoryProvider);
    scope.read(deviceIdentityProvider);
    scope.read(httpClientAdapterProvider);
    scope.read(sessionEndHooksProvider);
    QTimer::singleShot(0, this, [this] { runDetached(restore(), "Restoring the session"); });
}

AuthController::~AuthController() = default;

void AuthController::setState(AuthState state)
{
    ++m_stateSerial;
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

ApiClient AuthController::ownClient(const PbxLink &link, const QString &accessToken)
{
    return linkClient(m_scope, link, accessToken);
}

QCoro::Task<> AuthController::restore()
{
    QPointer<AuthController> self(this);
    const quint64 g = ++m_generation;
    setState(AuthLoading{});
    try {
        co_await restoreAttempt(g);
    } catch (const std::exception &e) {
        // Anything unforeseen (a storage write that failed, ...) leaves the user a way out: the
        // offline screen with "Try again" and "Sign out".
        qWarning("Restoring the session failed: %s", e.what());
        if (self && self->isCurrent(g))
            self->setState(AuthOffline{});
    }
}

QCoro::Task<> AuthController::restoreAttempt(quint64 g)
{
    QPointer<AuthController> self(this);
    std::optional<StoredSession> session;
    std::optional<PbxTrust> trust;
    bool read = false;
    for (int attempt = 1; attempt <= kSecureStorageReadAttempts; ++attempt) {
        try {
            session = co_await m_store.read();
            // (No co_await inside ?: here: GCC 12 destroys its temporaries too early.)
            trust = std::nullopt;
            if (session)
                trust = co_await m_store.readTrust();
            read = true;
        } catch (const SecureStorageException &) {
            // Locked or not there yet: try again after a pause.
        }
        if (!self || !isCurrent(g))
            co_return;
        if (read || attempt == kSecureStorageReadAttempts)
            break;
        co_await m_clock.sleep(m_retryDelay);
        if (!self || !isCurrent(g))
            co_return;
    }
    if (!read) {
        setState(AuthOffline{});
        co_return;
    }
    if (!session) {
        setState(AuthSignedOut{false});
        co_return;
    }

    const auto link = m_resolver.known(session->apiUrl, trust);
    if (!link || link->url != session->apiUrl) {
        co_await upgrade(g, *session, trust);
        co_return;
    }

    const auto cached = co_await readCachedIdentity();
    if (!self || !isCurrent(g))
        co_return;

    if (!link->isPinned() && !link->isPlain()) {
        std::optional<PbxLink> gateway;
        bool failed = false;
        try {
            gateway = co_await m_resolver.learnGatewayLink(session->apiUrl);
        } catch (const PbxLinkException &) {
            failed = true;
        }
        if (!self || !isCurrent(g))
            co_return;
        if (failed) {
            setState(AuthOffline{});
            co_return;
        }
        if (gateway) {
            co_await adoptGatewayPin(g, *session, *gateway, cached);
            co_return;
        }
    }

    if (cached)
        setState(AuthSignedIn{*session, *cached, link->trust});

    std::optional<MobileIdentity> fetched;
    std::optional<ApiException> failure;
    try {
        fetched = co_await fetchIdentity(ownClient(*link, session->accessToken));
    } catch (const ApiException &e) {
        failure = e;
    }
    if (!self || !isCurrent(g))
        co_return;
    if (fetched) {
        if (cached) {
            const auto *in = std::get_if<AuthSignedIn>(&m_state);
            if (!in || in->session != *session)
                co_return;
        }
        setState(AuthSignedIn{*session, *fetched, link->trust});
        cacheIdentity(*fetched);
        co_return;
    }
    if (failure->statusCode() == 401) {
        co_await sessionRejected();
        co_return;
    }
    if (link->isGatewayPinned() && failure->isCertificateRejected()) {
        setState(AuthOffline{PbxLinkFailure::gatewayCertificateRejected});
        co_return;
    }
    if (!cached) {
        if (link->isPinned() && failure->isCertificateRejected())
            setState(AuthOffline{PbxLinkFailure::certificateRejected});
        else
            setState(AuthOffline{});
    }
}

QCoro::Task<> AuthController::upgrade(quint64 g, StoredSession session, std::optional<PbxTrust> trust)
{
    QPointer<AuthController> self(this);
    std::optional<PbxLink> resolved;
    std::optional<PbxLinkFailure> linkFailure;
    try {
        resolved = co_await m_resolver.resolve(session.apiUrl, trust);
    } catch (const PbxLinkException &e) {
        linkFailure = e.failure();
    }
    if (!self || !isCurrent(g))
        co_return;
    if (linkFailure) {
        if (*linkFailure == PbxLinkFailure::unreachable)
            setState(AuthOffline{});
        else
            setState(AuthOffline{linkFailure});
        co_return;
    }
    if (resolved->trust) {
        co_await m_store.writeTrust(*resolved->trust);
        if (!self || !isCurrent(g))
            co_return;
    }

    const IdentityAnswer fetched = co_await fetchIdentityOver(*resolved, ownClient(*resolved, session.accessToken));
    if (!self || !isCurrent(g))
        co_return;
    if (fetched.linkFailure) {
        setState(AuthOffline{fetched.linkFailure});
        co_return;
    }
    if (const auto &apiFailure = fetched.apiFailure) {
        if (apiFailure->statusCode() == 401)
            co_await sessionRejected();
        else
            setState(AuthOffline{});
        co_return;
    }

    const StoredSession moved{resolved->url, session.accessToken};
    co_await m_store.write(moved);
    if (!self || !isCurrent(g))
        co_return;
    setState(AuthSignedIn{moved, *fetched.identity, resolved->trust});
    cacheIdentity(*fetched.identity);
}

QCoro::Task<> AuthController::adoptGatewayPin(quint64 g, StoredSession session, PbxLink gateway,
                                              std::optional<MobileIdentity> cached)
{
    QPointer<AuthController> self(this);
    if (gateway.trust)
        co_await m_store.writeTrust(*gateway.trust);
    if (!self || !isCurrent(g))
        co_return;

    const IdentityAnswer fetched = co_await fetchIdentityOver(gateway, ownClient(gateway, session.accessToken));
    if (!self || !isCurrent(g))
        co_return;
    if (const auto &identity = fetched.identity) {
        setState(AuthSignedIn{session, *identity, gateway.trust});
        cacheIdentity(*identity);
    } else if (const auto &linkFailure = fetched.linkFailure) {
        if (cached && *linkFailure == PbxLinkFailure::httpsUnreachable)
            setState(AuthSignedIn{session, *cached, gateway.trust});
        else
            setState(AuthOffline{linkFailure});
    } else if (fetched.apiFailure->statusCode() == 401) {
        co_await sessionRejected();
    } else if (cached) {
        setState(AuthSignedIn{session, *cached, gateway.trust});
    } else {
        setState(AuthOffline{});
    }
}

QCoro::Task<> AuthController::recheckGatewayLink()
{
    const auto *in = std::get_if<AuthSignedIn>(&m_state);
    if (m_rechecking || !in)
        co_return;
    const AuthSignedIn seen = *in;
    const PbxLink link = seen.link();
    if (link.isPinned() || link.isPlain())
        co_return;

    QPointer<AuthController> self(this);
    const quint64 seenSerial = m_stateSerial;
    m_rechecking = true;
    std::optional<PbxLink> learned;
    try {
        learned = co_await m_resolver.learnGatewayLink(seen.session.apiUrl);
    } catch (const PbxLinkException &) {
    }
    if (!self)
        co_return;
    if (!learned || m_stateSerial != seenSerial) {
        m_rechecking = false;
        co_return;
    }
    const quint64 g = ++m_generation;
    try {
        co_await adoptGatewayPin(g, seen.session, *learned, seen.identity);
    } catch (...) {
        if (self)
            m_rechecking = false;
        throw;
    }
    if (self)
        m_rechecking = false;
}

QCoro::Task<> AuthController::login(PbxLink link, QString number, QString password)
{
    const DeviceRequest request = [number, password](ConnectApi &api, DeviceIdentity device,
                                                     std::optional<QString> previous) {
        return api.login(number, password, std::move(device), std::move(previous));
    };
    co_await connectDevice(link, request);
}

QCoro::Task<> AuthController::pair(QString apiUrl, QString token, std::optional<QString> pin)
{
    QPointer<AuthController> self(this);
    co_await m_gate.waitForAccess(apiUrl);
    if (!self)
        co_return;
    std::optional<PbxTrust> expected;
    if (pin)
        expected = PbxTrust{*pin, std::nullopt, false, std::nullopt};
    const PbxLink link = co_await m_resolver.resolve(apiUrl, expected);
    if (!self)
        co_return;
    const DeviceRequest request = [token](ConnectApi &api, DeviceIdentity device, std::optional<QString> previous) {
        return api.pair(token, std::move(device), std::move(previous));
    };
    co_await connectDevice(link, request);
}

QCoro::Task<> AuthController::connectDevice(PbxLink link, DeviceRequest request)
{
    QPointer<AuthController> self(this);
    const DeviceIdentity device = co_await m_scope.read(deviceIdentityProvider)();
    if (!self)
        co_return;
    const auto previous = co_await previousAccessToken(link);
    if (!self)
        co_return;
    const std::function<QCoro::Task<DeviceSession>()> call =
        [api = m_scope.read(connectApiFactoryProvider)(link), request, device, previous]() mutable {
            return request(api, device, previous);
        };
    const DeviceSession answer = co_await overPbxLink<DeviceSession>(link, call);
    if (!self)
        co_return;
    co_await accept(answer, link);
}

QCoro::Task<std::optional<QString>> AuthController::previousAccessToken(PbxLink link)
{
    std::optional<StoredSession> session;
    std::optional<PbxTrust> trust;
    if (const auto *in = std::get_if<AuthSignedIn>(&m_state)) {
        session = in->session;
        trust = in->trust;
    } else {
        try {
            session = co_await m_store.read();
            if (session)
                trust = co_await m_store.readTrust();
        } catch (const std::exception &) {
            session.reset();
        }
    }
    if (!session || !isSamePbxAddress(session->apiUrl, link.url))
        co_return std::nullopt;
    // The live token goes only to the PBX whose authority the session already trusts: a link that
    // learned another pin (or none where one was stored) may lead to an impostor.
    const auto pinOf = [](const std::optional<PbxTrust> &t) { return t ? std::optional(t->tlsPin) : std::nullopt; };
    if (pinOf(trust) != pinOf(link.trust))
        co_return std::nullopt;
    co_return session->accessToken;
}

QCoro::Task<> AuthController::accept(DeviceSession answer, PbxLink link)
{
    QPointer<AuthController> self(this);
    ++m_generation;
    co_await m_pushRegistration.forget();
    if (!self)
        co_return;
    co_await forgetChatPushRegistration();
    if (!self)
        co_return;
    co_await wipeCollaborationData();
    if (!self)
        co_return;

    // The old session goes first: once its token is gone nothing of it can meet the new trust,
    // whatever fails next. The new token is written last, so a session exists only when its address
    // and trust are in place.
    auto &storage = m_scope.read(secureKeyValueStorageProvider);
    const StoredSession session{link.url, answer.accessToken};
    bool stored = true;
    try {
        co_await storage.remove(SecureSessionStore::accessTokenKey);
        co_await storage.remove(SecureSessionStore::identityKey);
        if (link.trust)
            co_await m_store.writeTrust(*link.trust);
        else
            co_await m_store.clearTrust();
        co_await m_store.write(session);
    } catch (const SecureStorageException &e) {
        qWarning("Storing the new session failed: %s", e.what());
        stored = false;
    }
    if (!stored) {
        try {
            co_await m_store.clear();
        } catch (const std::exception &) {
        }
        if (self)
            setState(AuthSignedOut{false});
        throw SessionStorageException();
    }
    if (!self)
        co_return;
    setState(AuthSignedIn{session, answer.identity, link.trust});
    cacheIdentity(answer.identity);
}

QCoro::Task<> AuthController::logout()
{
    QPointer<AuthController> self(this);
    ++m_generation;
    if (const auto *in = std::get_if<AuthSignedIn>(&m_state)) {
        const ApiClient client = ownClient(in->link(), in->session.accessToken);
        try {
            AccountApi api(client);
            co_await api.logout();
        } catch (const ApiException &) {
            // Signing out does not depend on the PBX hearing of it.
        }
        if (!self)
            co_return;
    }
    co_await endSession(false);
}

QCoro::Task<> AuthController::sessionRejected()
{
    // Several requests of the same session may be rejected at once; the first signs out.
    if (std::holds_alternative<AuthSignedOut>(m_state))
        co_return;
    ++m_generation;
    co_await endSession(true);
}

QCoro::Task<> AuthController::sessionRevokedByUser()
{
    ++m_generation;
    co_await endSession(false);
}

QCoro::Task<> AuthController::endSession(bool sessionEnded)
{
    QPointer<AuthController> self(this);
    std::optional<SecureStorageException> failure;
    try {
        co_await m_store.clear();
    } catch (const SecureStorageException &e) {
        failure = e;
    }
    if (!self)
        co_return;
    setState(AuthSignedOut{sessionEnded});
    co_await wipeCollaborationData();
    if (failure)
        throw *failure;
}

void AuthController::updateIdentity(MobileIdentity identity)
{
    const auto *in = std::get_if<AuthSignedIn>(&m_state);
    if (!in)
        return;
    setState(AuthSignedIn{in->session, identity, in->trust});
    cacheIdentity(identity);
}

QCoro::Task<std::optional<MobileIdentity>> AuthController::readCachedIdentity()
{
    std::optional<QString> text;
    try {
        text = co_await m_store.readIdentity();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    const auto document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        co_return std::nullopt;
    try {
        co_return MobileIdentity::fromJson(document.object());
    } catch (const JsonFormatError &) {
        co_return std::nullopt;
    }
}

void AuthController::cacheIdentity(const MobileIdentity &identity)
{
    const QString json = QString::fromUtf8(QJsonDocument(identity.toJson()).toJson(QJsonDocument::Compact));
    runDetached(m_store.writeIdentity(json), "Caching the identity");
}

QCoro::Task<> AuthController::wipeCollaborationData()
{
    try {
        co_await m_scope.read(sessionEndHooksProvider).wipeCollaboration();
    } catch (const std::exception &e) {
        qWarning("Wiping the collaboration data failed: %s", e.what());
    }
}

QCoro::Task<> AuthController::forgetChatPushRegistration()
{
    co_await m_scope.read(sessionEndHooksProvider).forgetChatPush();
}

} // namespace vq
