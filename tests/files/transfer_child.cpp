// A process that queues uploads and downloads on the real store and transfer controller against the
// simulator and is killed while it transfers (by test_transfers). Its one argument is a JSON object:
// "folder" (store and transfer folders), "apiUrl", "caFile", "token", "files" (paths of the files to
// upload) and "downloads" ({"id", "name", "size"} of nodes to download, version 1, not opened). It
// prints "queued <name>" once upload() or download() gave each job back, then waits to be killed.

#include "transfer_rig.h"

#include "child_api_client.h"
#include "core/detached_task.h"
#include "features/chat/data/chat_records.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

using namespace vq;

namespace {

Task<> run(test::TransferRig &rig, QJsonObject config)
{
    FileSpace space;
    space.id = QStringLiteral("sp-personal");
    space.title = QStringLiteral("My files");
    space.quotaBytes = 1073741824;
    for (const QJsonValue &item : config.value("files").toArray()) {
        const QFileInfo info(item.toString());
        const PickedFile file{info.filePath(), info.fileName(), info.size(), mimeForName(info.fileName())};
        co_await rig.transfers->upload(file, space);
        std::printf("queued %s\n", qPrintable(info.fileName()));
        std::fflush(stdout);
    }
    for (const QJsonValue &item : config.value("downloads").toArray()) {
        const QJsonObject node = item.toObject();
        const QString name = node.value("name").toString();
        const NodeRef ref{node.value("id").toString(), name, qint64(node.value("size").toDouble()), mimeForName(name),
                          false};
        co_await rig.transfers->download(ref, 1, false);
        std::printf("queued %s\n", qPrintable(name));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QJsonObject config = QJsonDocument::fromJson(QByteArray(argv[1])).object();
    const std::optional<ApiClientOptions> options = test::childApiClientOptions(config);
    if (!options)
        return 3;
    ApiClient client(*options);

    test::TransferRig rig(client, config.value("folder").toString(), std::make_shared<SystemClock>());
    rig.start();
    QTimer::singleShot(0, &app, [&rig, config] { runDetached(run(rig, config), "The child's uploads"); });
    return app.exec();
}
