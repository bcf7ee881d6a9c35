// What opening conversations from the local cache costs: a store of 100,000 messages over 500
// conversations, the chat restored from it, then 20 conversations opened in turn, each controller kept
// as a view would keep it. The cache is written by a child process first, so that what writing it took
// is not counted. Prints the growth of resident memory since before the store was opened, and each
// open's time from the controller's creation to its first rows from the cache, with the processor time
// of the UI thread and of the whole process (the database worker included) in that time. The opens start
// once the chat has restored and caught up (its list read from the PBX), as a user's first open after the
// start would. Goal: memory grows by at most 60 MB; every open, the first included, takes under 3 ms (by
// elapsed time on a quiet machine, by processor time on any).

#include "../cpu_time.h"
#include "core/testing/canned_transport.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/testing/chat_rig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>

using namespace vq;

namespace {

constexpr int conversations = 500;
constexpr int perConversation = 200;
constexpr int opened = 20;

QString conversationId(int i) { return QStringLiteral("7e2d3b0f-9c5a-4d2f-8b80-%1").arg(i, 12, 10, QLatin1Char('0')); }

Conversation conversationOf(int c)
{
    Conversation conversation;
    conversation.id = conversationId(c);
    conversation.kind = ConversationKind::group;
    conversation.title = QStringLiteral("Dział %1").arg(c);
    conversation.members = 6;
    conversation.lastSeq = perConversation;
    conversation.lastReadSeq = perConversation;
    conversation.updatedAt = Timestamp(std::chrono::milliseconds(1765720000000LL + c));
    return conversation;
}

Message messageOf(int c, int seq)
{
    Message m;
    m.id = QStringLiteral("%1-%2").arg(conversationId(c)).arg(seq, 6, 10, QLatin1Char('0'));
    m.conversationId = conversationId(c);
    m.seq = seq;
    m.author.id = QStringLiteral("38db0916-5806-5c05-91a0-76b02639da0%1").arg(seq % 5);
    m.author.displayName = QStringLiteral("Anna Nowak");
    m.author.numberLabel = QStringLiteral("202");
    m.text =
        QStringLiteral("Zażółć gęślą jaźń — spotkanie o 10:00 w sali 2, proszę o potwierdzenie do jutra (%1)").arg(seq);
    m.createdAt = Timestamp(std::chrono::milliseconds(1765720522000LL + qint64(seq) * 60000));
    m.clientMessageId = m.id + QStringLiteral("-c");
    if (seq % 10 == 0)
        m.reactions = {Reaction{ReactionKind::agree, 2, false}};
    return m;
}

// The cache as a previous run left it (the conversations as the PBX still lists them, and their
// messages), written straight into the file.
void seed(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    for (const QString &statement : SqliteCollabStore::creationStatements)
        db.exec(statement.toStdString());
    // Marked with the store's version, so that the store opens it as its own instead of creating it again.
    db.exec("PRAGMA user_version=" + std::to_string(SqliteCollabStore::schemaVersion));
    SQLite::Transaction transaction(db);
    SQLite::Statement listed(db, "INSERT OR REPLACE INTO conversations(id, json) VALUES(?, ?)");
    for (int c = 0; c < conversations; ++c) {
        listed.bind(1, conversationId(c).toStdString());
        listed.bind(2, QJsonDocument(conversationOf(c).toJson()).toJson(QJsonDocument::Compact).toStdString());
        listed.exec();
        listed.reset();
    }
    SQLite::Statement insert(db, "INSERT OR REPLACE INTO messages(id, conversation_id, seq, json) VALUES(?, ?, ?, ?)");
    for (int c = 0; c < conversations; ++c) {
        for (int seq = 1; seq <= perConversation; ++seq) {
            const Message m = messageOf(c, seq);
            insert.bind(1, m.id.toStdString());
            insert.bind(2, m.conversationId.toStdString());
            insert.bind(3, int64_t(seq));
            insert.bind(4, QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact).toStdString());
            insert.exec();
            insert.reset();
        }
    }
    transaction.commit();
}

