#include "features/chat/collaboration_wipe.h"

#include "features/chat/collab_store_provider.h"
#include "features/files/file_gateway.h"

#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace vq {

QString collabDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/collab-cache.sqlite");
}

const Provider<CollaborationWipe> collaborationWipeProvider{
    "collaborationWipeProvider", [](Scope &scope) {
        CollabStore &store = scope.read(collabStoreProvider);
        FileGateway &files = scope.read(fileGatewayProvider);
        // The store's wipe closes the database and deletes it with its journals whether or not it ever
        // opened; the folders go in every case too.
        return std::make_shared<CollaborationWipe>(
            [&store, &files]() -> Task<> {
                FilesWipe filesWipe = [&files]() -> QCoro::Task<> { return files.wipe(); };
                co_await wipeCollaboration(store, std::move(filesWipe));
            });
    }};

} // namespace vq
