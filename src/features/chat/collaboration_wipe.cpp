#include "features/chat/collaboration_wipe.h"

#include "features/files/file_gateway.h"

#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace vq {

namespace {

void deleteFile(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error("cannot delete " + path.toStdString());
}

} // namespace

QString collabDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/collab-cache.sqlite");
}

const Provider<CollaborationWipe> collaborationWipeProvider{
    "collaborationWipeProvider", [](Scope &scope) {
        return std::make_shared<CollaborationWipe>([&scope]() -> Task<> {
            // The database with its journal files: a journal left behind would be replayed into the next
            // database of that name.
            const QString database = collabDatabasePath();
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
                deleteFile(database + suffix);
            co_await scope.read(fileGatewayProvider).wipe();
        });
    }};

} // namespace vq