// Resident memory in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child: writes the cache and ends.
    if (app.arguments().size() == 3 && app.arguments().at(1) == QLatin1String("--seed")) {
        seed(app.arguments().at(2));
        return 0;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("collab-cache.sqlite"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--seed"), path}) != 0) {
        std::printf("chat_cache: the cache could not be written\n");
        return 1;
    }

    auto transport = std::make_shared<testing::CannedTransport>();
    CollaborationStatus status;
    status.chatEnabled = true;
    ActorRef me;
    me.id = QStringLiteral("a0000000-0000-4000-8000-000000000001");
    me.displayName = QStringLiteral("Ja");
    status.actor = me;
    transport->on("GET", "/api/v1/mobile/collaboration", testing::CannedAnswer::json(200, status.toJson()));
    transport->on("GET", "/api/v1/mobile/chat/sync",
                  testing::CannedAnswer::json(200, QJsonObject{{"items", QJsonArray()}, {"lastSeq", 0}}));
    QJsonArray list;
    for (int c = 0; c < conversations; ++c)
        list << conversationOf(c).toJson();
    transport->on("GET", "/api/v1/mobile/chat/conversations",
                  testing::CannedAnswer::json(200, QJsonObject{{"items", list}}));
    ApiClientOptions options;
    options.baseUrl = QStringLiteral("https://pbx.bench/api");
    options.transport = transport;
    options.token = []() -> Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("t")); };

    const qint64 before = residentKiB();
    test::ChatRig rig;
    rig.record = false;
    auto events = std::make_shared<test::FakeEventSource>();
    rig.start(ApiClient(options), events, path);
    {
        // Restored, and caught up: the start's read of the conversation list (500 of them decoded and
        // compared with the cache, a few milliseconds of the UI thread) is done once the stream is open,
        // so that it does not land inside one of the opens measured below.
        QEventLoop restoring;
        const auto restored = [&] {
            return rig.state().loaded && rig.state().conversations.size() == conversations && events->connected();
        };
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &restoring, [&] {
            if (restored())
                restoring.quit();
        });
        poll.start();
        QTimer::singleShot(60000, &restoring, [&] { restoring.exit(1); });
        if (!restored() && restoring.exec() != 0) {
            std::printf("chat_cache: the chat was not restored\n");
            return 1;
        }
    }

    // Views read the cache only: no chat client, as while the link is not ready.
    Observable<std::shared_ptr<ChatApi>> noApi;
    std::vector<std::unique_ptr<ConversationController>> kept;
    QList<bench::Figures> times;
    for (int i = 0; i < opened; ++i) {
        ConversationController::Dependencies deps;
        deps.conversationId = conversationId(i * (conversations / opened));
        deps.api = &noApi;
        deps.store = rig.store;
        deps.bus = &rig.bus;
        QEventLoop opening;
        bench::Figures elapsed;
        const bench::Span span;
        kept.push_back(std::make_unique<ConversationController>(std::move(deps)));
        QObject::connect(kept.back().get(), &ConversationController::stateChanged, &opening, [&] {
            if (elapsed.wall < 0 && !kept.back()->state().messages.isEmpty()) {
                elapsed = bench::figuresOf(span);
                opening.quit();
            }
        });
        QTimer::singleShot(10000, &opening, [&] { opening.exit(1); });
        if (opening.exec() != 0) {
            std::printf("chat_cache: conversation %d showed nothing\n", i);
            return 1;
        }
        times << elapsed;
    }
    const qint64 after = residentKiB();

    QStringList shown, shownThread, shownProcess;
    bench::Figures worst{0, 0, 0};
    for (const bench::Figures &t : times) {
        shown << QString::number(t.wall, 'f', 1);
        shownThread << QString::number(t.thread, 'f', 1);
        shownProcess << QString::number(t.process, 'f', 1);
        worst.wall = std::max(worst.wall, t.wall);
        worst.thread = std::max(worst.thread, t.thread);
        worst.process = std::max(worst.process, t.process);
    }
    std::printf("chat_cache: %d messages over %d conversations; opened %d, each to its first rows from the cache (ms): "
                "%s\n",
                conversations * perConversation, conversations, opened, qPrintable(shown.join(QStringLiteral(" "))));
    std::printf("chat_cache: the same opens' processor time, UI thread (ms): %s\n",
                qPrintable(shownThread.join(QStringLiteral(" "))));
    std::printf("chat_cache: the same opens' processor time, process (ms): %s\n",
                qPrintable(shownProcess.join(QStringLiteral(" "))));
    const double grownMb = double(after - before) / 1024.0;
    std::printf("chat_cache: resident memory grew by %.1f MB since before the store was opened\n", grownMb);
    std::printf("chat_cache: slowest open %.1f ms, processor time %.1f ms (goal: every open under 3 ms, memory growth "
                "at most 60 MB)\n",
                worst.wall, worst.process);
    std::printf("chat_cache: goal by elapsed time %s, by processor time %s\n",
                worst.wall < 3 && grownMb <= 60 ? "met" : "MISSED",
                worst.process < 3 && grownMb <= 60 ? "met" : "MISSED");
    kept.clear();
    rig.stop(false);
    return 0;
}
