/*
 * Decides which ApiClient chat and files use, and keeps that decision current. rebuild() resets
 * the link to pending and queues decide(), which runs compute() under the build's ticket and
 * publishes what it returns. While the link is not ready, retry() decides again on a return to the
 * foreground, a network change, an activation of the application or the retry timer. m_deciding
 * keeps one decision running per build, and m_live guards the dependencies compute() uses
 * unchecked. The client provider at the end turns the link into a plain client pointer for its
 * users.
 */
#include "features/chat/data/collaboration_link.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/http_transport.h"
#include "core/pbx_authority_fetcher.h"
#include "core/pbx_tls.h"
#include "core/secure_session_store.h"
#include "features/chat/data/collab_store_provider.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>

namespace vq {

bool isTransportRefusal(const ApiException &error)
{
    return error.code() == ApiException::certificateRejected
        || error.code() == QStringLiteral("COLLABORATION_INSECURE_TRANSPORT");
}

CollaborationLinkController::CollaborationLinkController()
    : Observable<CollaborationLink>(LinkPending{})
{
}

CollaborationLinkController::CollaborationLinkController(Dependencies dependencies)
    : Observable<CollaborationLink>(LinkPending{})
    , m_deps(std::move(dependencies))
{
    rebuild();
}

// The retry callback holds a bare this, so it must be cancelled before the controller goes.
CollaborationLinkController::~CollaborationLinkController() { cancelRetry(); }

std::shared_ptr<ApiClient> CollaborationLinkController::client() const
{
    if (const auto *ready = std::get_if<LinkReady>(&value()))
        return ready->client;
    return nullptr;
}

void CollaborationLinkController::rebuild()
{
    // Outdates the running decision before the link is reset, so its result cannot overwrite the
    // new pending value.
    const RequestTicket build = m_builds.next();
    cancelRetry();
    QObject::disconnect(m_foregroundWatch);
    set(LinkPending{});
    // compute() dereferences the sessions and authorities and calls sessionClient without checking
    // them. decide() is therefore started only while this is true.
    m_live = m_deps.sessions && m_deps.authorities && m_deps.sessionClient && m_deps.sessionClient();
    if (!m_live)
        return;
    if (m_deps.foreground) {
        Observable<bool> *foreground = m_deps.foreground;
        m_foregroundWatch = connect(foreground, &ObservableBase::changed, this, [this, foreground] {
            if (foreground->value())
                retry();
        });
    }
    // In the background nothing is queued; the watch above then starts the first decision on the
    // return to the foreground. Queuing lets the caller of rebuild() finish while the link is
    // still pending.
    if (!m_deps.foreground || m_deps.foreground->value()) {
        QMetaObject::invokeMethod(
            this,
            [this, build] {
                if (build.isCurrent())
                    runDetached(decide(), "Deciding the collaboration link");
            },
            Qt::QueuedConnection);
    }
}

void CollaborationLinkController::retry()
{
    // A ready link is left alone, so its client is not exchanged on each trigger. Pending and
    // unavailable links are both decided again.
    if (!m_live || std::holds_alternative<LinkReady>(value()))
        return;
    if (m_deps.foreground && !m_deps.foreground->value())
        return;
    runDetached(decide(), "Deciding the collaboration link");
}

void CollaborationLinkController::networkChanged() { retry(); }

void CollaborationLinkController::applicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = std::exchange(m_lastState, state);
    // Only the step into the active state counts: inactive to active retries, active to active
    // does not. m_lastState starts as active, so a first report of active is no step either.
    if (state == Qt::ApplicationActive && previous != Qt::ApplicationActive)
        retry();
}

void CollaborationLinkController::reportRefused(const ApiException &error)
{
    // Several requests may fail on the same refusal. The first takes the link out of ready and the
    // others end here, so they do not restart the retry delay.
    if (!std::holds_alternative<LinkReady>(value()))
        return;
    set(LinkUnavailable{error.isCertificateRejected() ? PbxLinkFailure::certificateChanged
                                                      : PbxLinkFailure::noCertificate});
    // A certificate that changed may change back (a wrong one put up by mistake, a proxy gone): the
    // link is tried again after the retry delay, as after an outage, and is ready again once the PBX
    // shows the pinned authority's certificate.
    if (error.isCertificateRejected())
        scheduleRetry();
}

