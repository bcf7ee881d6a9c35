#pragma once
// The REST client of the signed-in session, for every feature that talks to the PBX as the user.
// None unless signed in (and none for a plain-http link while plain http is not allowed). A 401 on it
// signs the user out; a rejected certificate makes the auth controller re-check the gateway link.

#include "core/scope/scope.h"
#include "core/api_client.h"
#include "core/http_transport.h"
#include "features/auth/auth_state.h"

#include <QObject>

#include <optional>

namespace vq {

class AuthController;

class AuthenticatedClient : public QObject {
    Q_OBJECT
public:
    // plainHttpAllowed: whether a plain-http link gets a client; adapter: the HTTP transport to use
    // instead of the link's own; clock: the clients' time-outs run on it.
    AuthenticatedClient(AuthController &auth, bool plainHttpAllowed, std::optional<HttpTransport> adapter,
                        std::shared_ptr<Clock> clock);

    // The client of the current session, or none.
    const std::optional<ApiClient> &client() const { return m_client; }

Q_SIGNALS:
    // The client was rebuilt: signed in, signed out, or the session's address, token or trust changed.
    void changed();

private:
    void rebuild();

    AuthController &m_auth;
    const bool m_plainHttpAllowed;
    const std::optional<HttpTransport> m_adapter;
    const std::shared_ptr<Clock> m_clock;
    // What the current client was built from.
    std::optional<AuthSignedIn> m_builtFor;
    std::optional<ApiClient> m_client;
};

extern const Provider<AuthenticatedClient> authenticatedClientProvider;

} // namespace vq
