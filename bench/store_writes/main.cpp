// What the local store's write path costs on this machine: 10,000 message rows written as one batch
// (one transaction, one prepared statement), the same rows as 10,000 single-row writes (a transaction
// each, given without waiting, as a sync that did not group its writes would), and durable outbox
// saves waited for one by one. Prints the times, each with the processor time of the UI thread (which
// hands the work over and waits) and of the whole process (the database worker included); the batch is
// what a catch-up must use.

#include "../cpu_time.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/sqlite_collab_store.h"

#include <QCoreApplication>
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

void print(const char *what, const bench::Figures &f)
{
    std::printf("store_writes: %s: %.0f ms (CPU: UI thread %.0f ms, process %.0f ms)\n", what, f.wall, f.thread,
                f.process);
}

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

    bench::Span span;
    testing::waitFor(store.saveMessages(batch));
    const bench::Figures grouped = bench::figuresOf(span);

    testing::waitFor(store.clearChatCache());
    span.restart();
    std::vector<Task<>> writes;
    writes.reserve(rows);
    for (const Message &m : batch)
        writes.push_back(store.saveMessages({m}));
    for (Task<> &write : writes)
        testing::waitFor(std::move(write));
    const bench::Figures single = bench::figuresOf(span);

    span.restart();
    for (int i = 0; i < outboxSaves; ++i) {
        OutboxEntry entry;
        entry.clientMessageId = QStringLiteral("k-%1").arg(i);
        entry.conversationId = batch.first().conversationId;
        entry.text = batch.first().text;
        entry.createdAt = batch.first().createdAt;
        testing::waitFor(store.saveOutbox(entry));
    }
    const bench::Figures outbox = bench::figuresOf(span);

    print(qPrintable(QStringLiteral("%1 message rows in one transaction").arg(rows)), grouped);
    print(qPrintable(QStringLiteral("%1 message rows as single-row transactions").arg(rows)), single);
    print(qPrintable(QStringLiteral("%1 durable outbox saves, each waited for").arg(outboxSaves)), outbox);
    std::printf("store_writes: %.2f ms each outbox save\n", outbox.wall / outboxSaves);
    return 0;
}
