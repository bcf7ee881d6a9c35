#pragma once
// A transfer controller wired as in the application, over a real SQLite store and real folders: for
// the transfer tests and the process they kill.

#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/files/transfers.h"

#include <memory>

namespace vq::test {

class TestCollaboration final : public CollaborationController {
public:
    void set(std::optional<CollaborationStatus> status)
    {
        CollaborationState state;
        state.status = std::move(status);
        publish(state);
    }
};

inline CollaborationStatus filesOn()
{
    CollaborationStatus s;
    s.chatEnabled = true;
    s.filesEnabled = true;
    s.limits.maxFileBytes = 100000000;
    s.limits.remoteMaxFileBytes = 5000000;
    s.onCompanyNetwork = true;
    return s;
}

struct TransferRig {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<CollabStore> store;
    std::shared_ptr<IoFileGateway> files;
    CollabSession session;
    TestCollaboration collaboration;
    Observable<std::shared_ptr<ApiClient>> client;
    Observable<bool> foreground{true};
    Observable<bool> callScreen{false};
    FilesRevision revision;
    quint32 random = 0;
    std::unique_ptr<TransferController> transfers;

    // The store in folder/collab.sqlite, the upload and download folders beside it.
    TransferRig(ApiClient api, const QString &folder, std::shared_ptr<Clock> timers)
        : clock(std::move(timers))
    {
        const QString database = folder + QStringLiteral("/collab.sqlite");
        store = std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [database] { return database; });
        files = std::make_shared<IoFileGateway>(folder + QStringLiteral("/collab-uploads"),
                                                folder + QStringLiteral("/collab-downloads"));
        session.setClient(api);
        client.set(std::make_shared<ApiClient>(api));
    }
    ~TransferRig() { transfers.reset(); }

    // A controller over the same store and folders (a new process, as far as it can tell).
    void start(std::optional<CollaborationStatus> status = filesOn())
    {
        transfers.reset();
        collaboration.set(status);
        TransferController::Dependencies deps;
        deps.session = &session;
        deps.collaboration = &collaboration;
        deps.client = &client;
        deps.foreground = &foreground;
        deps.callScreen = &callScreen;
        deps.store = store;
        deps.files = files;
        deps.clock = clock;
        deps.random = [this] { return random; };
        deps.revision = &revision;
        transfers = std::make_unique<TransferController>(std::move(deps));
    }
};

} // namespace vq::test
