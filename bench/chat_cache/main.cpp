// What opening conversations from the local cache costs: a store of 100,000 messages over 500
// conversations, the chat restored from it with the conversation list's model and its rows on screen, and
// conversations opened, each controller kept as a view would keep it. The cache is written by a child
// process first, so that what writing it took is not counted. Three kinds of opens are measured:
//  - the first open of the start, begun as the start's read of the conversation list (500 of them) goes
//    out, so that the list's answer is handled while the open waits for its rows, as when the user
//    clicks a conversation the moment the window shows;
//  - 20 opens once the chat has restored and caught up;
//  - 12 more opens, each begun as the list is read again (as after a reconnection).
// Each open is timed from the controller's creation to its first rows from the cache, with the processor
// time of the UI thread and of the whole process (the database worker and the renderer included) in that
// time. Also prints the growth of resident memory since before the store was opened.
// Goal: memory grows by at most 60 MB; every open, the first included, takes under 3 ms (by elapsed time
// on a quiet machine, by processor time on any).
//   taskset -c 6,7 build/bin/bench_chat_cache [--threads]
// --threads also prints what every thread of the process ran and waited for a core during the first open.
// The program loads the application's QML module from the application library it links: a build whose
// library exports nothing (VQ_LEAN_APP, the shipped form) cannot run it; a developer build can.
// (without a display it draws offscreen, with Qt Quick's software renderer on the UI thread).

#include "../cpu_time.h"
#include "app/root/composition.h"
#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/testing/chat_rig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <functional>

using namespace vq;

namespace {

constexpr int conversations = 500;
constexpr int perConversation = 200;
constexpr int opened = 20;
constexpr int rereads = 12;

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

// The desktop list as the application draws it: the real row delegates in a list view.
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

// What each thread of the process has run and waited for a core so far (/proc/self/task/*/schedstat),
// by thread id, for --threads: where the elapsed time of an open went besides the UI thread.
struct ThreadTimes {
    QString name;
    qint64 runNs = 0;
    qint64 waitNs = 0;
};

QHash<QString, ThreadTimes> threadTimes()
{
    QHash<QString, ThreadTimes> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().trimmed().split(' ');
        if (fields.size() < 2)
            continue;
        out.insert(tid, ThreadTimes{QString::fromUtf8(comm.readAll().trimmed()), fields.at(0).toLongLong(),
                                    fields.at(1).toLongLong()});
    }
    return out;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The threads that ran or waited between two readings, in ms.
QString threadTimesBetween(const QHash<QString, ThreadTimes> &before, const QHash<QString, ThreadTimes> &after)
{
    QStringList shown;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadTimes earlier = before.value(it.key());
        const double run = double(it->runNs - earlier.runNs) / 1e6;
        const double wait = double(it->waitNs - earlier.waitNs) / 1e6;
        if (run >= 0.05 || wait >= 0.05)
            shown << QStringLiteral("%1/%2 ran %3 waited %4")
                         .arg(it->name, it.key(), QString::number(run, 'f', 2), QString::number(wait, 'f', 2));
    }
    shown.sort();
    return shown.join(QStringLiteral("; "));
}

// One open: the controller (kept as a view keeps it) and its figures once its first rows show.
struct Opening {
    std::unique_ptr<ConversationController> controller;
    bench::Span span;
    bench::Figures figures;
    // With --threads: every thread's times at the open's start and once its rows showed.
    QHash<QString, ThreadTimes> threadsBefore;
    QHash<QString, ThreadTimes> threadsAfter;
    // With --threads: the open's start and end on the monotonic clock (ns), to find it in a trace.
    qint64 startedNs = 0;
    qint64 shownNs = 0;
    bool shown() const { return figures.wall >= 0; }
};

// Runs until done() holds, or fails after a minute.
bool waitUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

Task<> readListAgain(ChatController *chat, bool *done)
{
    co_await chat->refreshConversations();
    *done = true;
}

