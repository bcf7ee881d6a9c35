// What a burst of chat changes costs from the wire to the screen: 10,000 "message.created" events over
// 100 conversations arrive on an event stream of the benchmark's own (text cut into 16 KiB chunks, one
// chunk per turn of the event loop, decoded and parsed as the real stream does) and go through the chat
// controller into a real SQLite file. Prints the time from the stream's opening until the last event is
// stored and in ChatState, and, for scale, the time of plain prepared inserts of the same rows in one
// transaction into a fresh file in the same folder. Each with its processor time: the catch-up's of the
// UI thread and of the whole process (the database worker included), the plain inserts' of their one
// thread. Goal: under 1 s, and at least half the speed of the plain inserts, by elapsed time on a quiet
// machine and by processor time on any.

#include "../cpu_time.h"
#include "core/testing/canned_transport.h"
#include "features/chat/testing/chat_rig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <optional>

using namespace vq;

namespace {

constexpr int events = 10000;
constexpr int conversations = 100;
constexpr qsizetype chunkBytes = 16 * 1024;

QString conversationId(int i) { return QStringLiteral("6f1c2a9e-8d4b-4c1e-9a7f-%1").arg(i, 12, 10, QLatin1Char('0')); }

Message messageOf(int seq)
{
    const int c = (seq - 1) % conversations;
    Message m;
    m.id = QStringLiteral("5a1e%1-0000-4000-8000-000000000000").arg(seq, 4, 10, QLatin1Char('0'));
    m.conversationId = conversationId(c);
    m.seq = (seq - 1) / conversations + 1;
    m.author.id = QStringLiteral("38db0916-5806-5c05-91a0-76b02639da05");
    m.author.displayName = QStringLiteral("Anna Nowak");
    m.author.numberLabel = QStringLiteral("202");
    m.text = QStringLiteral("Zażółć gęślą jaźń — spotkanie o 10:00, proszę o potwierdzenie (%1)").arg(seq);
    m.createdAt = Timestamp(std::chrono::milliseconds(1765720522000LL + seq));
    m.clientMessageId = QStringLiteral("c1e%1-0000-4000-8000-000000000000").arg(seq, 5, 10, QLatin1Char('0'));
    return m;
}

// The event stream as the PBX writes it.
QByteArray streamText()
{
    QByteArray text;
    for (int seq = 1; seq <= events; ++seq) {
        const Message m = messageOf(seq);
        const QJsonObject event{{"seq", seq},
                                {"type", "message.created"},
                                {"conversationId", m.conversationId},
                                {"message", m.toJson()}};
        text += "id: " + QByteArray::number(seq)
            + "\nevent: message.created\ndata: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    return text;
}

// Hands the text over chunk by chunk, one per turn of the event loop, decoded and parsed per connection.
class LocalEventSource final : public ChatEventSource {
public:
    explicit LocalEventSource(QByteArray text)
        : m_text(std::move(text))
    {
    }
    // Started when the stream opens, on the UI thread.
    std::optional<bench::Span> opened;

    std::unique_ptr<ChatEventSubscription> listen(std::optional<qint64>, ChatEventListener listener) override
    {
        opened.emplace();
        auto state = std::make_shared<State>();
        state->listener = std::move(listener);
        state->listener.onFrame(SseOpened{});
        deliver(state, 0);
        struct Subscription final : ChatEventSubscription {
            std::shared_ptr<State> state;
            void cancel() override { state->open = false; }
        };
        auto subscription = std::make_unique<Subscription>();
        subscription->state = state;
        return subscription;
    }

private:
    struct State {
        ChatEventListener listener;
        SseParser parser;
        Utf8ChunkDecoder decoder;
        bool open = true;
    };
    void deliver(std::shared_ptr<State> state, qsizetype offset)
    {
        QTimer::singleShot(0, [this, state, offset] {
            if (!state->open || offset >= m_text.size())
                return;
            const QByteArray text = state->decoder.decode(
                QByteArrayView(m_text).sliced(offset, std::min(chunkBytes, m_text.size() - offset)));
            for (const SseFrame &frame : state->parser.add(text)) {
                if (state->open)
                    state->listener.onFrame(frame);
            }
            deliver(state, offset + chunkBytes);
        });
    }
    QByteArray m_text;
};

bench::Figures plainInserts(const QString &path)
{
    std::vector<std::tuple<std::string, std::string, int64_t, std::string>> rows;
    for (int seq = 1; seq <= events; ++seq) {
        const Message m = messageOf(seq);
        rows.emplace_back(m.id.toStdString(), m.conversationId.toStdString(), m.seq,
                          QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact).toStdString());
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    for (const QString &statement : SqliteCollabStore::creationStatements)
        db.exec(statement.toStdString());
    const bench::Span span;
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT OR REPLACE INTO messages(id, conversation_id, seq, json) VALUES(?, ?, ?, ?)");
    for (const auto &[id, conversation, seq, json] : rows) {
        insert.bind(1, id);
        insert.bind(2, conversation);
        insert.bind(3, seq);
        insert.bind(4, json);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
    return bench::figuresOf(span);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // The PBX: an empty change log and the 100 conversations.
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
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = conversationId(c);
        conversation.kind = ConversationKind::group;
        conversation.title = QStringLiteral("Group %1").arg(c);
        conversation.updatedAt = Timestamp(std::chrono::milliseconds(1765720000000LL + c));
        list << conversation.toJson();
    }
    transport->on("GET", "/api/v1/mobile/chat/conversations",
                  testing::CannedAnswer::json(200, QJsonObject{{"items", list}}));
    ApiClientOptions options;
    options.baseUrl = QStringLiteral("https://pbx.bench/api");
    options.transport = transport;
    options.token = []() -> Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("t")); };
    const ApiClient client(options);

