// The conversation controller on a real SQLite store and a scripted PBX: the cache first, the server's
// page as the authority over the range it covers (thread-only replies stay in the store), paging back,
// jumps and their window, live changes from the chat bus (a thread reply counted under its root), and
// answers that arrive too late.

#include "features/chat/testing/fake_pbx.h"

#include "core/testing/wait_for.h"
#include "features/chat/data/database_factory.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/conversation_controller.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

// Runs the controller inside World, which joins a temporary store, a scripted server, a chat bus
// and a jump request for one conversation. Most tests fill the store and the server list first,
// since open() starts the loading by itself, then compare the window's seqs with what the store
// still holds. World answers from the server list as it stands at the request, so a test can
// change it between pages. First loads are polled for, while changes sent over the bus are checked
// right after they are emitted. The counting of a reply and the tracking of the active
// conversation are tested without a World.
const QString conv = QStringLiteral("c1");

// Gives the reply an id of its own kind, so r-8 and m-c1-8 can lie in the store together under the
// same seq. As alsoInConversation is left alone, the result is a thread-only reply unless a test
// sets that flag.
Message reply(qint64 seq, const QString &rootId)
{
    Message m = message(conv, seq, anna, QStringLiteral("reply %1").arg(seq));
    m.id = QStringLiteral("r-%1").arg(seq);
    m.threadRootId = rootId;
    return m;
}

// Both ends are included: range(1, 10) gives ten messages, and a from above to gives an empty
// list.
QList<Message> range(qint64 from, qint64 to)
{
    QList<Message> out;
    for (qint64 seq = from; seq <= to; ++seq)
        out << message(conv, seq, anna, QStringLiteral("m%1").arg(seq));
    return out;
}

// Keeps order and duplicates, so comparing the result checks the sorting of a window as well as
// its content.
QList<qint64> seqs(const QList<Message> &messages)
{
    QList<qint64> out;
    for (const Message &m : messages)
        out << m.seq;
    return out;
}

// The expected counterpart of range(), ends included. Two of them joined with + describe a window
// with a hole in its seqs.
QList<qint64> seqRange(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 seq = from; seq <= to; ++seq)
        out << seq;
    return out;
}