void CollaborationLinkController::scheduleRetry()
{
    // Keeps at most one timer pending; a new call starts the full delay again.
    cancelRetry();
    if (!m_deps.clock)
        return;
    const RequestTicket build = m_builds.current();
    m_retry = m_deps.clock->schedule(retryDelay, [this, build] {
        m_retry.reset();
        if (build.isCurrent())
            retry();
    });
}

void CollaborationLinkController::cancelRetry()
{
    if (m_retry && m_deps.clock)
        m_deps.clock->cancel(*m_retry);
    m_retry.reset();
}

Task<> CollaborationLinkController::decide()
{
    // Triggers can come together, such as a network change and a return to the foreground; the
    // second one finds the decision running and leaves. A ticket left by an older build is no
    // longer current and does not block.
    if (m_deciding && m_deciding->isCurrent())
        co_return;
    const RequestTicket build = m_builds.current();
    m_deciding = build;
    std::optional<CollaborationLink> result;
    try {
        result = co_await build(compute());
    } catch (const TaskCanceled &) {
        // A cancelled decision must not go on to the code below: m_deciding may already hold the
        // ticket of a newer build, and clearing it would let two decisions run side by side.
        throw;
    } catch (...) {
        // Any failure while deciding counts as no result.
    }
    // Cleared before set(), so a trigger that a listener fires in answer to the change is not
    // turned away.
    m_deciding.reset();
    if (result)
        set(*result);
    // The timer runs after no result, an unreachable PBX or a changed certificate. After
    // noCertificate only the other triggers decide again. Without a result the link also keeps its
    // present value.
    const auto *unavailable = result ? std::get_if<LinkUnavailable>(&*result) : nullptr;
    if (!result || std::holds_alternative<LinkPending>(*result)
        || (unavailable && unavailable->failure == PbxLinkFailure::certificateChanged))
        scheduleRetry();
}

std::optional<CollaborationLink> CollaborationLinkController::sessionClientLink() const
{
    const std::optional<ApiClient> client = m_deps.sessionClient();
    if (!client)
        return std::nullopt;
    return CollaborationLink(LinkReady{std::make_shared<ApiClient>(*client), false});
}

// Builds a ready link whose client accepts the authority in trust. Each caller passes a trust
// whose authority is set, so the empty fallback for it is not reached from here.
CollaborationLink CollaborationLinkController::pinnedClient(const QString &apiUrl, const QString &token,
                                                            const PbxTrust &trust) const
{
    ApiClientOptions options;
    options.baseUrl = secureApiUrl(apiUrl);
    if (m_deps.transportOverride)
        options.transport = m_deps.transportOverride;
    else
        options.transport = pinnedHttpAdapter(trust.authority.value_or(QString()));
    // The token is fixed for the life of this client; a new one arrives as a change of the
    // session, which rebuilds the link and with it the client.
    options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
    // A 401 of a client the link has since replaced says nothing about the session in force now.
    if (m_deps.onUnauthorized)
        options.onUnauthorized = [onUnauthorized = m_deps.onUnauthorized, build = m_builds.current()] {
            if (build.isCurrent())
                onUnauthorized();
        };
    options.clock = m_deps.clock;
    return LinkReady{std::make_shared<ApiClient>(options), trust.firstUse};
}

