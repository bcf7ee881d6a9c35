// A process that queues uploads on the real store and transfer controller against the simulator and
// is killed while it sends (by test_transfers). Its one argument is a JSON object: "folder" (store
// and transfer folders), "apiUrl", "caFile", "token" and "files" (paths of the files to upload). It
// prints "queued <name>" once upload() gave each job back, then waits to be killed.

#include "transfer_rig.h"

#include "core/detached_task.h"
#include "core/http_transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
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
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QJsonObject config = QJsonDocument::fromJson(QByteArray(argv[1])).object();
    QFile caFile(config.value("caFile").toString());
    if (!caFile.open(QIODevice::ReadOnly))
        return 3;
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromData(caFile.readAll()));
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);

    ApiClientOptions options;
    options.baseUrl = config.value("apiUrl").toString();
    options.transport = std::make_shared<NetworkTransport>(ssl);
    const QString token = config.value("token").toString();
    options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
    ApiClient client(options);

    test::TransferRig rig(client, config.value("folder").toString(), std::make_shared<SystemClock>());
    rig.start();
    QTimer::singleShot(0, &app, [&rig, config] { runDetached(run(rig, config), "The child's uploads"); });
    return app.exec();
}