// The PBX's messages of c1 as pages: the newest, before a seq, or around one.
struct World {
    // Declared before the store, so it is destroyed after it: the folder goes once World has let
    // go of the database in it.
    QTemporaryDir dir;
    FakePbx pbx;
    std::shared_ptr<CollabStore> store =
        std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [this] { return dir.filePath("collab.sqlite"); });
    // The controller gets a pointer to this and follows it; null stands for having no session yet.
    Observable<std::shared_ptr<ChatApi>> api;
    ChatBus bus;
    ChatJump jump;
    // The server's visible messages, seq ascending.
    QList<Message> server;
    // Set: the newest page answers this (empty, no more) instead.
    bool emptyNewest = false;
    // Makes page() give no answer, as when offline. The request still counts in fetches.
    bool failMessages = false;
    // Counts the requests that reach page(), whether or not they get an answer.
    int fetches = 0;
    // Runs as a page is asked for, before its answer.
    std::function<void()> onPage;

    // Starts with a session in place, so open() connects unless told otherwise. The handler
    // captures this and reads the fields at each request, which lets tests set them after
    // construction.
    World()
    {
        api.set(std::make_shared<ChatApi>(pbx.client()));
        pbx.transport->on("GET", chatPath + QStringLiteral("/conversations/c1/messages"),
                          [this](const HttpRequest &r) { return page(r); });
    }
    // The body runs before the members are destroyed, so the wipe finishes while the store and its
    // folder still exist. Tests declare their controller after the World, so it is gone by then.
    ~World() { testing::waitFor(store->wipe()); }

    // Chooses the page by query: around a seq if aroundSeq is given, otherwise the newest
    // messages, below beforeSeq if that is given. hasMore speaks of older messages and hasNewer of
    // later ones.
    testing::CannedAnswer page(const HttpRequest &request)
    {
        // Counted ahead of the hook and the failure switch, so a test can wait for a request that
        // will get no answer.
        ++fetches;
        // Runs before the server list is read, so what the hook changes there already shows in
        // this answer.
        if (onPage)
            onPage();
        if (failMessages)
            return testing::CannedAnswer::noAnswer();
        const QUrlQuery q(request.url);
        const int limit = q.queryItemValue("limit").toInt();
        QList<Message> items;
        bool hasMore = false, hasNewer = false;
        if (q.hasQueryItem("aroundSeq")) {
            const qint64 around = q.queryItemValue("aroundSeq").toLongLong();
            qsizetype at = 0;
            // Stops at the first seq not below the wanted one. If that message is missing the next
            // one takes its place, and past the end at equals the size.
            while (at < server.size() && server[at].seq < around)
                ++at;
            // Half the page lies before the anchor. With seqs 1 to 200, a limit of 40 and anchor
            // 50, at is 49, from 29 and to 69: seqs 30 to 69, with more on both sides. Near the
            // end the page gets shorter instead of moving back.
            const qsizetype from = std::max<qsizetype>(0, at - limit / 2);
            const qsizetype to = std::min<qsizetype>(server.size(), from + limit);
            items = server.mid(from, to - from);
            hasMore = from > 0;
            hasNewer = to < server.size();
        } else if (!emptyNewest || q.hasQueryItem("beforeSeq")) {
            // Without beforeSeq the bound lies above every seq used here, so the newest page is
            // the same case as an older one. The comparison below is strict: the message at the
            // bound is not sent twice.
            const qint64 before = q.hasQueryItem("beforeSeq") ? q.queryItemValue("beforeSeq").toLongLong() : LLONG_MAX;
            QList<Message> older;
            for (const Message &m : std::as_const(server))
                if (m.seq < before)
                    older << m;
            // Takes the end of the list: of 110 messages and a limit of 50, those from index 60
            // on.
            items = older.mid(std::max<qsizetype>(0, older.size() - limit));
            // Exactly limit messages means nothing older is left, hence the strict comparison.
            hasMore = older.size() > limit;
        }
        QJsonArray json;
        for (const Message &m : std::as_const(items))
            json << m.toJson();
        // hasNewer can be true for an aroundSeq page alone; the newest page and those before a seq
        // leave it false.
        return testing::CannedAnswer::json(200,
                                           QJsonObject{{"items", json}, {"hasMore", hasMore}, {"hasNewer", hasNewer}});
    }

    // The controller loads on its own once built. It keeps raw pointers to the api and the bus, so
    // it must be destroyed before this World. Passing false clears the api for the whole World
    // until a test sets it again.
    std::unique_ptr<ConversationController> open(bool withApi = true)
    {
        ConversationController::Dependencies deps;
        deps.conversationId = conv;
        if (!withApi)
            api.set(nullptr);
        deps.api = &api;
        deps.store = store;
        deps.bus = &bus;
        // Taking consumes the request, and a request for another conversation is left in place. A
        // test must therefore request its jump before it calls open().
        deps.takeJump = [this] { return jump.take(conv); };
        return std::make_unique<ConversationController>(std::move(deps));
    }

    // Comes newest first and includes thread-only replies, unlike the window. The limit lies far
    // above what the tests that call it store.
    QList<qint64> cached() { return seqs(testing::waitFor(store->messages(conv, 1000))); }
};

// The last seq of the window, or -1.
qint64 newest(const ConversationController &c)
{
    // The -1 lets a polling comparison go on while the window is still empty; the seqs used here
    // start at 1.
    return c.state().messages.isEmpty() ? -1 : c.state().messages.last().seq;
}

} // namespace

class ConversationControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A first read that fills its 50 rows means there may be more. The last row shows that the
    // rows read decide this and not those shown: 45 visible and 5 thread-only replies fill the
    // read, though 45 appear.
    void cacheWithoutConnection_data()
    {
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("threadOnly");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("50 rows") << 50 << 0 << 50 << true;
        QTest::newRow("49 rows") << 49 << 0 << 49 << false;
        QTest::newRow("50 rows, 5 of them thread-only") << 45 << 5 << 45 << true;
    }
    void cacheWithoutConnection()
    {
        QFETCH(int, visible);
        QFETCH(int, threadOnly);
        QFETCH(int, shown);
        QFETCH(bool, hasMore);
        World world;
        QList<Message> rows = range(1, visible);
        // The replies get the seqs after the visible messages, 46 to 50 in the last row, so they
        // fall into the newest rows the store hands out.
        for (int i = 0; i < threadOnly; ++i)
            rows << reply(visible + 1 + i, QStringLiteral("m-c1-1"));
        testing::waitFor(world.store->saveMessages(rows));
        auto c = world.open(false);
        QTRY_COMPARE(c->state().messages.size(), shown);
        QCOMPARE(c->state().hasMore, hasMore);
        QVERIFY(!c->state().loading && !c->state().failed);
        // Without a session the state must settle from the cache alone, neither loading nor
        // failed, and no request may go out.
        QCOMPARE(world.fetches, 0);
    }

    // Opened before the sign-in was restored: the cache shows, and the newest page follows the session.
    void newestPageFollowsTheSession()
    {
        World world;
        world.server = range(1, 12);
        testing::waitFor(world.store->saveMessages(range(1, 10)));
        auto c = world.open(false);
        QTRY_COMPARE(newest(*c), 10);
        QCOMPARE(world.fetches, 0);
        // Setting the observable is the whole trigger: nothing is called on the controller. The
        // page then adds 11 and 12 to the cached ten.
        world.api.set(std::make_shared<ChatApi>(world.pbx.client()));
        QTRY_COMPARE(newest(*c), 12);
        QCOMPARE(world.fetches, 1);
        QVERIFY(!c->state().loading);
    }

    void newestPageDropsUnvouchedCacheFromTheWindowOnly()
    {
        World world;
        testing::waitFor(world.store->saveMessages(range(1, 10)));
        // The newest page covers 150 to 199 and says that more exist. It tells nothing about the
        // cached 1 to 10, so they leave the window, where they would hide a gap, but may not be
        // deleted from the store.
        world.server = range(1, 10) + range(100, 199);
        auto c = world.open();
        QTRY_COMPARE(seqs(c->state().messages), seqRange(150, 199));
        QVERIFY(c->state().hasMore);
        // Still in the store.
        QVERIFY(world.cached().contains(5));
        // The first call brings 100 to 149. The second finds the ten below 100, fewer than a page,
        // and so clears hasMore.
        testing::waitFor(c->loadOlder());
        testing::waitFor(c->loadOlder());
        QCOMPARE(seqs(c->state().messages), seqRange(1, 10) + seqRange(100, 199));
        QVERIFY(!c->state().hasMore);
    }

    void emptyNewestPageRemovesShownAndCachedMessagesButKeepsThreadReplies()
    {
        World world;
        QList<Message> rows = range(1, 20);
        // The reply with seq 8 shares its number with an ordinary message. Removal must tell them
        // apart, or the reply would go along with message 8.
        rows << reply(21, QStringLiteral("m-c1-3")) << reply(8, QStringLiteral("m-c1-3"));
        // A reply also shown in the conversation belongs to what the server's page covers, so it
        // is removed like an ordinary message.
        Message alsoShown = reply(22, QStringLiteral("m-c1-3"));
        alsoShown.alsoInConversation = true;
        rows << alsoShown;
        testing::waitFor(world.store->saveMessages(rows));
        world.emptyNewest = true;
        auto c = world.open();
        // An empty page without more covers the whole conversation, so every visible message is
        // gone on the server. The two thread-only replies remain, as such a page does not speak
        // for them.
        QTRY_COMPARE(world.cached(), (QList<qint64>{21, 8}));
        QVERIFY(c->state().messages.isEmpty());
        QVERIFY(!c->state().hasMore);
    }

    void messageDeletedOnTheServerLeavesWindowAndStore()
    {
        World world;
        // The reply's seq 4 lies inside the range the page covers. It is missing from that page,
        // yet its absence there must not count as a deletion.
        testing::waitFor(world.store->saveMessages(range(1, 10) << reply(4, QStringLiteral("m-c1-2"))));
        world.server = range(1, 10);
        world.server.removeAt(6); // seq 7
        auto c = world.open();
        QTRY_COMPARE(seqs(c->state().messages), (QList<qint64>{1, 2, 3, 4, 5, 6, 8, 9, 10}));
        // Seq 7 is gone, and 4 stands twice: once for the message and once for the thread reply.
        QTRY_COMPARE(world.cached(), (QList<qint64>{10, 9, 8, 6, 5, 4, 4, 3, 2, 1}));
    }

    void jumpWindowTakesEditsButNoNewMessages()
    {
        World world;
        world.server = range(1, 200);
        world.jump.request(conv, 50);
        auto c = world.open();
        QTRY_COMPARE(c->state().anchorSeq, std::optional<qint64>(50));
        QVERIFY(c->state().hasNewer);
        // The page around 50 holds seqs 30 to 69.
        QCOMPARE(c->state().messages.size(), 40);
        QVERIFY(!world.jump.pending());

        // The window ends at 69, so appending 201 would hide everything between. Such a message
        // has to wait for the return to the latest page.
        world.bus.emitDelta(MessageChanged{conv, message(conv, 201, anna, QStringLiteral("new"))});
        QCOMPARE(c->state().messages.size(), 40);
        Message edited = message(conv, 50, anna, QStringLiteral("edited"));
        // An edit of a message already in the window replaces it in place, so the count stays at
        // 40.
        world.bus.emitDelta(MessageChanged{conv, edited});
        QCOMPARE(c->state().messages.size(), 40);
        const auto shown = std::find_if(c->state().messages.begin(), c->state().messages.end(),
                                        [](const Message &m) { return m.seq == 50; });
        QCOMPARE(shown->text, std::optional<QString>(QStringLiteral("edited")));

        // Loads the newest page again in place of the jump window, which also clears the anchor.
        testing::waitFor(c->returnToLatest());
        QVERIFY(!c->state().hasNewer && !c->state().anchorSeq);
        QCOMPARE(c->state().messages.last().seq, 200);
    }

    void liveMessagesAndTheGoneConversation()
    {
        World world;
        world.server = range(1, 3);
        auto c = world.open();
        QTRY_COMPARE(newest(*c), 3);
        // Three changes with three outcomes: a new message is appended, a thread-only reply is
        // kept out of the window, and a message of another conversation is ignored.
        world.bus.emitDelta(MessageChanged{conv, message(conv, 4, anna, QStringLiteral("live"))});
        world.bus.emitDelta(MessageChanged{conv, reply(5, QStringLiteral("m-c1-1"))});
        world.bus.emitDelta(MessageChanged{QStringLiteral("c2"), message(QStringLiteral("c2"), 6, anna, QString())});
        QCOMPARE(seqs(c->state().messages), (QList<qint64>{1, 2, 3, 4}));
        // The thread-only reply stays out of the window but is counted under its root, once.
        QCOMPARE(c->state().messages.first().thread, (ThreadSummary{1, at(5)}));
        // The same reply again is no newer than the last one counted, so the summary stays at 1.
        world.bus.emitDelta(MessageChanged{conv, reply(5, QStringLiteral("m-c1-1"))});
        QCOMPARE(c->state().messages.first().thread, (ThreadSummary{1, at(5)}));
        world.bus.emitDelta(ConversationGone{conv});
        QVERIFY(c->state().gone);
    }

    // A reply counts under its root when it is newer than the root's last reply; the same reply again
    // (the answer to one's own reply, then its echo on the stream), an older one, a deleted one or
    // another thread's leave the summary as it is.
    void replyCounted_data()
    {
        QTest::addColumn<std::optional<ThreadSummary>>("summary");
        QTest::addColumn<int>("replyMinute");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("rootId");
        // An empty value here means withReplyCounted() returns nothing, its way of saying that the
        // root needs no change.
        QTest::addColumn<std::optional<ThreadSummary>>("counted");
        const QString root = QStringLiteral("m-c1-1");
        const std::optional<ThreadSummary> none;
        QTest::newRow("first reply") << none << 5 << false << root << std::optional(ThreadSummary{1, at(5)});
        QTest::newRow("newer reply") << std::optional(ThreadSummary{2, at(4)}) << 5 << false << root
                                     << std::optional(ThreadSummary{3, at(5)});
        // An equal time does not count as newer, which is what keeps a repeated reply from raising
        // 3 to 4.
        QTest::newRow("same reply again") << std::optional(ThreadSummary{3, at(5)}) << 5 << false << root << none;
        QTest::newRow("older reply") << std::optional(ThreadSummary{3, at(5)}) << 4 << false << root << none;
        QTest::newRow("deleted reply") << none << 5 << true << root << none;
        QTest::newRow("another thread") << none << 5 << false << QStringLiteral("m-c1-2") << none;
    }
    void replyCounted()
    {
        QFETCH(std::optional<ThreadSummary>, summary);
        QFETCH(int, replyMinute);
        QFETCH(bool, deleted);
        QFETCH(QString, rootId);
        QFETCH(std::optional<ThreadSummary>, counted);
        Message root = message(conv, 1, anna, QStringLiteral("root"));
        root.thread = summary;
        // The minute is passed as the seq, from which the message's time follows: seq 5 gives
        // at(5).
        Message answer = reply(replyMinute, rootId);
        if (deleted)
            answer.deletedAt = at(replyMinute);
        const std::optional<Message> result = withReplyCounted(root, answer);
        QCOMPARE(result.has_value(), counted.has_value());
        if (result)
            QCOMPARE(result->thread, counted);
    }

    // A window left open at its newest messages lets its oldest go and takes them back by paging; a
    // jump window and one taking an older page keep theirs.
    void keepNewestLetsTheOldestGo()
    {
        World world;
        world.server = range(1, 300);
        auto c = world.open();
        QTRY_COMPARE(newest(*c), 300);
        // The first page holds 251 to 300, and a hundred live messages make it 150. Each is added
        // to the server as well, so that pages fetched later agree with the window.
        for (qint64 seq = 301; seq <= 400; ++seq) {
            world.server << message(conv, seq, anna, QStringLiteral("m%1").arg(seq));
            world.bus.emitDelta(MessageChanged{conv, world.server.last()});
        }
        QCOMPARE(c->state().messages.size(), 150);
        // With exactly 150 in the window there is nothing to drop, and the result is false.
        QVERIFY(!c->keepNewest(150));
        // Drops 251 to 300. hasMore has to be true afterwards, or paging could not fetch them
        // again.
        QVERIFY(c->keepNewest(100));
        QCOMPARE(seqs(c->state().messages), seqRange(301, 400));
        QVERIFY(c->state().hasMore);
        // Nothing was lost: the store and the server still hold them, and paging brings them back.
        QVERIFY(world.cached().contains(251));
        testing::waitFor(c->loadOlder());
        QCOMPARE(seqs(c->state().messages), seqRange(251, 400));

        // Not awaited yet, so the older page is still on its way while keepNewest() is tried.
        // Trimming now would move the oldest end that this page is to join.
        auto older = c->loadOlder();
        QVERIFY(c->state().loadingOlder);
        QVERIFY(!c->keepNewest(10));
        testing::waitFor(std::move(older));
        QCOMPARE(seqs(c->state().messages), seqRange(201, 400));

        // The window is now 80 to 119. Its last message is not the conversation's newest, so
        // trimming towards the end is refused.
        testing::waitFor(c->loadAround(100));
        QVERIFY(c->state().hasNewer);
        QVERIFY(!c->keepNewest(10));
        QCOMPARE(c->state().messages.size(), 40);
    }

    void goneAndFailedLoads_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("gone");
        // The rows share the HTTP status 403, so the outcome must come from the error code. A
        // conversation that is gone is not also reported as failed.
        QTest::newRow("not found") << "COLLABORATION_NOT_FOUND" << true;
        QTest::newRow("forbidden") << "COLLABORATION_FORBIDDEN" << true;
        QTest::newRow("other") << "CHAT_SOMETHING" << false;
    }
    void goneAndFailedLoads()
    {
        QFETCH(QString, code);
        QFETCH(bool, gone);
        World world;
        world.pbx.transport->once("GET", chatPath + QStringLiteral("/conversations/c1/messages"),
                                  testing::CannedAnswer::error(403, code));
        auto c = world.open();
        QTRY_VERIFY(!c->state().loading);
        QCOMPARE(c->state().gone, gone);
        QCOMPARE(c->state().failed, !gone);
    }

    void jumpForAnotherConversationStaysPending()
    {
        World world;
        world.server = range(1, 5);
        world.jump.request(QStringLiteral("other"), 3);
        auto c = world.open();
        QTRY_COMPARE(newest(*c), 5);
        QVERIFY(!c->state().anchorSeq);
        QVERIFY(world.jump.pending());
        // The jump still carries its seq for the conversation it was meant for, and taking it
        // clears it.
        QCOMPARE(world.jump.take(QStringLiteral("other")), std::optional<qint64>(3));
        QVERIFY(!world.jump.pending());
    }

    void loadOlderTwiceFetchesOnce()
    {
        World world;
        world.server = range(1, 120);
        auto c = world.open();
        QTRY_COMPARE(newest(*c), 120);
        auto first = c->loadOlder();
        // Called while the first is under way, so it must not ask again. The two fetches are the
        // newest page and one older page, which together show 21 to 120.
        auto second = c->loadOlder();
        testing::waitFor(std::move(first));
        testing::waitFor(std::move(second));
        QCOMPARE(world.fetches, 2);
        QCOMPARE(c->state().messages.size(), 100);
    }

    void offlineLoadOlderReadsTheStore()
    {
        World world;
        testing::waitFor(world.store->saveMessages(range(1, 120)));
        world.server = range(1, 120);
        // Offline from the start: a first page answered after the older ones were read from the store
        // would replace them with the server's window.
        world.failMessages = true;
        auto c = world.open();
        // Waits until the first page was asked for and has failed, so that paging starts from the
        // cached window.
        QTRY_COMPARE(world.fetches, 1);
        QTRY_VERIFY(!c->state().loading);
        // The store supplies 21 to 70 below the cached 71 to 120; the remaining 20 are why hasMore
        // stays true.
        testing::waitFor(c->loadOlder());
        QCOMPARE(c->state().messages.size(), 100);
        QVERIFY(c->state().hasMore);
    }

    void lateAnswerAfterCloseChangesNothing()
    {
        World world;
        testing::waitFor(world.store->saveMessages(range(1, 3)));
        world.server = range(1, 3);
        world.server.removeAt(1);
        std::unique_ptr<ConversationController> c;
        // The view closes after the page was asked for and before it comes.
        world.onPage = [&] {
            // Queued, so the controller is not destroyed inside its own request. A direct reset
            // could also come while open() is still running, when c is empty and there is nothing
            // to close.
            QMetaObject::invokeMethod(
                qApp, [&] { c.reset(); }, Qt::QueuedConnection);
        };
        c = world.open();
        QTRY_VERIFY(!c);
        // Gives an answer queued behind the reset its chance to arrive before the store is
        // checked.
        QCoreApplication::processEvents();
        // The page that would have pruned seq 2 came after the view closed.
        QCOMPARE(world.cached(), (QList<qint64>{3, 2, 1}));
    }

    void activeConversationLeavesOnlyItsOwn()
    {
        ActiveConversation active;
        active.enter(QStringLiteral("a"));
        active.enter(QStringLiteral("b"));
        // Entering b came first, as when a new view opens before the old one closes. The late
        // leave of a must not clear b.
        active.leave(QStringLiteral("a"));
        QCOMPARE(active.id(), std::optional<QString>(QStringLiteral("b")));
        active.leave(QStringLiteral("b"));
        QVERIFY(!active.id());
    }
};

QTEST_MAIN(ConversationControllerTest)
#include "test_conversation_controller.moc"
