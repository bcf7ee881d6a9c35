#pragma once
// The REST client of the signed-in session, for every feature that talks to the PBX as the user.
// None unless signed in (and none for a plain-http link while plain http is not allowed). A 401 on it
// signs the user out; a rejected certificate makes the auth controller re-check the gateway link.

#include "core/scope/scope.h"
#include "core/api_client.h"
#include "features/auth/auth_state.h"

#include <QObject>

#include <optional>

namespace vq {

class AuthController;

class AuthenticatedClient : public QObject {
    Q_OBJECT
public:
    explicit AuthenticatedClient(Scope &scope);

    // The client of the current session, or none.
    const std::optional<ApiClient> &client() const { return m_client; }

Q_SIGNALS:
    // The client was rebuilt: signed in, signed out, or the session's address, token or trust changed.
    void changed();

private:
    void rebuild();

    Scope &m_scope;
    AuthController &m_auth;
    // What the current client was built from.
    std::optional<AuthSignedIn> m_builtFor;
    std::optional<ApiClient> m_client;
};

extern const Provider<AuthenticatedClient> authenticatedClientProvider;

} // namespace vq
