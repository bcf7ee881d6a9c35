// What a burst of chat changes costs from the wire to the screen: 10,000 "message.created" events arrive
// on an event stream of the benchmark's own (text cut into 16 KiB chunks, one chunk per turn of the event
// loop, decoded and parsed as the real stream does) and go through the chat controller into a real
// SQLite file, with the conversation list's model and its rows on screen (a window of the real
// ConversationRow delegates, as the desktop list draws them). Run over 100 conversations and over 10,000
// (the events spread evenly, so each one moves a conversation from the bottom of the list to its top).
// For each: the time from the stream's opening until the last event is stored, in ChatState and in the
// list's top row, and, for scale, the time of plain prepared inserts of the same rows in one
// transaction. The same rows are what the catch-up leaves in its store: every message, the row of each
// conversation it changed and the sync position, read back from the catch-up's file afterwards and
// written into a file of the same schema and connection settings that holds the conversations as the
// catch-up found them; the two files then hold the same rows, which the benchmark checks. (The
// messages alone are also timed, as earlier versions measured.) Each with its processor time: the
// catch-up's of the UI thread (also per event), of the database worker, of the other threads (the
// render thread among them) and of the whole process; the plain inserts' of their one thread. Beside
// them, the pages each first touched (a minor page fault costs about 22 us of processor time on the
// virtual machines this runs on, more than the work of a whole event), and the floor of the UI thread's
// part: the stream's text cut into frames and each frame's event read, with nothing applied or stored.
// Measured and not kept: one write transaction held across the groups of a burst (a savepoint per group,
// committed when the queue drains) made the database worker 15-35 % slower, and without the savepoints
// no faster; with SQLite's default 2 MB page cache an open transaction spills its pages, and a savepoint
// journals each page before changing it. A commit per group is the cheapest of the three here.
// Goals: the UI thread's processor time per event over 10,000 conversations at most 1.5 times that over
// 100; the whole catch-up at least 0.8 times the speed of the plain inserts by processor time.
//   xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c 0,1 build/bin/bench_chat_catchup
// (without a display it draws offscreen, with Qt Quick's software renderer on the UI thread).
// For a profile of the catch-up alone, name one run and let perf record only while the stream flows:
//   mkfifo ctl; VQ_PERF_CONTROL=ctl perf record -D -1 --control fifo:ctl -g build/bin/bench_chat_catchup nothing 10000

#include "../cpu_time.h"
#include "app/root/composition.h"
#include "app/text/texts.h"
#include "core/platform_capabilities.h"
#include "core/testing/canned_transport.h"
#include "features/chat/data/conversation_text.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/raw_json.h"
#include "features/chat/data/stream_event_reader.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/list/conversation_rows.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/testing/chat_rig.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

using namespace vq;

namespace {

constexpr int events = 10000;
constexpr qsizetype chunkBytes = 16 * 1024;
// The scale of a run: the events spread over this many conversations.
int conversations = 100;

// perf's control fifo, when one is named: the profile covers the catch-up alone.
FILE *perfControl = nullptr;
void tellPerf(const char *command)
{
    if (perfControl) {
        std::fprintf(perfControl, "%s\n", command);
        std::fflush(perfControl);
    }
}

// Processor time of every thread of the process by its id, with the thread's name and how many pages
// it first touched (minor page faults: fresh memory costs far more than the work it holds on this kind of
// virtual machine).
struct ThreadTime {
    QByteArray name;
    double ms = 0;
    long faults = 0;
};
long faultsOf(const QString &task)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, flags, minflt.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 7 ? fields.at(7).toLong() : 0;
}
long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
std::map<int, ThreadTime> threadTimes()
{
    std::map<int, ThreadTime> out;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        const int tid = task.toInt();
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The thread's own processor-time clock, made as pthread_getcpuclockid makes it.
        const auto clock = clockid_t((~unsigned(tid) << 3) | 6U);
        timespec now{};
        if (clock_gettime(clock, &now) != 0)
            continue;
        out[tid] =
            ThreadTime{comm.readAll().trimmed(), double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, faultsOf(task)};
    }
    return out;
}

