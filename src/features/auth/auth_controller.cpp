#include "auth_controller.h"

#include "core/api_client.h"
#include "core/detached_task.h"
#include "core/local_network_gate.h"
#include "core/pbx_link.h"
#include "core/secure_session_store.h"
#include "core/ui_thread.h"
#include "features/auth/auth_api.h"
#include "features/auth/device_identity.h"
#include "features/auth/pbx_address.h"
#include "features/auth/session_end.h"
#include "features/phone/push/push_registration.h"

#include <QJsonDocument>
#include <QTimer>

namespace vq {

namespace {

// The store's own words go into our sentences ("refused …: {reason}. Nothing was sent"): without the
// full stop the store's message usually ends with.
QString storeReason(const QString &message)
{
    QString reason = message.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// Lambdas handed to a coroutine inside a co_await expression are always named first: GCC 12 destroys
// the captures of such a temporary twice.

Task<MobileIdentity> fetchIdentity(ApiClient client)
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

Task<IdentityAnswer> fetchIdentityOver(PbxLink link, ApiClient client)
{
    IdentityAnswer answer;
    try {
        const std::function<Task<MobileIdentity>()> call = [client = std::move(client)] {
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

const Provider<SessionEndHooks> sessionEndHooksProvider{
    "sessionEndHooksProvider", [](Scope &) -> std::shared_ptr<SessionEndHooks> {
        throw ScopeError("sessionEndHooksProvider is bound by the composition root");
    }};

const Provider<AuthController> authControllerProvider{"authControllerProvider", [](Scope &scope) {
                                                          const SessionEndHooks &hooks =
                                                              scope.read(sessionEndHooksProvider);
                                                          return std::make_shared<AuthController>(AuthControllerWiring{
                                                              scope.read(clockProvider),
                                                              scope.read(secureSessionStoreProvider),
                                                              scope.read(secureKeyValueStorageProvider),
                                                              scope.read(pbxLinkResolverProvider),
                                                              scope.read(localNetworkGateProvider),
                                                              scope.read(pushRegistrationProvider),
                                                              scope.read(deviceIdentityProvider),
                                                              scope.read(connectApiFactoryProvider),
                                                              scope.read(linkClientFactoryProvider),
                                                              hooks.wipeCollaboration,
                                                              hooks.forgetChatPush,
                                                              scope.read(secureStorageRetryDelayProvider),
                                                          });
                                                      }};

AuthController::AuthController(AuthControllerWiring wiring)
    : m_clock(wiring.clock)
    , m_store(wiring.store)
    , m_storage(wiring.storage)
    , m_resolver(wiring.resolver)
    , m_gate(wiring.gate)
    , m_pushRegistration(wiring.pushRegistration)
    , m_deviceIdentity(std::move(wiring.deviceIdentity))
    , m_connectApi(std::move(wiring.connectApi))
    , m_linkClient(std::move(wiring.linkClient))
    , m_wipeCollaboration(std::move(wiring.wipeCollaboration))
    , m_forgetChatPush(std::move(wiring.forgetChatPush))
    , m_retryDelay(wiring.retryDelay)
{
    VQ_ASSERT_UI_THREAD();
    QTimer::singleShot(0, this, [this] { runDetached(restore(), "Restoring the session"); });
}

AuthController::~AuthController()
{
    if (m_storeRetry)
        m_clock.cancel(*m_storeRetry);
}

void AuthController::setState(AuthState state)
{
    VQ_ASSERT_UI_THREAD();
    ++m_stateSerial;
    if (state == m_state)
        return;
    m_state = std::move(state);
    // A session kept only for this run ends with it: signed out, or another session.
    if (m_unsaved) {
        const auto *in = std::get_if<AuthSignedIn>(&m_state);
        if (!in || in->session != m_unsaved->session)
            dropUnsaved();
    }
    Q_EMIT stateChanged();
}

void AuthController::keepUnsaved(StoredSession session, std::optional<PbxTrust> trust, QString reason)
{
    m_unsaved = Unsaved{std::move(session), std::move(trust)};
    if (m_unsavedReason != reason) {
        m_unsavedReason = std::move(reason);
        Q_EMIT unsavedReasonChanged();
    }
    if (!m_storeRetry) {
        m_storeRetry = m_clock.schedule(kStoreRetryInterval, [this] {
            m_storeRetry.reset();
            runDetached(storeUnsaved(), "Storing the session");
        });
    }
}

void AuthController::dropUnsaved()
{
    m_unsaved.reset();
    if (m_storeRetry)
        m_clock.cancel(*m_storeRetry);
    m_storeRetry.reset();
    if (m_unsavedReason) {
        m_unsavedReason.reset();
        Q_EMIT unsavedReasonChanged();
    }
}

Task<> AuthController::storeUnsaved()
{
    if (!m_unsaved)
        co_return;
    const Unsaved pending = *m_unsaved;
    std::optional<QString> failure;
    try {
        if (pending.trust)
            co_await m_tasks(m_store.writeTrust(*pending.trust));
        else
            co_await m_tasks(m_store.clearTrust());
        co_await m_tasks(m_store.write(pending.session));
    } catch (const SecureStorageException &e) {
        failure = storeReason(e.message());
    }
    const auto *in = std::get_if<AuthSignedIn>(&m_state);
    if (!in || in->session != pending.session) {
        // Signed out while writing: what was just written must not bring the session back at the
        // next start. (Another session accepted meanwhile wrote its own after this.)
        if (!failure && std::holds_alternative<AuthSignedOut>(m_state)) {
            try {
                co_await m_tasks(m_store.clear());
            } catch (const std::exception &) {
            }
        }
        co_return;
    }
    if (failure) {
        // Nothing half-written stays between the tries (an address without its token).
        try {
            co_await m_tasks(m_store.clear());
        } catch (const std::exception &) {
        }
        if (const auto *still = std::get_if<AuthSignedIn>(&m_state); still && still->session == pending.session)
            keepUnsaved(pending.session, pending.trust, *failure);
        co_return;
    }
    dropUnsaved();
    cacheIdentity(in->identity);
}

ApiClient AuthController::ownClient(const PbxLink &link, const QString &accessToken)
{
    return m_linkClient(link, accessToken);
}

Task<> AuthController::restore()
{
    const RequestTicket request = m_requests.next();
    setState(AuthLoading{});
    try {
        co_await restoreAttempt(request);
    } catch (const std::exception &e) {
        // Anything unforeseen (a storage write that failed, ...) leaves the user a way out: the
        // offline screen with "Try again" and "Sign out". (A superseded restore ends in TaskCanceled,
        // which is no std::exception.)
        qWarning("Restoring the session failed: %s", e.what());
        if (request.isCurrent())
            setState(AuthOffline{});
    }
}

Task<> AuthController::restoreAttempt(RequestTicket request)
{
    std::optional<StoredSession> session;
    std::optional<PbxTrust> trust;
    bool read = false;
    bool storeMissing = false;
    for (int attempt = 1; attempt <= kSecureStorageReadAttempts; ++attempt) {
        try {
            session = co_await request(m_store.read());
            // (No co_await inside ?: here: GCC 12 destroys its temporaries too early.)
            trust = std::nullopt;
            if (session)
                trust = co_await request(m_store.readTrust());
            read = true;
        } catch (const SecureStorageMissingException &) {
            // No secret store in this session at all: waiting for it to unlock would only keep the
            // user on the splash for two minutes.
            storeMissing = true;
        } catch (const SecureStorageException &) {
            // Locked or not there yet: try again after a pause.
        }
        if (read || storeMissing || attempt == kSecureStorageReadAttempts)
            break;
        co_await request(m_clock.sleep(m_retryDelay));
    }
    if (!read) {
        setState(AuthOffline{std::nullopt, storeMissing});
        co_return;
    }
    if (!session) {
        setState(AuthSignedOut{false});
        co_return;
    }

    const auto link = m_resolver.known(session->apiUrl, trust);
    if (!link || link->url != session->apiUrl) {
        co_await upgrade(request, *session, trust);
        co_return;
    }

    const auto cached = co_await request(readCachedIdentity());

    if (!link->isPinned() && !link->isPlain()) {
        std::optional<PbxLink> gateway;
        bool failed = false;
        try {
            gateway = co_await request(m_resolver.learnGatewayLink(session->apiUrl));
        } catch (const PbxLinkException &) {
            failed = true;
        }
        if (failed) {
            setState(AuthOffline{});
            co_return;
        }
        if (gateway) {
            co_await adoptGatewayPin(request, *session, *gateway, cached);
            co_return;
        }
    }

    if (cached)
        setState(AuthSignedIn{*session, *cached, link->trust});

    std::optional<MobileIdentity> fetched;
    std::optional<ApiException> failure;
    try {
        fetched = co_await request(fetchIdentity(ownClient(*link, session->accessToken)));
    } catch (const ApiException &e) {
        failure = e;
    }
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
    if (link->isPinned() && failure->isCertificateRejected()) {
        // The PBX no longer presents a certificate of the pinned authority: a workspace shown from the
        // cached identity could reach nothing, so the cached identity gives way to the page that says
        // so (with sign-out as the way to pair again), unless the state moved on meanwhile.
        if (cached) {
            const auto *in = std::get_if<AuthSignedIn>(&m_state);
            if (!in || in->session != *session)
                co_return;
        }
        setState(AuthOffline{PbxLinkFailure::certificateRejected});
        co_return;
    }
    if (!cached)
        setState(AuthOffline{});
}

Task<> AuthController::upgrade(RequestTicket request, StoredSession session, std::optional<PbxTrust> trust)
{
    std::optional<PbxLink> resolved;
    std::optional<PbxLinkFailure> linkFailure;
    try {
        resolved = co_await request(m_resolver.resolve(session.apiUrl, trust));
    } catch (const PbxLinkException &e) {
        linkFailure = e.failure();
    }
    if (linkFailure) {
        if (*linkFailure == PbxLinkFailure::unreachable)
            setState(AuthOffline{});
        else
            setState(AuthOffline{linkFailure});
        co_return;
    }
    if (resolved->trust)
        co_await request(m_store.writeTrust(*resolved->trust));

    const IdentityAnswer fetched =
        co_await request(fetchIdentityOver(*resolved, ownClient(*resolved, session.accessToken)));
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
    co_await request(m_store.write(moved));
    setState(AuthSignedIn{moved, *fetched.identity, resolved->trust});
    cacheIdentity(*fetched.identity);
}

Task<> AuthController::adoptGatewayPin(RequestTicket request, StoredSession session, PbxLink gateway,
                                       std::optional<MobileIdentity> cached)
{
    if (gateway.trust)
        co_await request(m_store.writeTrust(*gateway.trust));

    const IdentityAnswer fetched =
        co_await request(fetchIdentityOver(gateway, ownClient(gateway, session.accessToken)));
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

Task<> AuthController::recheckGatewayLink()
{
    const auto *in = std::get_if<AuthSignedIn>(&m_state);
    if (m_rechecking || !in)
        co_return;
    const AuthSignedIn seen = *in;
    const PbxLink link = seen.link();
    if (link.isPinned() || link.isPlain())
        co_return;

    const quint64 seenSerial = m_stateSerial;
    m_rechecking = true;
    std::optional<PbxLink> learned;
    try {
        learned = co_await m_tasks(m_resolver.learnGatewayLink(seen.session.apiUrl));
    } catch (const PbxLinkException &) {
    }
    if (!learned || m_stateSerial != seenSerial) {
        m_rechecking = false;
        co_return;
    }
    const RequestTicket request = m_requests.next();
    const TaskGuard::Alive alive = m_tasks.alive();
    try {
        co_await adoptGatewayPin(request, seen.session, *learned, seen.identity);
    } catch (...) {
        // Superseded or failed: the next rejected certificate checks again.
        if (alive)
            m_rechecking = false;
        throw;
    }
    m_rechecking = false;
}

Task<> AuthController::login(PbxLink link, QString number, QString password)
{
    const DeviceRequest request = [number, password](ConnectApi &api, DeviceIdentity device,
                                                     std::optional<QString> previous) {
        return api.login(number, password, std::move(device), std::move(previous));
    };
    co_await connectDevice(link, request);
}

Task<> AuthController::pair(QString apiUrl, QString token, std::optional<QString> pin)
{
    co_await m_tasks(m_gate.waitForAccess(apiUrl));
    std::optional<PbxTrust> expected;
    if (pin)
        expected = PbxTrust{*pin, std::nullopt, false, std::nullopt};
    const PbxLink link = co_await m_tasks(m_resolver.resolve(apiUrl, expected));
    const DeviceRequest request = [token](ConnectApi &api, DeviceIdentity device, std::optional<QString> previous) {
        return api.pair(token, std::move(device), std::move(previous));
    };
    co_await connectDevice(link, request);
}

Task<> AuthController::connectDevice(PbxLink link, DeviceRequest request)
{
    const DeviceIdentity device = co_await m_tasks(m_deviceIdentity());
    const auto previous = co_await m_tasks(previousAccessToken(link));
    // A session that cannot be kept would cost the user a one-time code (and leave a device
    // registered at the PBX): nothing is sent while the storage refuses to write.
    try {
        co_await m_tasks(m_store.checkWritable());
    } catch (const SecureStorageException &e) {
        qWarning("Secure storage refuses to write: %s", e.what());
        throw SessionStorageException(storeReason(e.message()));
    }
    const std::function<Task<DeviceSession>()> call = [api = m_connectApi(link), request, device, previous]() mutable {
        return request(api, device, previous);
    };
    const DeviceSession answer = co_await m_tasks(overPbxLink<DeviceSession>(link, call));
    co_await accept(answer, link);
}

Task<std::optional<QString>> AuthController::previousAccessToken(PbxLink link)
{
    std::optional<StoredSession> session;
    std::optional<PbxTrust> trust;
    if (const auto *in = std::get_if<AuthSignedIn>(&m_state)) {
        session = in->session;
        trust = in->trust;
    } else {
        try {
            session = co_await m_tasks(m_store.read());
            if (session)
                trust = co_await m_tasks(m_store.readTrust());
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

Task<> AuthController::accept(DeviceSession answer, PbxLink link)
{
    m_requests.supersede();
    co_await m_tasks(m_pushRegistration.forget());
    co_await forgetChatPushRegistration();
    co_await wipeCollaborationData();

    // The old session goes first: once its token is gone nothing of it can meet the new trust,
    // whatever fails next. The new token is written last, so a session exists only when its address
    // and trust are in place.
    const StoredSession session{link.url, answer.accessToken};
    std::optional<QString> failure;
    try {
        co_await m_tasks(m_storage.remove(SecureSessionStore::accessTokenKey));
        co_await m_tasks(m_storage.remove(SecureSessionStore::identityKey));
        if (link.trust)
            co_await m_tasks(m_store.writeTrust(*link.trust));
        else
            co_await m_tasks(m_store.clearTrust());
        co_await m_tasks(m_store.write(session));
    } catch (const SecureStorageException &e) {
        qWarning("Storing the new session failed: %s", e.what());
        failure = storeReason(e.message());
    }
    if (failure) {
        // Nothing half-written stays (no old token beside the new trust). The PBX has spent the code
        // and registered the device: the session is kept for this run and stored once the storage
        // takes it.
        try {
            co_await m_tasks(m_store.clear());
        } catch (const std::exception &) {
        }
    }
    setState(AuthSignedIn{session, answer.identity, link.trust});
    if (failure)
        keepUnsaved(session, link.trust, *failure);
    else
        cacheIdentity(answer.identity);
}

Task<> AuthController::logout()
{
    m_requests.supersede();
    // Counted as running until the state is signed out. A frame whose object is gone unwinds with
    // TaskCanceled and touches nothing.
    ++m_userSignOuts;
    try {
        if (const auto *in = std::get_if<AuthSignedIn>(&m_state)) {
            const ApiClient client = ownClient(in->link(), in->session.accessToken);
            try {
                AccountApi api(client);
                co_await m_tasks(api.logout());
            } catch (const ApiException &) {
                // Signing out does not depend on the PBX hearing of it.
            }
        }
    } catch (const TaskCanceled &) {
        throw;
    } catch (...) {
        userSignOutEnded();
        throw;
    }
    co_await endUserSignOut();
}

Task<> AuthController::endUserSignOut()
{
    try {
        co_await endSession(false);
    } catch (const TaskCanceled &) {
        throw;
    } catch (...) {
        userSignOutEnded();
        throw;
    }
    userSignOutEnded();
}

void AuthController::userSignOutEnded()
{
    if (--m_userSignOuts == 0)
        m_rejectedMeanwhile = false;
}

Task<> AuthController::sessionRejected()
{
    if (m_userSignOuts > 0) {
        m_rejectedMeanwhile = true;
        co_return;
    }
    // Several requests of the same session may be rejected at once; the first signs out.
    if (std::holds_alternative<AuthSignedOut>(m_state))
        co_return;
    m_requests.supersede();
    co_await endSession(true);
}

Task<> AuthController::disconnectByUser(std::function<Task<>()> revoke)
{
    ++m_userSignOuts;
    std::exception_ptr failure;
    try {
        co_await m_tasks(revoke());
    } catch (const TaskCanceled &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The session stays; a rejection that came meanwhile was the PBX's own and counts now.
        const bool rejected = m_rejectedMeanwhile;
        userSignOutEnded();
        if (rejected && m_userSignOuts == 0)
            co_await sessionRejected();
        std::rethrow_exception(failure);
    }
    m_requests.supersede();
    co_await endUserSignOut();
}

Task<> AuthController::endSession(bool sessionEnded)
{
    std::optional<SecureStorageException> failure;
    try {
        co_await m_tasks(m_store.clear());
    } catch (const SecureStorageException &e) {
        failure = e;
    }
    // A rejection that finishes after the user's own sign-out (a request of the revoked session
    // answered 401 meanwhile) does not turn it into an ended session.
    if (!sessionEnded || !std::holds_alternative<AuthSignedOut>(m_state))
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

Task<std::optional<MobileIdentity>> AuthController::readCachedIdentity()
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
    // An identity beside no session would be of no use; it is cached once the session is stored.
    if (m_unsaved)
        return;
    const QString json = QString::fromUtf8(QJsonDocument(identity.toJson()).toJson(QJsonDocument::Compact));
    runDetached(m_store.writeIdentity(json), "Caching the identity");
}

Task<> AuthController::wipeCollaborationData()
{
    try {
        co_await m_tasks(m_wipeCollaboration());
    } catch (const std::exception &e) {
        qWarning("Wiping the collaboration data failed: %s", e.what());
    }
}

Task<> AuthController::forgetChatPushRegistration() { co_await m_tasks(m_forgetChatPush()); }

} // namespace vq
