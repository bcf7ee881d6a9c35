/*
 * Registers how the local chat store and the collaboration session are created; the session starts
 * without a client until setClient() gives it one.
 */
#include "features/chat/data/collab_store_provider.h"

#include "features/chat/data/sqlite_collab_store.h"

namespace vq {

const Provider<CollabStore> collabStoreProvider{
    "collabStoreProvider",
    [](Scope &) { return std::make_shared<SqliteCollabStore>(windowsDatabaseFactory, defaultCollabDatabasePath); }};

const Provider<CollabSession> collabSessionProvider{"collabSessionProvider",
                                                    [](Scope &) { return std::make_shared<CollabSession>(); }};

} // namespace vq
