#pragma once
// The process-wide pieces of the chat data: the local store, and the session as collaboration sees it
// (the session's REST client, changes of the network, a refused session), a port the composition root
// binds to the sign-in state and the network watch of the areas above.

#include "core/api_client.h"
#include "core/scope/scope.h"
#include "features/chat/data/collab_store.h"

#include <QObject>

#include <optional>

namespace vq {

// A SqliteCollabStore over the desktop database factory in "collab-cache.sqlite" of the application's
// support folder; nothing is loaded or opened before its first operation.
extern const Provider<CollabStore> collabStoreProvider;

class CollabSession : public QObject {
    Q_OBJECT
public:
    // The session's REST client, or none while nobody is signed in.
    const std::optional<ApiClient> &client() const { return m_client; }
    // Told by the root; emits changed() every time (a new token is a new session).
    void setClient(std::optional<ApiClient> client)
    {
        m_client = std::move(client);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
    // The network changed (the root forwards the network watch).
    void networkChanged();
    // The PBX refused the session on a client of the chat side; the root signs the user out.
    void unauthorized();

private:
    std::optional<ApiClient> m_client;
};

// Bound by the composition root; unbound it is a session nobody feeds (no client, no changes).
extern const Provider<CollabSession> collabSessionProvider;

} // namespace vq