// Reads the stored trust and the session, then picks the link. Pending means the PBX could not be
// reached; an empty result means there was nothing to decide with, such as no session or a
// certificate without a usable pin. It publishes nothing itself, which is left to decide().
Task<std::optional<CollaborationLink>> CollaborationLinkController::compute()
{
    SecureSessionStore *sessions = m_deps.sessions;
    PbxAuthorityFetcher *authorities = m_deps.authorities;
    const std::optional<PbxTrust> stored = co_await m_tasks(sessions->readTrust());
    const std::optional<StoredSession> session = co_await m_tasks(sessions->read());
    if (!session)
        co_return std::nullopt;

    // Once a trust is stored, no path in this block falls back to the session's client: the link
    // is pinned, pending or unavailable.
    if (stored) {
        PbxTrust trust = *stored;
        // A stored authority that still matches its pin needs no fetch, so the link can be ready
        // without asking the PBX for its certificate first.
        if (trust.authority && certificatePin(*trust.authority) == trust.tlsPin)
            co_return pinnedClient(session->apiUrl, session->accessToken, trust);
        const PbxAuthorityResult fetched = co_await m_tasks(authorities->fetch(session->apiUrl));
        if (fetched.kind == PbxAuthorityResult::Kind::unreachable)
            co_return CollaborationLink(LinkPending{});
        if (fetched.kind == PbxAuthorityResult::Kind::missing)
            co_return CollaborationLink(LinkUnavailable{PbxLinkFailure::noCertificate});
        // A fetched authority is taken only when it matches the stored pin; otherwise neither the
        // pin nor the stored authority is replaced.
        if (certificatePin(fetched.pem) != trust.tlsPin)
            co_return CollaborationLink(LinkUnavailable{PbxLinkFailure::certificateChanged});
        trust.authority = fetched.pem;
        // With the authority stored, the next decision can end at the check above without a fetch.
        co_await m_tasks(sessions->writeTrust(trust));
        co_return pinnedClient(session->apiUrl, session->accessToken, trust);
    }

    const QUrl url(session->apiUrl);
    const bool secure = url.scheme() == u"https";
    // Without a stored trust, https on a public host uses the session's client as it is. Plain
    // http, and https on a private host, go on to fetch the authority.
    if (secure && !isPrivateTlsHost(url.host()))
        co_return sessionClientLink();
    const PbxAuthorityResult fetched = co_await m_tasks(authorities->fetch(session->apiUrl));
    if (fetched.kind == PbxAuthorityResult::Kind::unreachable)
        co_return CollaborationLink(LinkPending{});
    if (fetched.kind == PbxAuthorityResult::Kind::missing) {
        // With no authority to learn, https on a private host still gets the session's client, but
        // plain http gets it only when plainAllowed is set.
        if (!secure && !m_deps.plainAllowed)
            co_return CollaborationLink(LinkUnavailable{PbxLinkFailure::noCertificate});
        co_return sessionClientLink();
    }
    const std::optional<QString> pin = certificatePin(fetched.pem);
    if (!pin)
        co_return std::nullopt;
    const PbxTrust learned{*pin, fetched.pem, true, std::nullopt};
    // Stored before the client is handed out, so later decisions take the stored branch and hold
    // the PBX to this pin. If the write throws, decide() counts it as no result and tries again.
    co_await m_tasks(sessions->writeTrust(learned));
    co_return pinnedClient(session->apiUrl, session->accessToken, learned);
}

const Provider<CollaborationLinkController> collaborationLinkProvider{
    "collaborationLinkProvider", [](Scope &scope) {
        auto &session = scope.read(collabSessionProvider);
        CollaborationLinkController::Dependencies deps;
        deps.sessions = &scope.read(secureSessionStoreProvider);
        deps.authorities = &scope.read(pbxAuthorityFetcherProvider);
        deps.sessionClient = [&session] { return session.client(); };
        deps.foreground = &scope.read(appForegroundProvider);
        deps.clock = scope.share(clockProvider);
        deps.plainAllowed = scope.read(plainHttpAllowedProvider);
        deps.transportOverride = scope.read(httpClientAdapterProvider);
        deps.onUnauthorized = [&session] { Q_EMIT session.unauthorized(); };
        auto controller = std::make_shared<CollaborationLinkController>(std::move(deps));
        QObject::connect(&session, &CollabSession::changed, controller.get(), &CollaborationLinkController::rebuild);
        QObject::connect(&session, &CollabSession::networkChanged, controller.get(),
                         &CollaborationLinkController::networkChanged);
        // Without a QGuiApplication the cast gives null and this trigger is left out; the
        // foreground and network triggers remain.
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::applicationStateChanged, controller.get(),
                             &CollaborationLinkController::applicationStateChanged);
        return controller;
    }};

const Provider<Observable<std::shared_ptr<ApiClient>>> collaborationClientProvider{
    "collaborationClientProvider", [](Scope &scope) {
        auto &link = scope.read(collaborationLinkProvider);
        auto client = std::make_shared<Observable<std::shared_ptr<ApiClient>>>(link.client());
        // The observable is the context of the connection, so the raw pointer in the lambda is not
        // used after it is gone. Pending and unavailable both arrive here as a null client.
        QObject::connect(&link, &ObservableBase::changed, client.get(),
                         [value = client.get(), &link] { value->set(link.client()); });
        return client;
    }};

} // namespace vq