    auto source = std::make_shared<LocalEventSource>(streamText());
    const QString lastId = messageOf(events).id;
    bench::Figures catchup;
    test::ChatRig rig;
    rig.record = false;
    QObject::connect(&rig.bus, &ChatBus::delta_, &app, [&](const ChatDelta &delta) {
        const auto *changed = std::get_if<MessageChanged>(&delta);
        if (!changed || changed->message.id != lastId)
            return;
        const std::optional<Conversation> shown = rig.state().byId(changed->conversationId);
        if (shown && shown->lastSeq == changed->message.seq && source->opened)
            catchup = bench::figuresOf(*source->opened);
        app.quit();
    });
    rig.start(client, source, dir.filePath(QStringLiteral("collab-cache.sqlite")));
    QTimer::singleShot(60000, &app, [&app] { app.exit(1); });
    if (app.exec() != 0 || catchup.wall < 0) {
        std::printf("chat_catchup: the events did not all arrive\n");
        return 1;
    }
    const std::optional<QString> stored = testing::waitFor(rig.store->read(ChatController::lastSeqKey));
    rig.stop(false);
    const bench::Figures plain = plainInserts(dir.filePath(QStringLiteral("plain.sqlite")));
    std::printf("chat_catchup: %d events over %d conversations, stream opened to last event stored and shown: "
                "%.0f ms (chat.lastSeq %s)\n",
                events, conversations, catchup.wall, qPrintable(stored.value_or(QStringLiteral("none"))));
    std::printf("chat_catchup: of that, processor time: UI thread %.0f ms, process %.0f ms\n", catchup.thread,
                catchup.process);
    std::printf("chat_catchup: the same rows as plain prepared inserts in one transaction: %.0f ms (thread CPU %.0f "
                "ms)\n",
                plain.wall, plain.thread);
    const double bySpeed = plain.wall / catchup.wall;
    const double byCpu = plain.thread / catchup.process;
    std::printf("chat_catchup: speed against the plain inserts: %.2f by elapsed time, %.2f by processor time (goal: "
                "under 1000 ms and at least 0.50)\n",
                bySpeed, byCpu);
    const bool quietMet = catchup.wall < 1000 && bySpeed >= 0.5;
    const bool cpuMet = catchup.process < 1000 && byCpu >= 0.5;
    std::printf("chat_catchup: goal by elapsed time %s, by processor time %s\n", quietMet ? "met" : "MISSED",
                cpuMet ? "met" : "MISSED");
    return 0;
}