// The processor time of a span by thread: the UI thread, the database worker and the others.
struct ThreadSplit {
    double ui = 0;
    double database = 0;
    double others = 0;
    long uiFaults = 0;
    long databaseFaults = 0;
};
ThreadSplit splitOf(const std::map<int, ThreadTime> &before, const std::map<int, ThreadTime> &after)
{
    ThreadSplit split;
    for (const auto &[tid, time] : after) {
        const auto was = before.find(tid);
        const double ms = time.ms - (was == before.end() ? 0.0 : was->second.ms);
        const long faults = time.faults - (was == before.end() ? 0 : was->second.faults);
        if (tid == int(getpid())) {
            split.ui += ms;
            split.uiFaults += faults;
        } else if (time.name == "database") {
            split.database += ms;
            split.databaseFaults += faults;
        } else
            split.others += ms;
    }
    return split;
}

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
    // Started when the text starts to flow (go()), on the UI thread.
    std::optional<bench::Span> opened;
    std::map<int, ThreadTime> threadsAtOpening;
    bool listening() const { return m_state != nullptr; }
    // The stream is open once the list is on screen; its text flows from here.
    void go()
    {
        threadsAtOpening = threadTimes();
        tellPerf("enable");
        opened.emplace();
        deliver(m_state, 0);
    }

    std::unique_ptr<ChatEventSubscription> listen(std::optional<qint64>, ChatEventListener listener) override
    {
        auto state = std::make_shared<State>();
        state->listener = std::move(listener);
        state->listener.onFrame(SseOpened{});
        m_state = state;
        // Paused, as the real stream: the chunk being read is heard whole, the next waits for the resume.
        struct Subscription final : ChatEventSubscription {
            std::shared_ptr<State> state;
            LocalEventSource *source = nullptr;
            void cancel() override { state->open = false; }
            void setPaused(bool paused) override
            {
                state->paused = paused;
                if (!paused && state->stalledAt)
                    source->deliver(state, *std::exchange(state->stalledAt, std::nullopt));
            }
        };
        auto subscription = std::make_unique<Subscription>();
        subscription->state = state;
        subscription->source = this;
        return subscription;
    }

private:
    struct State {
        ChatEventListener listener;
        SseParser parser;
        Utf8ChunkDecoder decoder;
        bool open = true;
        bool paused = false;
        // Where the text goes on once the pause ends.
        std::optional<qsizetype> stalledAt;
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
            if (state->paused)
                state->stalledAt = offset + chunkBytes;
            else
                deliver(state, offset + chunkBytes);
        });
    }
    QByteArray m_text;
    std::shared_ptr<State> m_state;
};

using MessageRow = std::tuple<std::string, std::string, int64_t, std::string>;
using TextRow = std::pair<std::string, std::string>;

// The rows of a store file, each table in the order of its key.
struct StoredRows {
    std::vector<MessageRow> messages;
    std::vector<TextRow> conversations;
    std::vector<TextRow> keys;
    friend bool operator==(const StoredRows &, const StoredRows &) = default;
};

StoredRows storedRows(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    StoredRows rows;
    SQLite::Statement messages(db, "SELECT id, conversation_id, seq, json FROM messages ORDER BY id");
    while (messages.executeStep())
        rows.messages.emplace_back(messages.getColumn(0).getString(), messages.getColumn(1).getString(),
                                   messages.getColumn(2).getInt64(), messages.getColumn(3).getString());
    const auto texts = [&db](const char *sql, std::vector<TextRow> &out) {
        SQLite::Statement query(db, sql);
        while (query.executeStep())
            out.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString());
    };
    texts("SELECT id, json FROM conversations ORDER BY id", rows.conversations);
    texts("SELECT key, value FROM kv ORDER BY key", rows.keys);
    return rows;
}

// A file of the store's schema and connection settings.
std::unique_ptr<SQLite::Database> freshStore(const QString &path)
{
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    DatabaseFactory::configure(*db);
    SQLite::Transaction transaction(*db);
    for (const QString &statement : SqliteCollabStore::creationStatements)
        db->exec(statement.toStdString());
    transaction.commit();
    return db;
}

