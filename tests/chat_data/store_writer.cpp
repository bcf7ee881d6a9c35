// A process that writes to the local store and is killed while it writes (by test_sqlite_collab_store):
// it saves one outbox entry and says "saved" once the save completed, then gives batches of messages,
// each followed by "chat.lastSeq" at the batch's end, without waiting, says "posted", and waits to be
// killed.

#include "core/testing/wait_for.h"
#include "features/chat/data/sqlite_collab_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

using namespace vq;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    SqliteCollabStore store(windowsDatabaseFactory(), [path] { return path; });

    OutboxEntry entry;
    entry.clientMessageId = QStringLiteral("kept");
    entry.conversationId = QStringLiteral("c1");
    entry.text = QStringLiteral("sent before the crash");
    entry.createdAt = Timestamp(std::chrono::milliseconds(1000));
    testing::waitFor(store.saveOutbox(entry));
    std::printf("saved\n");
    std::fflush(stdout);

    std::vector<Task<>> writes;
    constexpr int batch = 200;
    for (int round = 0; round < 200; ++round) {
        QList<Message> messages;
        for (int seq = round * batch + 1; seq <= (round + 1) * batch; ++seq) {
            Message m;
            m.id = QStringLiteral("m%1").arg(seq);
            m.conversationId = QStringLiteral("c1");
            m.seq = seq;
            m.author.id = QStringLiteral("a1");
            m.author.displayName = QStringLiteral("Ala");
            m.text = QStringLiteral("message %1").arg(seq);
            m.createdAt = Timestamp(std::chrono::milliseconds(seq));
            messages << m;
        }
        writes.push_back(store.saveMessages(messages));
        writes.push_back(store.write(QStringLiteral("chat.lastSeq"), QString::number((round + 1) * batch)));
    }
    std::printf("posted\n");
    std::fflush(stdout);
    for (Task<> &write : writes)
        testing::waitFor(std::move(write));
    return app.exec();
}