QString joined(const QList<bench::Figures> &figures, double bench::Figures::*field)
{
    QStringList shown;
    for (const bench::Figures &f : figures)
        shown << QString::number(f.*field, 'f', 1);
    return shown.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char **argv)
{
    // The child: writes the cache and ends.
    if (argc == 3 && QByteArray(argv[1]) == "--seed") {
        QCoreApplication child(argc, argv);
        seed(child.arguments().at(2));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
    // An open armed here begins on the turn after the list's request goes out, just before its answer
    // arrives: the answer is then handled while the open waits for its rows.
    std::function<void()> openAtListRead;
    const testing::CannedAnswer listed = testing::CannedAnswer::json(200, QJsonObject{{"items", list}});
    transport->on("GET", "/api/v1/mobile/chat/conversations", [&](const HttpRequest &) {
        if (openAtListRead)
            QMetaObject::invokeMethod(&app, std::exchange(openAtListRead, {}), Qt::QueuedConnection);
        return listed;
    });
    ApiClientOptions options;
    options.baseUrl = QStringLiteral("https://pbx.bench/api");
    options.transport = transport;
    options.token = []() -> Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("t")); };

    // The application's bindings for what the rows read (texts, presence, the theme), on the desktop.
    Scope::Overrides overrides;
    overrides.addValue(platformCapabilitiesProvider,
                       std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::windows}));
    // The secret store in memory: the application reads what it keeps there (the session, the language,
    // the desktop preferences) before its first page, while here those reads would begin with the rows
    // and run through the first open (the session bus and the keyring's service started on demand, and
    // their round trips, 1-2 ms of these two cores). No open reads it.
    overrides.addValue(secureKeyValueStorageProvider,
                       std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
    Scope scope(withApplicationBindings(std::move(overrides)));
    ActiveConversation active;

    // Views read the cache only: no chat client, as while the link is not ready.
    Observable<std::shared_ptr<ChatApi>> noApi;
    std::vector<std::unique_ptr<Opening>> kept;
    const bool traceThreads = QCoreApplication::arguments().contains(QStringLiteral("--threads"));
    test::ChatRig rig;
    rig.record = false;
    const auto open = [&](int c) {
        ConversationController::Dependencies deps;
        deps.conversationId = conversationId(c);
        deps.api = &noApi;
        deps.store = rig.store;
        deps.bus = &rig.bus;
        kept.push_back(std::make_unique<Opening>());
        Opening *opening = kept.back().get();
        if (traceThreads)
            opening->threadsBefore = threadTimes();
        opening->span.restart();
        if (traceThreads)
            opening->startedNs = monotonicNs();
        opening->controller = std::make_unique<ConversationController>(std::move(deps));
        QObject::connect(opening->controller.get(), &ConversationController::stateChanged, opening->controller.get(),
                         [opening, traceThreads] {
                             if (!opening->shown() && !opening->controller->state().messages.isEmpty()) {
                                 opening->figures = bench::figuresOf(opening->span);
                                 if (traceThreads) {
                                     opening->shownNs = monotonicNs();
                                     opening->threadsAfter = threadTimes();
                                 }
                             }
                         });
        return opening;
    };

    auto events = std::make_shared<test::FakeEventSource>();
    rig.start(ApiClient(options), events, path);
    auto model = std::make_unique<ChatListModel>();
    model->setInputs(ChatListModel::Inputs{
        *rig.collaboration, rig.link, *rig.controller, scope.watch(chatPresenceProvider), *rig.typing, active,
        scope.read(textsProvider), rig.clock, scope.read(platformCapabilitiesProvider), nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr});
    QQuickView view;
    scope.attach(*view.engine());
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(420, 800);
    QQmlComponent component(view.engine());
    component.setData(listScene, QUrl(QStringLiteral("qrc:/bench-chat-list.qml")));
    // Qt 6.4 crashes when a component that failed to load is asked for an object with initial properties.
    if (!component.isReady()) {
        std::printf("chat_cache: the list did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{QStringLiteral("chats"), QVariant::fromValue<QObject *>(model.get())}})));
    if (!root) {
        std::printf("chat_cache: the list did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(view.contentItem());
    root->setSize(view.size());
    view.show();
    // The store is opened on the first turn of the event loop.
    const qint64 before = residentKiB();

    // The start: the first open begins as the list is read from the PBX.
    Opening *first = nullptr;
    openAtListRead = [&] { first = open(1); };
    const auto caughtUp = [&] {
        return rig.state().loaded && rig.state().conversations.size() == conversations && events->connected()
            && model->list()->rowCount() == conversations;
    };
    if (!waitUntil([&] { return caughtUp() && first && first->shown(); })) {
        std::printf("chat_cache: the chat was not restored, or the first conversation showed nothing\n");
        return 1;
    }
    QList<bench::Figures> atStart{first->figures};

    // Once caught up.
    // The list drawn: its delegates are made a few at a time between frames (as the window's idle time
    // allows), so the opens below wait until no frame has been drawn for 100 ms.
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { sinceFrame.restart(); });
    const auto drawn = [&] { return sinceFrame.elapsed() >= 100; };
    if (!waitUntil(drawn)) {
        std::printf("chat_cache: the list did not come to rest\n");
        return 1;
    }
    QList<bench::Figures> afterCatchUp;
    for (int i = 0; i < opened; ++i) {
        Opening *opening = open(i * (conversations / opened));
        if (!waitUntil([&] { return opening->shown(); })) {
            std::printf("chat_cache: conversation %d showed nothing\n", i);
            return 1;
        }
        afterCatchUp << opening->figures;
    }

    // The list read again, an open begun as each read goes out.
    QList<bench::Figures> duringReads;
    for (int i = 0; i < rereads; ++i) {
        if (!waitUntil(drawn)) {
            std::printf("chat_cache: the list did not come to rest\n");
            return 1;
        }
        Opening *opening = nullptr;
        openAtListRead = [&, i] { opening = open(2 + i); };
        bool read = false;
        runDetached(readListAgain(rig.controller.get(), &read), "Reading the conversation list again");
        if (!waitUntil([&] { return read && opening && opening->shown(); })) {
            std::printf("chat_cache: the list read again, or the conversation opened meanwhile, did not end\n");
            return 1;
        }
        duringReads << opening->figures;
    }
    const qint64 after = residentKiB();

    const auto print = [](const char *what, const QList<bench::Figures> &figures) {
        std::printf("chat_cache: %s (ms): elapsed %s; processor time, UI thread %s; process %s\n", what,
                    qPrintable(joined(figures, &bench::Figures::wall)),
                    qPrintable(joined(figures, &bench::Figures::thread)),
                    qPrintable(joined(figures, &bench::Figures::process)));
    };
    std::printf("chat_cache: %d messages over %d conversations, the list on screen (\"%s\" platform); each open "
                "to its first rows from the cache\n",
                conversations * perConversation, conversations, qPrintable(QGuiApplication::platformName()));
    print("first open, while the start's list answer is handled", atStart);
    print("opens once caught up", afterCatchUp);
    print("opens while the list is read again", duringReads);
    if (traceThreads) {
        std::printf("chat_cache: threads during the first open: %s\n",
                    qPrintable(threadTimesBetween(first->threadsBefore, first->threadsAfter)));
        std::printf("chat_cache: the first open ran from %lld to %lld ns on the monotonic clock\n",
                    static_cast<long long>(first->startedNs), static_cast<long long>(first->shownNs));
    }
    bench::Figures worst{0, 0, 0};
    for (const QList<bench::Figures> *figures : {&atStart, &afterCatchUp, &duringReads}) {
        for (const bench::Figures &t : *figures) {
            worst.wall = std::max(worst.wall, t.wall);
            worst.thread = std::max(worst.thread, t.thread);
            worst.process = std::max(worst.process, t.process);
        }
    }
    const double grownMb = double(after - before) / 1024.0;
    std::printf("chat_cache: resident memory grew by %.1f MB since before the store was opened\n", grownMb);
    std::printf("chat_cache: slowest open %.1f ms, processor time %.1f ms (UI thread %.1f ms) (goal: every open under "
                "3 ms, memory growth at most 60 MB)\n",
                worst.wall, worst.process, worst.thread);
    std::printf("chat_cache: goal by elapsed time %s, by processor time %s\n",
                worst.wall < 3 && grownMb <= 60 ? "met" : "MISSED",
                worst.process < 3 && grownMb <= 60 ? "met" : "MISSED");
    root.reset();
    kept.clear();
    model.reset();
    rig.stop(false);
    return 0;
}