const char *const insertMessageSql =
    "INSERT OR REPLACE INTO messages(id, conversation_id, seq, json) VALUES(?, ?, ?, ?)";

// The messages alone, as earlier versions of this benchmark timed them: into an empty file.
bench::Figures messagesOnly(const QString &path)
{
    std::vector<MessageRow> rows;
    for (int seq = 1; seq <= events; ++seq) {
        const Message m = messageOf(seq);
        rows.emplace_back(m.id.toStdString(), m.conversationId.toStdString(), m.seq,
                          QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact).toStdString());
    }
    const std::unique_ptr<SQLite::Database> db = freshStore(path);
    const bench::Span span;
    SQLite::Transaction transaction(*db);
    SQLite::Statement insert(*db, insertMessageSql);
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

// The rows the catch-up left (after), written in one transaction into a file that holds the
// conversations as the catch-up found them (before): every message, each conversation whose row
// changed, the keys. same: the file then holds exactly the catch-up's rows.
bench::Figures sameRows(const QString &path, const QList<Conversation> &before, const StoredRows &after, bool &same,
                        long &faults)
{
    const std::unique_ptr<SQLite::Database> db = freshStore(path);
    std::map<std::string, std::string> found;
    {
        SQLite::Transaction transaction(*db);
        SQLite::Statement insert(*db, "INSERT INTO conversations(id, json) VALUES(?, ?)");
        std::string json;
        for (const Conversation &c : before) {
            writeConversationJson(c, json);
            found[c.id.toStdString()] = json;
            insert.bind(1, c.id.toStdString());
            insert.bind(2, json);
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
    std::vector<const TextRow *> changed;
    for (const TextRow &row : after.conversations) {
        if (found[row.first] != row.second)
            changed.push_back(&row);
    }
    const long faultsBefore = threadFaults();
    const bench::Span span;
    SQLite::Transaction transaction(*db);
    SQLite::Statement message(*db, insertMessageSql);
    for (const auto &[id, conversation, seq, json] : after.messages) {
        message.bindNoCopy(1, id);
        message.bindNoCopy(2, conversation);
        message.bind(3, seq);
        message.bindNoCopy(4, json);
        message.exec();
        message.reset();
    }
    SQLite::Statement conversation(*db,
                                   "INSERT INTO conversations(id, json) VALUES(?, ?) "
                                   "ON CONFLICT(id) DO UPDATE SET json = excluded.json");
    for (const TextRow *row : changed) {
        conversation.bindNoCopy(1, row->first);
        conversation.bindNoCopy(2, row->second);
        conversation.exec();
        conversation.reset();
    }
    SQLite::Statement key(*db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)");
    for (const auto &[name, value] : after.keys) {
        key.bindNoCopy(1, name);
        key.bindNoCopy(2, value);
        key.exec();
        key.reset();
    }
    transaction.commit();
    const bench::Figures figures = bench::figuresOf(span);
    faults = threadFaults() - faultsBefore;
    same = storedRows(path) == after;
    return figures;
}

// What one run measured.
struct Run {
    bench::Figures catchup;
    ThreadSplit threads;
    // The same rows as plain inserts, and the messages alone.
    bench::Figures plain;
    long plainFaults = 0;
    bench::Figures messages;
    // The least of the UI thread's part: the stream's text cut into frames alone, and with each frame's
    // event read.
    double parseMs = 0;
    double parseAndReadMs = 0;
    QString lastSeq;
    // The catch-up's store holds every message as it was sent and each conversation as the list shows
    // it; the plain inserts' file holds the same rows.
    bool storedAsSent = false;
    bool sameRows = false;
};

// The floor of the UI thread's part of a catch-up: the stream's text decoded and cut into frames as the
// stream does it (in the same chunks), and then also each frame's event read as the controller reads it
// (the event and the message's own text cut out of the frame), with nothing applied or stored.
void floorOf(const QByteArray &text, Run &run)
{
    qint64 sink = 0;
    const auto pass = [&](bool read) {
        const bench::Span span;
        SseParser parser;
        Utf8ChunkDecoder decoder;
        for (qsizetype offset = 0; offset < text.size(); offset += chunkBytes) {
            const QList<SseFrame> frames = parser.add(
                decoder.decode(QByteArrayView(text).sliced(offset, std::min(chunkBytes, text.size() - offset))));
            for (const SseFrame &frame : frames) {
                const auto *data = std::get_if<SseData>(&frame);
                if (!data || !read)
                    continue;
                const std::optional<ChatEvent> event = readPlainMessageEvent(data->data);
                sink += (event ? event->seq : 0) + rawMember(data->data, "message").size();
            }
        }
        return span.threadMs();
    };
    run.parseMs = pass(false);
    run.parseAndReadMs = pass(true);
    if (sink == 0)
        std::printf("chat_catchup: no event was read\n");
}

// The list as the desktop draws it: the real rows in a list column of the window.
const QByteArray listScene = R"(import QtQuick
import Velloquin
ListView {
    id: rows
    property QtObject chats
    clip: true
    spacing: 2
    reuseItems: true
    model: chats.list
    delegate: ConversationRow {
        required property var modelData
        required property int index
        x: 12
        width: rows.width - 24
        row: modelData
        desktop: true
    }
}
)";

// What a run puts over the chat controller: nothing, the list's model, or the model and its rows on screen.
enum class Shown { nothing, model, screen };
const char *nameOf(Shown shown)
{
    switch (shown) {
    case Shown::nothing:
        return "no list";
    case Shown::model:
        return "the list's model";
    case Shown::screen:
        return "the list on screen";
    }
    return "";
}

std::optional<Run> runAt(int scale, Shown shown)
{
    conversations = scale;
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;

    // The PBX: an empty change log and the conversations.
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
    QList<Conversation> atStart;
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = conversationId(c);
        conversation.kind = ConversationKind::group;
        conversation.title = QStringLiteral("Group %1").arg(c);
        conversation.updatedAt = Timestamp(std::chrono::milliseconds(1765720000000LL + c));
        list << conversation.toJson();
        atStart << conversation;
    }
    transport->on("GET", "/api/v1/mobile/chat/conversations",
                  testing::CannedAnswer::json(200, QJsonObject{{"items", list}}));
    ApiClientOptions options;
    options.baseUrl = QStringLiteral("https://pbx.bench/api");
    options.transport = transport;
    options.token = []() -> Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("t")); };
    const ApiClient client(options);

    // The application's bindings for what the rows read (texts, presence, the theme), on the desktop.
    Scope::Overrides overrides;
    overrides.addValue(platformCapabilitiesProvider,
                       std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::windows}));
    Scope scope(withApplicationBindings(std::move(overrides)));
    ActiveConversation active;

    auto source = std::make_shared<LocalEventSource>(streamText());
    const Message last = messageOf(events);
    Run run;
    bool done = false;
    QEventLoop loop;
    test::ChatRig rig;
    rig.record = false;
    rig.start(client, source, dir.filePath(QStringLiteral("collab-cache.sqlite")));
    std::unique_ptr<ChatListModel> model;
    if (shown != Shown::nothing) {
        model = std::make_unique<ChatListModel>();
        model->setInputs(ChatListModel::Inputs{
            *rig.collaboration, rig.link, *rig.controller, scope.watch(chatPresenceProvider), *rig.typing, active,
            scope.read(textsProvider), rig.clock, scope.read(platformCapabilitiesProvider), nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr});
    }
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QQuickItem> root;
    if (shown == Shown::screen) {
        view = std::make_unique<QQuickView>();
        scope.attach(*view->engine());
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->resize(420, 800);
        QQmlComponent component(view->engine());
        component.setData(listScene, QUrl(QStringLiteral("qrc:/bench-chat-list.qml")));
        // Qt 6.4 crashes when asked to create from a component that did not load.
        if (!component.isReady()) {
            std::printf("chat_catchup: the list did not load: %s\n", qPrintable(component.errorString()));
            return std::nullopt;
        }
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("chats"), QVariant::fromValue<QObject *>(model.get())}})));
        if (!root) {
            std::printf("chat_catchup: the list did not load: %s\n", qPrintable(component.errorString()));
            return std::nullopt;
        }
        root->setParentItem(view->contentItem());
        root->setSize(view->size());
        view->show();
    }

    // The stream opens once every conversation has its row (on screen when it is shown).
    QAbstractItemModel *rows = model ? model->list() : nullptr;
    int frames = 0;
    if (view)
        QObject::connect(
            view.get(), &QQuickWindow::frameSwapped, &loop, [&] { ++frames; }, Qt::QueuedConnection);
    QTimer ready;
    ready.setInterval(10);
    QObject::connect(&ready, &QTimer::timeout, &loop, [&] {
        const bool listed = rig.state().conversations.size() == conversations;
        if (source->listening() && listed && (!rows || rows->rowCount() == conversations) && (!view || frames > 0)) {
            ready.stop();
            frames = 0;
            source->go();
        }
    });
    ready.start();

    // The end: the last event stored, in ChatState and in the list's top row, then drawn.
    bool stored = false;
    const auto topIsLast = [&] {
        if (!rows)
            return true;
        const QVariantMap top = rows->index(0, 0).data(ConversationRows::rowRole).toMap();
        return top.value("id").toString() == last.conversationId
            && top.value("preview").toString().endsWith(QStringLiteral("(%1)").arg(events));
    };
    QObject::connect(&rig.bus, &ChatBus::delta_, &loop, [&](const ChatDelta &delta) {
        const auto *changed = std::get_if<MessageChanged>(&delta);
        if (!changed || changed->message.id != last.id)
            return;
        const Conversation *listed = rig.controller->listed(changed->conversationId);
        if (listed && listed->lastSeq == changed->message.seq && source->opened)
            stored = true;
        // The rows take it on the next turn, and the window draws it after.
        QTimer::singleShot(0, &loop, [&] {
            if (!stored || !topIsLast()) {
                loop.exit(1);
            } else if (!view) {
                done = true;
                run.catchup = bench::figuresOf(*source->opened);
                run.threads = splitOf(source->threadsAtOpening, threadTimes());
                tellPerf("disable");
                loop.quit();
            }
            frames = 0;
        });
    });
    if (view) {
        QObject::connect(
            view.get(), &QQuickWindow::frameSwapped, &loop,
            [&] {
                if (stored && !done && frames > 0 && topIsLast()) {
                    done = true;
                    run.catchup = bench::figuresOf(*source->opened);
                    run.threads = splitOf(source->threadsAtOpening, threadTimes());
                    tellPerf("disable");
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
    }
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(1); });
    if (loop.exec() != 0 || !done) {
        std::printf("chat_catchup: over %d conversations with %s the events did not all arrive and show\n", scale,
                    nameOf(shown));
        return std::nullopt;
    }
    // Read once every write is in (a read runs after the writes given before it).
    run.lastSeq = testing::waitFor(rig.store->read(ChatController::lastSeqKey)).value_or(QStringLiteral("none"));
    const StoredRows after = storedRows(dir.filePath(QStringLiteral("collab-cache.sqlite")));
    run.storedAsSent =
        after.messages.size() == std::size_t(events) && after.conversations.size() == std::size_t(conversations);
    {
        std::map<std::string, std::string> sent;
        for (int seq = 1; seq <= events; ++seq) {
            const Message m = messageOf(seq);
            sent[m.id.toStdString()] = QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact).toStdString();
        }
        for (const auto &[id, conversation, seq, json] : after.messages)
            run.storedAsSent = run.storedAsSent && sent[id] == json;
        std::string json;
        for (const auto &[id, stored] : after.conversations) {
            const Conversation *listed = rig.controller->listed(QString::fromStdString(id));
            if (listed)
                writeConversationJson(*listed, json);
            run.storedAsSent = run.storedAsSent && listed && json == stored;
        }
    }
    root.reset();
    view.reset();
    model.reset();
    rig.stop(false);
    run.plain = sameRows(dir.filePath(QStringLiteral("plain.sqlite")), atStart, after, run.sameRows, run.plainFaults);
    floorOf(streamText(), run);
    run.messages = messagesOnly(dir.filePath(QStringLiteral("plain-messages.sqlite")));
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (const char *control = std::getenv("VQ_PERF_CONTROL"))
        perfControl = std::fopen(control, "w");
    std::printf("chat_catchup: %d events, the list drawn on the \"%s\" platform\n", events,
                qPrintable(QGuiApplication::platformName()));
    // One run may be chosen, for a profiler: nothing|model|screen and a number of conversations.
    std::vector<int> scales{100, 10000};
    std::vector<Shown> kinds{Shown::nothing, Shown::model, Shown::screen};
    if (argc >= 3) {
        const QByteArray kind = argv[1];
        kinds = {kind == "nothing" ? Shown::nothing : kind == "model" ? Shown::model : Shown::screen};
        scales = {QByteArray(argv[2]).toInt()};
    }
    // By kind, the runs at each scale.
    std::map<Shown, std::vector<Run>> runs;
    for (const Shown shown : kinds) {
        for (const int scale : scales) {
            const std::optional<Run> run = runAt(scale, shown);
            if (!run)
                return 1;
            runs[shown].push_back(*run);
            const Run &r = *run;
            std::printf("chat_catchup: %s, %d conversations: stream opened to last event stored and shown: %.0f ms "
                        "(chat.lastSeq %s)\n",
                        nameOf(shown), scale, r.catchup.wall, qPrintable(r.lastSeq));
            std::printf(
                "chat_catchup:   processor time: UI thread %.0f ms (%.1f us per event), database worker %.0f ms, "
                "other threads %.0f ms, process %.0f ms\n",
                r.catchup.thread, r.catchup.thread * 1000.0 / events, r.threads.database, r.threads.others,
                r.catchup.process);
            std::printf("chat_catchup:   the same rows as plain prepared inserts in one transaction: %.0f ms (thread "
                        "%.0f ms; the messages alone %.0f ms); speed against them by processor time %.2f (process), "
                        "%.2f (database worker), %.2f (UI thread)\n",
                        r.plain.wall, r.plain.thread, r.messages.thread, r.plain.thread / r.catchup.process,
                        r.plain.thread / r.threads.database, r.plain.thread / r.catchup.thread);
            std::printf(
                "chat_catchup:   pages first touched: UI thread %ld, database worker %ld; the plain inserts %ld\n",
                r.threads.uiFaults, r.threads.databaseFaults, r.plainFaults);
            std::printf("chat_catchup:   the floor of the UI thread's part: the stream cut into frames %.0f ms, and "
                        "each frame's event read %.0f ms (%.1f us per event); with the plain inserts %.0f ms, speed "
                        "%.2f at best\n",
                        r.parseMs, r.parseAndReadMs, r.parseAndReadMs * 1000.0 / events,
                        r.plain.thread + r.parseAndReadMs, r.plain.thread / (r.plain.thread + r.parseAndReadMs));
            std::printf("chat_catchup:   the store holds every message as sent and each conversation as listed: %s; "
                        "the plain inserts' file holds the same rows: %s\n",
                        r.storedAsSent ? "yes" : "NO", r.sameRows ? "yes" : "NO");
            if (!r.storedAsSent || !r.sameRows)
                return 1;
        }
    }
    for (const Shown shown : kinds) {
        const std::vector<Run> &r = runs[shown];
        if (r.size() < 2)
            continue;
        const double growth = r.back().catchup.thread / r.front().catchup.thread;
        std::printf("chat_catchup: %s: UI thread per event over %d conversations against %d: %.2fx (goal: at most "
                    "1.50x) %s\n",
                    nameOf(shown), scales.back(), scales.front(), growth, growth <= 1.5 ? "met" : "MISSED");
    }
    for (const Shown shown : {Shown::nothing, Shown::model}) {
        if (runs[shown].empty())
            continue;
        for (std::size_t i = 0; i < runs[shown].size(); ++i) {
            const Run &r = runs[shown][i];
            const double speed = r.plain.thread / r.catchup.process;
            std::printf("chat_catchup: %s, %d conversations: speed against the same rows as plain inserts by "
                        "processor time %.2f (goal: at least 0.80) %s; the database worker alone %.2f\n",
                        nameOf(shown), scales[i], speed, speed >= 0.8 ? "met" : "MISSED",
                        r.plain.thread / r.threads.database);
        }
    }
    return 0;
}
