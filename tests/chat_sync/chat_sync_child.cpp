// A process that runs the real store and chat controller against the simulator and is killed while it
// sends (by test_chat_live). Its one argument is a JSON object: "db", "apiUrl", "caFile", "token",
// "linkReady" (false: nothing is posted, messages only reach the outbox) and "send" (a list of
// [conversationId, text]). It sends each message, printing "stored <text>" once send() returned; then,
// with "drain" set, it waits until its outbox is empty, prints "drained" and exits; else it waits to be
// killed.

#include "features/chat/testing/chat_rig.h"

#include "child_api_client.h"
#include "core/detached_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

using namespace vq;

namespace {

Task<> run(test::ChatRig &rig, QJsonObject config)
{
    for (const QJsonValue &item : config.value("send").toArray()) {
        const QJsonArray pair = item.toArray();
        ChatSendOptions options;
        options.text = pair.at(1).toString();
        co_await rig.controller->send(pair.at(0).toString(), {}, options);
        std::printf("stored %s\n", qPrintable(pair.at(1).toString()));
        std::fflush(stdout);
    }
    if (!config.value("drain").toBool())
        co_return;
    for (;;) {
        if (rig.controller->state().outbox.isEmpty()) {
            const QList<OutboxEntry> stored = co_await rig.store->outbox();
            if (stored.isEmpty())
                break;
        }
        co_await rig.timers->sleep(std::chrono::milliseconds(50));
    }
    std::printf("drained\n");
    std::fflush(stdout);
    QCoreApplication::exit(0);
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

    test::ChatRig rig;
    rig.timers = std::make_shared<SystemClock>();
    rig.linkReady = config.value("linkReady").toBool(true);
    rig.start(client, std::make_shared<HttpChatEventSource>(client, rig.timers), config.value("db").toString());
    QTimer::singleShot(0, &app, [&rig, config] { runDetached(run(rig, config), "The child's plan"); });
    const int code = app.exec();
    rig.stop(false);
    return code;
}
