/*
 * Keeps an ApiClient that matches the controller's signed-in session, and none while there is no
 * usable one. Each stateChanged runs rebuild, which replaces the client and emits changed only
 * when the session or its trust differs. Rejections met by the client go back to the controller,
 * whose next state change leads here again.
 */
#include "authenticated_client.h"

#include "core/detached_task.h"
#include "core/http_transport.h"
#include "features/auth/auth_controller.h"

#include <QPointer>

namespace vq {

const Provider<AuthenticatedClient> authenticatedClientProvider{"authenticatedClientProvider", [](Scope &scope) {
    return std::make_shared<AuthenticatedClient>(scope.read(authControllerProvider), scope.read(plainHttpAllowedProvider),
                                                 scope.read(httpClientAdapterProvider), scope.share(clockProvider));
}};

AuthenticatedClient::AuthenticatedClient(AuthController &auth, bool plainHttpAllowed,
                                         std::optional<HttpTransport> adapter, std::shared_ptr<Clock> clock)
    : m_auth(auth)
    , m_plainHttpAllowed(plainHttpAllowed)
    , m_adapter(std::move(adapter))
    , m_clock(std::move(clock))
{
    connect(&m_auth, &AuthController::stateChanged, this, &AuthenticatedClient::rebuild);
    rebuild();
}

void AuthenticatedClient::rebuild()
{
    std::optional<AuthSignedIn> signedIn;
    if (const auto *in = std::get_if<AuthSignedIn>(&m_auth.state())) {
        // A session on a plain link counts as signed out here unless plain HTTP is allowed.
        if (!in->link().isPlain() || m_plainHttpAllowed)
            signedIn = *in;
    }
    // A new identity alone (availability changed) keeps the client.
    const auto sameSession = [](const std::optional<AuthSignedIn> &a, const std::optional<AuthSignedIn> &b) {
        // Two absent sessions are equal, so moving from loading to signed out emits nothing.
        if (!a || !b)
            return !a && !b;
        return a->session == b->session && a->trust == b->trust;
    };
    if (sameSession(signedIn, m_builtFor))
        return;
    m_builtFor = signedIn;
    if (!signedIn) {
        m_client.reset();
        Q_EMIT changed();
        return;
    }

    const PbxLink link = signedIn->link();
    const StoredSession session = signedIn->session;
    ApiClientOptions options;
    options.baseUrl = session.apiUrl;
    // An injected adapter takes precedence over the transport made from the link's trust.
    options.transport = m_adapter ? m_adapter : link.adapter();
    options.token = [token = session.accessToken]() -> Task<std::optional<QString>> { co_return token; };
    options.clock = m_clock.get();
    // Becomes null when the controller is destroyed, so stillThisSession must run before auth is
    // dereferenced.
    QPointer<AuthController> auth(&m_auth);
    // An answer of this session that arrives after the session was replaced says nothing about the
    // new one.
    const auto stillThisSession = [auth, session] {
        if (!auth)
            return false;
        // Trust is left out: after a mere pin change, answers to the older client still concern
        // this session.
        const auto *in = std::get_if<AuthSignedIn>(&auth->state());
        return in && in->session == session;
    };
    options.onUnauthorized = [auth, stillThisSession] {
        if (stillThisSession())
            runDetached(auth->sessionRejected(), "Ending the rejected session");
    };
    options.onCertificateRejected = [auth, stillThisSession] {
        if (stillThisSession())
            runDetached(auth->recheckGatewayLink(), "Rechecking the gateway link");
    };
    m_client.emplace(std::move(options));
    Q_EMIT changed();
}

} // namespace vq
