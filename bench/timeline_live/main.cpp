// What one live change costs the UI thread while a long conversation is on screen: the conversation
// screen in a real window (the desktop's rows, as drawn), its messages read from a scripted PBX into a
// real SQLite file, the newest rows shown, and then, one per turn as they come from the chat's live
// stream: new messages from a colleague (the window growing to 150 rows and cut back to 100 as it goes),
// edits of the newest message, and reactions to it. Each change is applied and its frame drawn before
// the next one (the list laid out again). For each kind: the UI thread's processor time and the elapsed time per
// change, and the rows the view holds at the end.
//   cmake --build build --target bench_timeline_live && build/bin/bench_timeline_live [changes per kind] [noreuse]
// ("noreuse": the list destroys the delegate of a row leaving the view and makes one for each new row, for
// comparison with a build before the list reused them)
// (without a display it draws offscreen; under X: xvfb-run -a -s "-screen 0 1920x1080x24" env
// QT_QPA_PLATFORM=xcb build/bin/bench_timeline_live). Figures are only meaningful from a build without
// sanitizers.

#include "../../tests/kit/kit_scene.h"
#include "../cpu_time.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/testing/fake_pbx.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

#include <cstdio>

using namespace vq;
using namespace vq::test;

namespace {

const QString conv = QStringLiteral("c1");
constexpr int loaded = 150;

QString textOf(qint64 seq)
{
    if (seq % 2 == 0)
        return QStringLiteral("Zażółć gęślą jaźń — spotkanie o %1:00, proszę o potwierdzenie").arg(seq % 24);
    return QStringLiteral("Status of ticket %1 changed, see the queue").arg(seq);
}

struct World {
    QTemporaryDir dir;
    FakePbx pbx;
    QList<Message> server;
    std::unique_ptr<KitScene> scene;

    World()
    {
        for (qint64 seq = 1; seq <= loaded; ++seq)
            server << messageAt(seq);
        pbx.transport->on("GET", chatPath + QStringLiteral("/conversations/c1/messages"),
                          [this](const HttpRequest &r) { return page(r); });
        KitSceneOptions options;
        options.configure = [this](Scope::Overrides &o) {
            o.addValue(chatApiProvider,
                       std::make_shared<Observable<std::shared_ptr<ChatApi>>>(std::make_shared<ChatApi>(pbx.client())))
                .add(collabStoreProvider, [this](Scope &) -> std::shared_ptr<CollabStore> {
                    return std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(),
                                                               [this] { return dir.filePath("collab.sqlite"); });
                });
        };
        options.prepare = [](Scope &scope) { scope.read(pbxThemeProvider).finishTransition(); };
        scene = std::make_unique<KitScene>("ConversationScreen { conversationId: \"c1\" }", options);
    }
    ~World()
    {
        std::shared_ptr<CollabStore> store = scene->scope.share(collabStoreProvider);
        scene.reset();
        testing::waitFor(store->wipe());
    }

    static Message messageAt(qint64 seq)
    {
        Message m = message(conv, seq, seq % 3 ? anna : me, textOf(seq));
        m.createdAt = at(int(seq));
        return m;
    }

    testing::CannedAnswer page(const HttpRequest &request)
    {
        const QUrlQuery q(request.url);
        const int limit = q.queryItemValue("limit").toInt();
        const qint64 before = q.hasQueryItem("beforeSeq") ? q.queryItemValue("beforeSeq").toLongLong() : LLONG_MAX;
        QList<Message> older;
        for (const Message &m : std::as_const(server))
            if (m.seq < before)
                older << m;
        const QList<Message> items = older.mid(std::max<qsizetype>(0, older.size() - limit));
        QJsonArray json;
        for (const Message &m : items)
            json << m.toJson();
        return testing::CannedAnswer::json(
            200, QJsonObject{{"items", json}, {"hasMore", older.size() > limit}, {"hasNewer", false}});
    }

    QQuickItem *timeline() const { return scene->find(QStringLiteral("timeline")); }
    int rows() const { return timeline()->property("count").toInt(); }
    void arrive(const Message &m) { scene->scope.read(chatBusProvider).emitDelta(MessageChanged{conv, m}); }
    // The change applied and the list laid out again (frames are drawn as the window asks for them).
    void settle()
    {
        QCoreApplication::processEvents();
        (void)QQuickTest::qWaitForPolish(&scene->view);
        QCoreApplication::processEvents();
    }
};

void print(const char *kind, int changes, const bench::Span &span, int rows)
{
    std::printf("timeline_live: %-9s %4d changes: UI thread %6.3f ms and elapsed %6.3f ms per change; %d rows at the "
                "end\n",
                kind, changes, span.threadMs() / changes, span.wallMs() / changes, rows);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    (void)loadPbxFonts();
    qputenv("TZ", "UTC");
    const int changes = argc > 1 ? QByteArray(argv[1]).toInt() : 400;
    const bool reuse = !(argc > 2 && QByteArray(argv[2]) == "noreuse");

    World world;
    // The newest page, then the one before it: 100 messages on screen at the bottom.
    if (!QTest::qWaitFor([&] { return world.rows() > 40; }, 30000)) {
        std::printf("timeline_live: the conversation never showed its rows\n");
        return 1;
    }
    world.timeline()->setProperty("reuseItems", reuse);
    testing::waitFor(world.scene->scope.read(conversationControllerProvider, conv).loadOlder());
    world.settle();
    QMetaObject::invokeMethod(world.timeline(), "positionViewAtBeginning");
    world.settle();
    std::printf("timeline_live: the conversation screen on the \"%s\" platform with %d rows, delegates %s\n",
                qPrintable(QGuiApplication::platformName()), world.rows(), reuse ? "reused" : "made anew");

    // A warm-up: the delegates' pool, the formats' caches.
    qint64 seq = loaded;
    const auto arriveNext = [&] {
        ++seq;
        Message m = World::messageAt(seq);
        m.author = anna;
        world.arrive(m);
        world.settle();
        return m;
    };
    for (int i = 0; i < 60; ++i)
        arriveNext();

    bench::Span span;
    Message newest;
    for (int i = 0; i < changes; ++i)
        newest = arriveNext();
    print("messages", changes, span, world.rows());

    span.restart();
    for (int i = 0; i < changes; ++i) {
        newest.text = textOf(seq + i) + QStringLiteral(" (edited %1)").arg(i);
        newest.editedAt = at(int(seq + 1 + i));
        world.arrive(newest);
        world.settle();
    }
    print("edits", changes, span, world.rows());

    span.restart();
    for (int i = 0; i < changes; ++i) {
        Reaction reaction;
        reaction.kind = ReactionKind(int(ReactionKind::agree) + i % 3);
        reaction.count = 1 + i % 4;
        newest.reactions = {reaction};
        world.arrive(newest);
        world.settle();
    }
    print("reactions", changes, span, world.rows());
    return 0;
}
