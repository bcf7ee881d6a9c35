// What the local store's write path costs on this machine: 10,000 message rows written as one batch
// (one transaction, one prepared statement), the same rows as 10,000 single-row writes (a transaction
// each, given without waiting, as a sync that did not group its writes would), and durable outbox
// saves waited for one by one. Prints the times; the batch is what a catch-up must use.

#include "core/testing/wait_for.h"
#include "features/chat/data/sqlite_collab_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace vq;

namespace {

constexpr int rows = 10000;
constexpr int outboxSaves = 1000;

Message message(int seq)
{
    Message m;
    m.id = QStringLiteral("m-%1").arg(seq);
    m.conversationId = QStringLiteral("6f1c2a9e-8d4b-4c1e-9a7f-2b3c4d5e6f70");
    m.seq = seq;
    m.author.id = QStringLiteral("38db0916-5806-5c05-91a0-76b02639da05");
    m.author.displayName = QStringLiteral("Anna Nowak");
    m.text = QStringLiteral("Zażółć gęślą jaźń — spotkanie o 10:00, proszę o potwierdzenie (%1)").arg(seq);
    m.createdAt = Timestamp(std::chrono::milliseconds(1765720522000 + seq));
    return m;
}

double millisecondsOf(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QList<Message> batch;
    for (int seq = 1; seq <= rows; ++seq)
        batch << message(seq);

    SqliteCollabStore store(windowsDatabaseFactory(),
                            [&dir] { return dir.filePath(QStringLiteral("collab-cache.sqlite")); });
    testing::waitFor(store.read(QStringLiteral("chat.lastSeq"))); // opens and creates the file

    QElapsedTimer timer;
    timer.start();
    testing::waitFor(store.saveMessages(batch));
    const double grouped = millisecondsOf(timer);

    testing::waitFor(store.clearChatCache());
    timer.restart();
    std::vector<Task<>> writes;
    writes.reserve(rows);
    for (const Message &m : batch)
        writes.push_back(store.saveMessages({m}));
    for (Task<> &write : writes)
        testing::waitFor(std::move(write));
    const double single = millisecondsOf(timer);

    timer.restart();
    for (int i = 0; i < outboxSaves; ++i) {
        OutboxEntry entry;
        entry.clientMessageId = QStringLiteral("k-%1").arg(i);
        entry.conversationId = batch.first().conversationId;
        entry.text = batch.first().text;
        entry.createdAt = batch.first().createdAt;
        testing::waitFor(store.saveOutbox(entry));
    }
    const double outbox = millisecondsOf(timer);

    std::printf("store_writes: %d message rows in one transaction: %.0f ms\n", rows, grouped);
    std::printf("store_writes: %d message rows as single-row transactions: %.0f ms\n", rows, single);
    std::printf("store_writes: %d durable outbox saves, each waited for: %.0f ms (%.2f ms each)\n", outboxSaves, outbox,
                outbox / outboxSaves);
    return 0;
}
