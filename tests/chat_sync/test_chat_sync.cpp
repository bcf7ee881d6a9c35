// The chat controller's rules on a scripted PBX (fast): the catch-up by sequence, the loop's back-off on
// the fake clock with a seeded random, the run conditions, and incoming changes as one table. The store
// is a real SQLite file; the simulator tests cover the same paths over real TLS.

#include "features/chat/sync/chat_presence.h"
#include "features/chat/testing/chat_rig.h"
#include "features/chat/testing/fake_pbx.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

namespace {

// Both ends count as inside. The back-off checks pass 800 and 1199, so a delay of exactly 1200 ms
// fails.
bool inRange(std::chrono::milliseconds value, int low, int high)
{
    return value.count() >= low && value.count() <= high;
}

} // namespace

// QTest calls init() and cleanup() around each test function and each data row, so the rows share
// no database, PBX or controller. A typical test seeds the store, scripts m_pbx, calls start(),
// and then drives the controller through m_events and the fake clock.
class ChatSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The controller may send requests as soon as start() runs, so a script meant for the first
    // answers has to be set before that.
    std::unique_ptr<FakePbx> m_pbx;
    // Shared with the rig: the controller opens its streams here, while the test keeps its own
    // handle to push frames, end the stream and read what was opened.
    std::shared_ptr<FakeEventSource> m_events;
    // Stays null until start(). The tests of refusal waits, typing and people build what they need
    // themselves and do not touch it.
    std::unique_ptr<ChatRig> m_rig;

    // The seed store and the rig both take their path from here, which is what makes seeded rows
    // visible to the controller.
    QString databasePath() const { return m_dir->filePath("collab-cache.sqlite"); }
    void start()
    {
        // Call this after seeding and scripting. The rig gets a client of the fake PBX, the event
        // source and the database path.
        m_rig = std::make_unique<ChatRig>();
        m_rig->start(m_pbx->client(), m_events, databasePath());
    }
    // A store of the test's, written before the controller starts.
    SqliteCollabStore seedStore() const
    {
        // The lambda below holds its own copy of the path, so it stays usable after this function
        // has returned.
        const QString path = databasePath();
        // Callers keep the returned store in an inner block, so it is destroyed before start()
        // opens the same database file.
        return SqliteCollabStore(windowsDatabaseFactory(), [path] { return path; });
    }
    // Until the stream is open (the catch-up is over).
    bool waitConnected()
    {
        // Spins the Qt event loop for up to 10 s of real time, independent of the fake clock, and
        // returns false when the stream has not opened by then.
        return QTest::qWaitFor([this] { return m_events->connected(); }, 10000);
    }
    // Until the loop waits for its back-off (a timer is pending).
    bool waitBackoff(int delays)
    {
        // The number is the total of delays recorded since the rig started, not the delays since
        // the last call: after seven failures the next wait is number 8. The comparison is exact,
        // so a loop that has already run past that number fails the wait.
        return QTest::qWaitFor([this, delays] { return m_rig->delays.size() == delays; }, 10000);
    }

private Q_SLOTS:
    void init()
    {
        // Replaces the objects of the row before, which gives each row an empty directory and so a
        // database file that does not exist yet.
        m_dir = std::make_unique<QTemporaryDir>();
        m_pbx = std::make_unique<FakePbx>();
        m_events = std::make_shared<FakeEventSource>();
    }
    void cleanup()
    {
        // The controller goes first, while the transport and the event source it uses still exist.
        // Resetting is harmless in tests that did not create a rig.
        m_rig.reset();
        // Answers still on their way end the frames that wait for them.
        QVERIFY(
            QTest::qWaitFor([this] { return m_pbx->transport->answered() >= int(m_pbx->transport->requests.size()); }));
        // These go after the wait, because a request still being answered needs the transport that
        // m_pbx holds.
        m_events.reset();
        m_pbx.reset();
        m_dir.reset();
    }

    // An empty store: the head search walks pages of 500 without applying them, reads the list, stores
    // the head and opens the stream from it.
    void firstStartFindsTheHead()
    {
        // 1200 events make two full pages of 500 and one of 200.
        m_pbx->logMessages("c1", 1, 1200);
        m_pbx->conversations = {conversation("c1", 1200, 3, 1200)};
        start();
        QVERIFY(waitConnected());
        // The short third page does not end the search: one more request goes out from 1200 before
        // the head is accepted.
        QCOMPARE(m_pbx->syncs(), (QList<std::pair<qint64, int>>{{0, 500}, {500, 500}, {1000, 500}, {1200, 500}}));
        QCOMPARE(m_events->opened, (QList<std::optional<qint64>>{1200}));
        // Messages that were there before the first start are not announced as changes, though the
        // list shows their conversation.
        QCOMPARE(m_rig->messageDeltas(), 0);
        QCOMPARE(m_rig->state().conversations.size(), 1);
        QVERIFY(m_rig->state().loaded);
        // The position is kept as decimal text in the store's key and value table, so it is
        // compared as a string.
        QCOMPARE(testing::waitFor(m_rig->store->read(ChatController::lastSeqKey)), std::optional<QString>("1200"));
        // None of the 1200 messages walked over was written to the cache.
        QCOMPARE(testing::waitFor(m_rig->store->messages("c1", 10)).size(), 0);
    }

    // Stored 1000 and 450 newer events: pages of 200, 200 and 50 are applied, then the list is read; a
    // page of exactly 200 asks once more.
    void catchUpPages_data()
    {
        // Each row gives the number of events after 1000 and the "after" value of each sync
        // request expected for it.
        QTest::addColumn<int>("newer");
        QTest::addColumn<QList<qint64>>("afters");
        // 1000 + 200 = 1200 and 1200 + 200 = 1400; the third page holds 50, less than the limit,
        // and ends the catch-up.
        QTest::newRow("450 newer") << 450 << QList<qint64>{1000, 1200, 1400};
        // The first page is full, so it cannot tell whether more follows. The request from 1200
        // brings nothing and ends it.
        QTest::newRow("exactly 200") << 200 << QList<qint64>{1000, 1200};
        QTest::newRow("none") << 0 << QList<qint64>{1000};
    }
    void catchUpPages()
    {
        QFETCH(int, newer);
        QFETCH(QList<qint64>, afters);
        {
            // A stored position is what selects the catch-up with pages of 200 instead of the head
            // search with pages of 500.
            SqliteCollabStore store = seedStore();
            testing::waitFor(store.write(ChatController::lastSeqKey, QStringLiteral("1000")));
            testing::waitFor(store.saveConversations({conversation("c1", 1000, 0, 1000)}));
        }
        // In the row with no newer events the range logged below is 1001 to 1000, which is empty,
        // so the head has to be set here.
        m_pbx->head = 1000;
        m_pbx->logMessages("c1", 1001, 1000 + newer);
        m_pbx->conversations = {conversation("c1", 1000 + newer, newer, 1000 + newer)};
        start();
        QVERIFY(waitConnected());
        QList<qint64> asked;
        for (const auto &[after, limit] : m_pbx->syncs()) {
            asked << after;
            // A limit of 500 here would mean that the controller had ignored the stored position
            // and searched for the head.
            QCOMPARE(limit, 200);
        }
        QCOMPARE(asked, afters);
        // Unlike the head search, the catch-up announces the messages it fetches, one delta for
        // each.
        QCOMPARE(m_rig->messageDeltas(), newer);
        QCOMPARE(m_events->opened, (QList<std::optional<qint64>>{1000 + newer}));
        // The limit of 1000 lies above the largest row, 450, so the size is the full number of
        // stored messages.
        QCOMPARE(testing::waitFor(m_rig->store->messages("c1", 1000)).size(), newer);
        QCOMPARE(testing::waitFor(m_rig->store->read(ChatController::lastSeqKey)),
                 std::optional<QString>(QString::number(1000 + newer)));
        // The list was read after the pages.
        QCOMPARE(m_pbx->count("GET", chatPath + "/conversations"), 1);
        // The seeded row had 0 unread. The PBX's list already counts the fetched messages, so its
        // number stands as it is: 450 in the first row, with nothing added on top.
        QCOMPARE(m_rig->state().conversations.first().unread, newer);
    }

    // The list read at a start is written only where it differs from the cache: an unchanged conversation
    // is not written again (hundreds of them would hold the store while a conversation is opened).
    void listWritesOnlyWhatChanged()
    {
        {
            // The three conversations are the cache as the controller will find it; the PBX's list
            // below differs from it in c2 and c4.
            SqliteCollabStore store = seedStore();
            testing::waitFor(store.write(ChatController::lastSeqKey, QStringLiteral("1000")));
            testing::waitFor(store.saveConversations(
                {conversation("c1", 1000, 0, 1000), conversation("c2", 900, 0, 900), conversation("c3", 800, 0, 800)}));
        }
        m_pbx->head = 1000;
        // c1 and c3 equal their cached rows, c2 went from 0 to 2 unread, and c4 is not in the
        // cache.
        m_pbx->conversations = {conversation("c1", 1000, 0, 1000), conversation("c2", 900, 2, 900),
                                conversation("c3", 800, 0, 800), conversation("c4", 700, 1, 700)};
        start();
        QVERIFY(waitConnected());
        // Records the conversations written through the rig's store. The seeding above used a
        // store of its own and does not show up here.
        QCOMPARE(m_rig->failing->savedConversations, (QStringList{"c2", "c4"}));
        QCOMPARE(m_rig->state().conversations.size(), 4);
        const QList<Conversation> stored = testing::waitFor(m_rig->store->conversations());
        // Skipping the write for c1 and c3 must not drop them: their cached rows are still there
        // beside the two written ones.
        QCOMPARE(stored.size(), 4);
        // Index 1 is c2, which comes after the newer c1.
        QCOMPARE(stored.at(1).unread, 2);
    }

    // resetRequired clears conversations and messages, keeps the outbox and the keys.
    void resetKeepsOutboxAndKeys()
    {
        // The entry belongs to a conversation that is in neither the cache nor the PBX's list, so
        // it would be lost if the reset tied outbox entries to known conversations.
        OutboxEntry pending;
        pending.clientMessageId = QStringLiteral("e0000000-0000-4000-8000-000000000001");
        pending.conversationId = QStringLiteral("gone");
        pending.text = QStringLiteral("later");
        pending.createdAt = at(1);
        {
            SqliteCollabStore store = seedStore();
            // With 10 stored, the start asks for changes after 10 and gets the reset as its
            // answer.
            testing::waitFor(store.write(ChatController::lastSeqKey, QStringLiteral("10")));
            // A key that has nothing to do with the position shows that the reset leaves the key
            // table alone and just rewrites the position.
            testing::waitFor(store.write(QStringLiteral("other.key"), QStringLiteral("kept")));
            testing::waitFor(store.saveConversations({conversation("old", 10, 0, 10)}));
            testing::waitFor(store.saveMessages({message("old", 10, anna, "x")}));
            testing::waitFor(store.saveOutbox(pending));
        }
        // The pending entry stays pending.
        m_pbx->transport->on("POST", chatPath + "/conversations/gone/messages",
                             testing::CannedAnswer::error(503, "SERVICE_UNAVAILABLE"));
        m_pbx->reset = true;
        // The head is far from the stored 10, so the stream opening from 5000 proves that the
        // position was taken anew after the reset.
        m_pbx->head = 5000;
        start();
        QVERIFY(waitConnected());
        QCOMPARE(m_events->opened, (QList<std::optional<qint64>>{5000}));
        // The PBX's list is empty in this test, so the list read cannot bring "old" back, and 0
        // rows means that the cache was cleared.
        QCOMPARE(testing::waitFor(m_rig->store->conversations()).size(), 0);
        QCOMPARE(testing::waitFor(m_rig->store->messages("old", 10)).size(), 0);
        QCOMPARE(testing::waitFor(m_rig->store->outbox()).size(), 1);
        QCOMPARE(testing::waitFor(m_rig->store->read("other.key")), std::optional<QString>("kept"));
        QCOMPARE(testing::waitFor(m_rig->store->read(ChatController::lastSeqKey)), std::optional<QString>("5000"));
        // The entry is still shown too, not just kept in the file.
        QCOMPARE(m_rig->state().outbox.size(), 1);
        QVERIFY(m_rig->state().conversations.isEmpty());
    }

    // The wait of a conversation refused with 5xx or 429, by its answer's Retry-After and whether the
    // entry failed for good (0: no wait).
    void refusalWaits_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<bool>("failedForGood");
        QTest::addColumn<int>("waitMs");
        // Without a usable header an entry that can be retried waits the basic 5 s. The header can
        // lengthen this wait but not shorten it, so "1" also gives 5000.
        QTest::newRow("none") << QByteArray() << false << 5000;
        QTest::newRow("shorter than the delay") << QByteArray("1") << false << 5000;
        QTest::newRow("longer") << QByteArray("42") << false << 42000;
        // The date form is measured against the fixed time in the test: 09:00:20 less 09:00:00 is
        // 20 s.
        QTest::newRow("a date") << QByteArray("Mon, 05 Jan 2026 09:00:20 GMT") << false << 20000;
        // 86400 s would be 86400000 ms; the wait is cut to 300000 ms, which is 5 minutes.
        QTest::newRow("a day: the limit") << QByteArray("86400") << false << 300000;
        QTest::newRow("unreadable") << QByteArray("later") << false << 5000;
        // When the entry has failed for good there is no basic delay, so a missing header or a
        // zero gives no wait at all, and "3" gives 3000 instead of being raised to 5000. The upper
        // limit still holds.
        QTest::newRow("failed, none") << QByteArray() << true << 0;
        QTest::newRow("failed, zero") << QByteArray("0") << true << 0;
        QTest::newRow("failed, asked") << QByteArray("3") << true << 3000;
        QTest::newRow("failed, a day: the limit") << QByteArray("86400") << true << 300000;
    }
    void refusalWaits()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, failedForGood);
        QFETCH(int, waitMs);
        // The current time is passed in, so the row with a date gives the same result whenever the
        // test runs.
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        // A null array stands for an answer without the header. The test is isNull(), which keeps
        // "not sent" apart from a header that was sent with an empty value.
        const std::optional<QByteArray> header = retryAfter.isNull() ? std::nullopt : std::optional(retryAfter);
        const auto wait = outboxRefusalWait(header, failedForGood, now);
        QCOMPARE(wait.value_or(0ms).count(), waitMs);
        // "No wait" has to be an empty optional. The comparison above would also accept a wait of
        // 0 ms, so this one tells the two apart.
        QCOMPARE(wait.has_value(), waitMs > 0);
    }

    // Attempts 0 to 6 wait within their ranges on the fake clock; a keep-alive resets the count.
    void backoffGrowsAndResets()
    {
        // This answer stays in force for each sync request until it is replaced in the last round
        // of the loop below.
        m_pbx->transport->on("GET", chatPath + "/sync", testing::CannedAnswer::error(503, "SERVICE_UNAVAILABLE"));
        start();
        // The middle of the range is 1 s and doubles with each attempt, with 20 % either way:
        // attempt 4 is 16 s, so 12800 to 19199. Attempt 5 would be 32 s but is held at 30 s, so
        // 24000 to 35999, and attempt 6 stays there.
        const QList<std::pair<int, int>> ranges{{800, 1199},    {1600, 2399},   {3200, 4799},  {6400, 9599},
                                                {12800, 19199}, {24000, 35999}, {24000, 35999}};
        for (int attempt = 0; attempt < ranges.size(); ++attempt) {
            QVERIFY2(waitBackoff(attempt + 1), qPrintable(QString::number(attempt)));
            const auto delay = m_rig->delays.last();
            QVERIFY2(inRange(delay, ranges[attempt].first, ranges[attempt].second),
                     qPrintable(QString::number(delay.count())));
            // The next timer due is the back-off itself, with its whole delay still ahead. The
            // clock has moved on in the rounds before, so the due time is counted from now.
            QCOMPARE(m_rig->clock->nextDue(), delay);
            QCOMPARE(m_rig->state().link, ChatLink::offline);
            QVERIFY(m_rig->state().failed);
            // One millisecond early no further request has gone out: the count is still the number
            // of attempts made so far.
            m_rig->clock->advance(delay - 1ms);
            QCOMPARE(m_pbx->syncs().size(), attempt + 1);
            // The answer has to change before the last millisecond passes, because that
            // millisecond fires the retry. Changed later, the retry would get another 503 and
            // start an eighth wait.
            if (attempt + 1 == ranges.size()) {
                // The PBX answers again.
                m_pbx->head = 7;
                // No events and a head of 7: the search has nothing to walk through and the stream
                // can open.
                m_pbx->transport->on("GET", chatPath + "/sync", [](const HttpRequest &) {
                    return testing::CannedAnswer::json(200, QJsonObject{{"items", QJsonArray()}, {"lastSeq", 7}});
                });
            }
            // Completes the delay and fires the timer. The request it starts is answered in the
            // event loop, which the next wait runs.
            m_rig->clock->advance(1ms);
        }
        // The stream opens; a keep-alive and an end reconnect after 0.8 to 1.2 s.
        QVERIFY(waitConnected());
        // An open connection alone is not enough for the live state; the check comes after the
        // stream's opening frame.
        m_events->frame(SseOpened{});
        QCOMPARE(m_rig->state().link, ChatLink::live);
        m_events->frame(SsePing{});
        m_events->end();
        // Seven delays came from the failures above, so the one after the stream's end is the
        // eighth. Its range is that of attempt 0, not the 24 to 36 s the count had reached.
        QVERIFY(waitBackoff(8));
        QVERIFY(inRange(m_rig->delays.last(), 800, 1199));
    }

    // A stream that sent a line or an event past the parser's limits is dropped like any other failed
    // one: the loop waits out its back-off and opens the stream again.
    void overlongStreamReconnects()
    {
        m_pbx->head = 7;
        start();
        QVERIFY(waitConnected());
        m_events->frame(SseOpened{});
        // Ends the stream with an exception, where end() in the test before closes it without one.
        m_events->fail(std::make_exception_ptr(ChatStreamOverlong()));
        QVERIFY(waitBackoff(1));
        // This is the first failure since the start, so the delay is in the range of attempt 0.
        QVERIFY(inRange(m_rig->delays.last(), 800, 1199));
        QCOMPARE(m_rig->state().link, ChatLink::offline);
        // The back-off runs on the fake clock, so the stream does not open again until the test
        // moves the clock.
        m_rig->clock->advance(m_rig->delays.last());
        QVERIFY(waitConnected());
        QCOMPARE(m_events->opened.size(), 2);
    }

    // A network change ends a back-off wait at once.
    void networkChangeEndsTheWait()
    {
        m_pbx->transport->on("GET", chatPath + "/sync", testing::CannedAnswer::error(503, "SERVICE_UNAVAILABLE"));
        start();
        QVERIFY(waitBackoff(1));
        QVERIFY(waitBackoff(1));
        // Lets the first back-off run out normally, so the signal below comes during the second
        // one.
        m_rig->clock->advance(m_rig->delays.last());
        QVERIFY(waitBackoff(2));
        // The clock is not moved after this, so a third delay can only come from the signal: it
        // ends the wait, the sync is tried at once, and that try fails as well.
        Q_EMIT m_rig->session.networkChanged();
        QVERIFY(waitBackoff(3));
        QCOMPARE(m_pbx->syncs().size(), 3);
        // One timer, that of the third wait. The timer of the interrupted wait must be gone, or it
        // would fire later beside the new one.
        QCOMPARE(m_rig->clock->pending(), 1);
    }

    // A 401 ends the loop once; a refused transport makes the link unavailable; a switched-off chat
    // re-reads the status and, still allowed, comes back after the back-off.
    void loopEnds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("comesBack");
        // The first two rows end the loop. In the other two the PBX's status still allows chat
        // when it is read again, so the loop goes on.
        QTest::newRow("401") << 401 << "MOBILE_UNAUTHORIZED" << false;
        QTest::newRow("insecure transport") << 403 << "COLLABORATION_INSECURE_TRANSPORT" << false;
        QTest::newRow("disabled") << 403 << "COLLABORATION_DISABLED" << true;
        QTest::newRow("no actor") << 403 << "COLLABORATION_NO_ACTOR" << true;
    }
    void loopEnds()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, comesBack);
        // Refuses the first sync alone; a retry gets the fake PBX's normal answer with the head of
        // 3.
        m_pbx->transport->once("GET", chatPath + "/sync", testing::CannedAnswer::error(status, code));
        m_pbx->head = 3;
        start();
        // A sync that was sent but not answered has not ended anything yet, so the wait looks at
        // the answers as well as the requests.
        QVERIFY(QTest::qWaitFor([this] { return m_pbx->syncs().size() == 1 && m_pbx->transport->answered() >= 2; }));
        // The starting count for the check further down, which expects exactly one more status
        // read after the refusal.
        const int statusReads = m_pbx->count("GET", "/api/v1/mobile/collaboration");
        if (!comesBack) {
            QTest::qWait(0);
            // The loop ends in the event loop, some time after the answer, so this is polled until
            // no timer is left.
            QTRY_COMPARE(m_rig->clock->pending(), 0);
            // Longer than the longest back-off of 36 s, so a retry that was still planned would
            // fire and show up as a second sync.
            m_rig->clock->advance(60s);
            QCOMPARE(m_pbx->syncs().size(), 1);
            QVERIFY(!m_events->connected());
            if (code == "COLLABORATION_INSECURE_TRANSPORT") {
                // The refused transport is reported on the link, for the reason noCertificate, and
                // the chat state falls back to its initial value. The 401 row checks neither.
                QCOMPARE(m_rig->link.value(), CollaborationLink(LinkUnavailable{PbxLinkFailure::noCertificate}));
                QCOMPARE(m_rig->state(), ChatState{});
            }
            return;
        }
        QVERIFY(waitBackoff(1));
        // Here the wait shows as connecting, whereas a wait after a 503 shows as offline.
        QCOMPARE(m_rig->state().link, ChatLink::connecting);
        QCOMPARE(m_pbx->count("GET", "/api/v1/mobile/collaboration"), statusReads + 1);
        QVERIFY(inRange(m_rig->delays.last(), 800, 1199));
        m_rig->clock->advance(m_rig->delays.last());
        QVERIFY(waitConnected());
        // The refused search stored nothing, so the retry starts from 0 again. It finds the head
        // at 3 and confirms it with a request from 3.
        QCOMPARE(m_pbx->syncs(), (QList<std::pair<qint64, int>>{{0, 500}, {0, 500}, {3, 500}}));
    }

    // Incoming changes, each row applied live to a conversation "c1" (seq 10, 3 unread, read up to 7)
    // after a catch-up to 100. A last message in "c2" marks the end of each row.
    void incoming_data()
    {
        // A value of -1 means "not there": in peerReadSeq that the peer has read nothing yet, in
        // lastSeq that the conversation itself is gone.
        QTest::addColumn<QList<QJsonObject>>("frames");
        QTest::addColumn<int>("pending");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("lastSeq");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<qint64>("lastReadSeq");
        QTest::addColumn<qint64>("peerReadSeq");
        QTest::addColumn<int>("heard");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("outbox");

        // Two sequences are in play: "global" is the event's place in the PBX's log, such as 101,
        // while the message carries its place in the conversation, such as 11.
        const auto created = [](qint64 global, const Message &m) {
            return chatEvent(global, "message.created",
                             {{"conversationId", m.conversationId}, {"message", m.toJson()}});
        };
        // The message is taken by value because it is changed here: a deletion removes the text
        // and sets deletedAt, and the other type replaces the text and sets editedAt.
        const auto changed = [](qint64 global, const QString &type, Message m) {
            if (type == "message.deleted") {
                m.text.reset();
                m.deletedAt = at(50);
            } else {
                m.text = QStringLiteral("edited");
                m.editedAt = at(50);
            }
            return chatEvent(global, type, {{"conversationId", m.conversationId}, {"message", m.toJson()}});
        };
        // The reader decides what moves: "me" moves the own read position, anna moves the peer's.
        const auto read = [](qint64 global, const ActorRef &who, qint64 upTo) {
            return chatEvent(global, "read.updated",
                             {{"conversationId", "c1"}, {"readUpTo", upTo}, {"actorId", who.id}});
        };
        Message own = message("c1", 11, me, "mine");
        // The same id that incoming() gives to its first pending entry. This match is what takes
        // the entry out of the outbox, from 1 to 0.
        own.clientMessageId = QStringLiteral("e0000000-0000-4000-8000-000000000001");
        // A reply that lives in its thread moves lastSeq from 10 to 11 but leaves unread and
        // preview as they were. With alsoInConversation set it counts like a normal message:
        // unread 4 and its own preview.
        Message reply = message("c1", 11, anna, "reply");
        reply.threadRootId = QStringLiteral("m-c1-5");
        Message alsoShown = reply;
        alsoShown.alsoInConversation = true;

        // frames, pending entries | unread, lastSeq, preview, deleted, lastReadSeq, peerReadSeq | heard, changed,
        // outbox
        QTest::newRow("someone else's message") << QList<QJsonObject>{created(101, message("c1", 11, anna, "hi"))} << 0
                                                << 4LL << 11LL << "hi" << false << 7LL << -1LL << 1 << 1 << 0;
        // The own message becomes the newest one and sets the preview, but it does not raise the 3
        // unread and is not passed to the listener.
        QTest::newRow("own message confirms the pending entry")
            << QList<QJsonObject>{created(101, own)} << 1 << 3LL << 11LL << "mine" << false << 7LL << -1LL << 0 << 1
            << 0;
        QTest::newRow("thread-only reply") << QList<QJsonObject>{created(101, reply)} << 0 << 3LL << 11LL << "hello c1"
                                           << false << 7LL << -1LL << 0 << 1 << 0;
        QTest::newRow("reply also in the conversation") << QList<QJsonObject>{created(101, alsoShown)} << 0 << 4LL
                                                        << 11LL << "reply" << false << 7LL << -1LL << 1 << 1 << 0;
        // Seq 9 is behind the newest, 10, so neither the preview nor unread changes, although 9 is
        // past the read position 7. The listener still hears it.
        QTest::newRow("late message") << QList<QJsonObject>{created(101, message("c1", 9, anna, "late"))} << 0 << 3LL
                                      << 10LL << "hello c1" << false << 7LL << -1LL << 1 << 1 << 0;
        // The newest message is the one the list shows, so deleting it empties the preview and
        // sets the flag; lastSeq stays at 10. Deleting or editing seq 8 leaves the preview alone.
        QTest::newRow("newest deleted") << QList<QJsonObject>{changed(101, "message.deleted",
                                                                      message("c1", 10, anna, "x"))}
                                        << 0 << 3LL << 10LL << "" << true << 7LL << -1LL << 0 << 1 << 0;
        QTest::newRow("older deleted") << QList<QJsonObject>{changed(101, "message.deleted",
                                                                     message("c1", 8, anna, "x"))}
                                       << 0 << 3LL << 10LL << "hello c1" << false << 7LL << -1LL << 0 << 1 << 0;
        QTest::newRow("newest edited") << QList<QJsonObject>{changed(101, "message.updated",
                                                                     message("c1", 10, anna, "x"))}
                                       << 0 << 3LL << 10LL << "edited" << false << 7LL << -1LL << 0 << 1 << 0;
        QTest::newRow("older edited") << QList<QJsonObject>{changed(101, "message.updated",
                                                                    message("c1", 8, anna, "x"))}
                                      << 0 << 3LL << 10LL << "hello c1" << false << 7LL << -1LL << 0 << 1 << 0;
        QTest::newRow("read elsewhere to the newest") << QList<QJsonObject>{read(101, me, 10)} << 0 << 0LL << 10LL
                                                      << "hello c1" << false << 10LL << -1LL << 0 << 0 << 0;
        // The read position moves to 8 but unread stays 3: it is not worked out again from the
        // distance 10 - 8. Reading up to the newest, as in the row above, sets it to 0.
        QTest::newRow("read elsewhere to an older one") << QList<QJsonObject>{read(101, me, 8)} << 0 << 3LL << 10LL
                                                        << "hello c1" << false << 8LL << -1LL << 0 << 0 << 0;
        QTest::newRow("peer read") << QList<QJsonObject>{read(101, anna, 10)} << 0 << 3LL << 10LL << "hello c1" << false
                                   << 7LL << 10LL << 0 << 0 << 0;
        // Leaving takes the conversation and both of its pending entries away, so the outbox goes
        // from 2 to 0.
        QTest::newRow("left with two pending")
            << QList<QJsonObject>{chatEvent(101, "conversation.left", {{"conversationId", "c1"}})} << 2 << -1LL << -1LL
            << "" << false << -1LL << -1LL << 0 << 0 << 0;
        QTest::newRow("unknown type") << QList<QJsonObject>{chatEvent(101, "poll.created", {{"conversationId", "c1"}})}
                                      << 0 << 3LL << 10LL << "hello c1" << false << 7LL << -1LL << 0 << 0 << 0;
        // The global seq 100 equals the stored position, so the event is skipped even though its
        // message, seq 11, would be new to the conversation.
        QTest::newRow("already applied") << QList<QJsonObject>{created(100, message("c1", 11, anna, "hi"))} << 0 << 3LL
                                         << 10LL << "hello c1" << false << 7LL << -1LL << 0 << 0 << 0;
        // The frame that cannot be read is dropped on its own; the good one behind it is still
        // applied.
        QTest::newRow("malformed then good")
            << QList<QJsonObject>{QJsonObject{{"broken", true}}, created(101, message("c1", 11, anna, "hi"))} << 0
            << 4LL << 11LL << "hi" << false << 7LL << -1LL << 1 << 1 << 0;
    }
    void incoming()
    {
        QFETCH(QList<QJsonObject>, frames);
        QFETCH(int, pending);
        QFETCH(qint64, unread);
        QFETCH(qint64, lastSeq);
        QFETCH(QString, preview);
        QFETCH(bool, deleted);
        QFETCH(qint64, lastReadSeq);
        QFETCH(qint64, peerReadSeq);
        QFETCH(int, heard);
        QFETCH(int, changed);
        QFETCH(int, outbox);
        {
            // No conversation is seeded. c1 and c2 come from the list that the controller reads at
            // its start.
            SqliteCollabStore store = seedStore();
            testing::waitFor(store.write(ChatController::lastSeqKey, QStringLiteral("100")));
            for (int i = 0; i < pending; ++i) {
                OutboxEntry e;
                // The number fills the last digit of the id, which works for up to 9 entries; the
                // rows use 2 at most.
                e.clientMessageId = QStringLiteral("e0000000-0000-4000-8000-00000000000%1").arg(i + 1);
                e.conversationId = QStringLiteral("c1");
                e.text = QStringLiteral("pending");
                e.createdAt = at(i);
                testing::waitFor(store.saveOutbox(e));
            }
        }
        // Sending keeps failing with 503, so the entries are still pending when the frames come,
        // and a change in the outbox is the work of the row's frame.
        m_pbx->transport->on("POST", chatPath + "/conversations/c1/messages",
                             testing::CannedAnswer::error(503, "SERVICE_UNAVAILABLE"));
        m_pbx->head = 100;
        // c1 has its newest message at 10 and 3 unread, which matches a read position of 7.
        m_pbx->conversations = {conversation("c1", 10, 3, 10), conversation("c2", 4, 0, 4)};
        start();
        QVERIFY(waitConnected());
        QCOMPARE(m_rig->state().outbox.size(), pending);
        // Drops what the start announced, so the counts below cover the row's frames and the end
        // message.
        m_rig->deltas.clear();
        for (const QJsonObject &frame : std::as_const(frames))
            m_events->data(frame.value("type").toString(), QString::fromUtf8(QJsonDocument(frame).toJson()));
        // Frames are applied in order, so once this message is heard the ones before it are done.
        // Rows that change nothing would otherwise give the test no event to wait for.
        const Message end = message("c2", 60, anna, "end");
        m_events->data("message.created",
                       QString::fromUtf8(QJsonDocument(chatEvent(200, "message.created",
                                                                 {{"conversationId", "c2"}, {"message", end.toJson()}}))
                                             .toJson()));
        QVERIFY(QTest::qWaitFor([this] {
            return !m_rig->listener.heard.isEmpty() && m_rig->listener.heard.last().first.conversationId == "c2";
        }));
        // The end message is heard and announced as well, so one is taken off both counts.
        QCOMPARE(m_rig->listener.heard.size() - 1, heard);
        QCOMPARE(m_rig->messageDeltas() - 1, changed);
        QCOMPARE(m_rig->state().outbox.size(), outbox);
        QCOMPARE(testing::waitFor(m_rig->store->outbox()).size(), outbox);
        const std::optional<Conversation> c1 = m_rig->state().byId("c1");
        // The conversation should be missing in just the row whose expected lastSeq is -1.
        QCOMPARE(c1.has_value(), lastSeq >= 0);
        if (!c1) {
            // One delta for the conversation that is gone and one for the end message in c2.
            QCOMPARE(m_rig->deltas.size(), 2);
            QVERIFY(std::holds_alternative<ConversationGone>(m_rig->deltas.first()));
            // The cached row of c1 is deleted too; what remains is c2.
            QVERIFY(testing::waitFor(m_rig->store->conversations()).size() == 1);
            return;
        }
        QCOMPARE(c1->unread, unread);
        QCOMPARE(c1->lastSeq, lastSeq);
        QCOMPARE(c1->lastMessage->preview, preview);
        QCOMPARE(c1->lastMessage->deleted, deleted);
        QCOMPARE(c1->lastReadSeq, lastReadSeq);
        QCOMPARE(c1->peerReadSeq.value_or(-1), peerReadSeq);
        // The list stays ordered newest first: a newer c2 leads.
        QCOMPARE(m_rig->state().conversations.first().id, QStringLiteral("c2"));
        // Stored as shown; the sentinel's seq is the last applied.
        const QList<Conversation> stored = testing::waitFor(m_rig->store->conversations());
        const auto storedC1 =
            std::find_if(stored.begin(), stored.end(), [](const Conversation &c) { return c.id == "c1"; });
        QVERIFY(storedC1 != stored.end());
        // Compares the whole conversation, so a change that reaches the shown state but not the
        // database fails here.
        QCOMPARE(*storedC1, *c1);
        // The jump from 101 to 200 is accepted: the position follows the last event received, and
        // gaps between events are no error.
        QCOMPARE(m_rig->controller->lastAppliedSeq(), std::optional<qint64>(200));
    }

    // Typing: one POST per place per 4 s, "{}" or {"threadRootId"}; signals expire, move and stop.
    void typingAnnouncesAtMostEvery4Seconds()
    {
        auto clock = std::make_shared<FakeClock>();
        auto api = std::make_shared<ChatApi>(m_pbx->client());
        m_pbx->transport->on("POST", chatPath + "/conversations/c1/typing",
                             testing::CannedAnswer::json(200, QJsonObject{}));
        // The controller gets its clock, a way to reach the API and the own id as functions, so it
        // runs here without a rig.
        ChatTypingController typing({clock, [api] { return api; }, [] { return std::optional<QString>(me.id); }});
        // 100 ticks of 100 ms are 10 s. The conversation is announced on each tick but posts at 0,
        // 4 and 8 s; the thread posts once, at tick 10. That makes 4 requests.
        for (int tick = 0; tick < 100; ++tick) {
            typing.announce("c1");
            if (tick == 10)
                typing.announce("c1", QStringLiteral("root-1"));
            clock->advance(100ms);
        }
        // The loop above moved just the fake clock. The answers need the event loop, which this
        // wait runs.
        QVERIFY(QTest::qWaitFor([this] { return m_pbx->transport->answered() == 4; }));
        const QList<HttpRequest> posts = m_pbx->transport->sent("POST", chatPath + "/conversations/c1/typing");
        QCOMPARE(posts.size(), 4);
        QStringList bodies;
        for (const HttpRequest &post : posts)
            bodies << QString::fromUtf8(*post.body);
        // The thread's request goes out 1 s after the first one, so the 4 s limit is kept
        // separately for each place.
        QCOMPARE(bodies, (QStringList{"{}", "{\"threadRootId\":\"root-1\"}", "{}", "{}"}));
    }

    void typingSignals()
    {
        auto clock = std::make_shared<FakeClock>();
        // There is no API behind this controller: received signals are handled without a request.
        ChatTypingController typing(
            {clock, [] { return std::shared_ptr<ChatApi>(); }, [] { return std::optional<QString>(me.id); }});
        const ActorRef ewa = actor(QStringLiteral("a0000000-0000-4000-8000-000000000003"), QStringLiteral("Ewa"));
        const auto signal = [](const ActorRef &who, std::optional<QString> root, const QJsonValue &expires) {
            QJsonObject json{{"conversationId", "c1"}, {"actor", who.toJson()}};
            if (root)
                json.insert("threadRootId", *root);
            // A default QJsonValue is null, not undefined, so the calls below do insert the key,
            // with a null value. Null is taken as no time given and gets the default of 6 s.
            if (!expires.isUndefined())
                json.insert("expiresInMs", expires);
            return QString::fromUtf8(QJsonDocument(json).toJson());
        };
        // Without a root this asks for the people typing in the conversation itself; with "any" it
        // takes in the threads too.
        const auto typers = [&typing](std::optional<QString> root = std::nullopt, bool any = false) {
            QStringList names;
            for (const ActorRef &a : typersOf(typing.state(), "c1", root, any))
                names << a.displayName;
            return names;
        };
        // Own signals and frames that do not read are dropped.
        typing.receivedFrame(signal(me, std::nullopt, QJsonValue()));
        typing.receivedFrame(QStringLiteral("{not json"));
        QVERIFY(typing.state().isEmpty());
        // Expiry: 6 s by default, at least 1 s, at most 15 s.
        typing.receivedFrame(signal(anna, std::nullopt, QJsonValue()));
        // 500 ms is raised to 1 s, and the 60 s on the next line are cut to 15 s. Ewa therefore
        // has two entries that end at different times.
        typing.receivedFrame(signal(ewa, std::nullopt, 500));
        typing.receivedFrame(signal(ewa, QStringLiteral("r"), 60000));
        QCOMPARE(typers(), (QStringList{"Anna", "Ewa"}));
        // Ewa types in the conversation and in a thread but is listed once.
        QCOMPARE(typers(std::nullopt, true), (QStringList{"Anna", "Ewa"}));
        QCOMPARE(typers(QStringLiteral("r")), QStringList{"Ewa"});
        // Now at 1 s: Ewa's entry in the conversation ends, while the one in the thread runs on.
        clock->advance(1000ms);
        QCOMPARE(typers(), QStringList{"Anna"});
        // Anna again after 3 s: her entry lasts 3 + 6 s.
        clock->advance(2000ms);
        // Sent at 3 s, this moves Anna's end from 6 s to 9 s. The steps below stop at 8.999 s,
        // where she is still shown, and at 9 s, where she is gone.
        typing.receivedFrame(signal(anna, std::nullopt, QJsonValue()));
        clock->advance(5999ms);
        QCOMPARE(typers(), QStringList{"Anna"});
        clock->advance(1ms);
        QCOMPARE(typers(), QStringList());
        QCOMPARE(typers(QStringLiteral("r")), QStringList{"Ewa"});
        // Reaches 15 s, the end of Ewa's entry in the thread.
        clock->advance(6000ms);
        QVERIFY(typing.state().isEmpty());
        // A message of a typing person removes them at once, in every thread.
        typing.receivedFrame(signal(ewa, std::nullopt, QJsonValue()));
        typing.receivedFrame(signal(ewa, QStringLiteral("r"), QJsonValue()));
        typing.receivedFrame(signal(anna, QStringLiteral("r"), QJsonValue()));
        typing.stopped("c1", ewa.id);
        // Anna's entry in the same thread stays: stopping goes by person, not by place.
        QCOMPARE(typers(std::nullopt, true), QStringList{"Anna"});
        typing.reset();
        QVERIFY(typing.state().isEmpty());
        // Resetting also cancels the expiry timers, not just the entries.
        QCOMPARE(clock->pending(), 0);
    }

    // People: the colleague presence of a number wins over the directory's.
    void peoplePresence_data()
    {
        QTest::addColumn<QJsonObject>("person");
        QTest::addColumn<PresenceByNumber>("colleagues");
        QTest::addColumn<TeamPresence>("shown");
        // The two people differ in where their number is found: one has a numberLabel, the other
        // has just a subscriberNumber.
        const QJsonObject labelled{{"id", anna.id},
                                   {"displayName", "Anna"},
                                   {"numberLabel", "101"},
                                   {"presence", "available"}};
        const QJsonObject unlabelled{{"id", anna.id},
                                     {"displayName", "Anna"},
                                     {"subscriberNumber", "205"},
                                     {"presence", "available"}};
        QTest::newRow("label 101 busy") << labelled << PresenceByNumber{{"101", TeamPresence::busy}}
                                        << TeamPresence::busy;
        QTest::newRow("subscriber 205") << unlabelled << PresenceByNumber{{"205", TeamPresence::onBreak}}
                                        << TeamPresence::onBreak;
        // With no colleague entry for the person's number, the directory's own "available" is
        // shown.
        QTest::newRow("no colleague presence") << labelled << PresenceByNumber{} << TeamPresence::available;
        QTest::newRow("another number") << labelled << PresenceByNumber{{"102", TeamPresence::busy}}
                                        << TeamPresence::available;
    }
    void peoplePresence()
    {
        QFETCH(QJsonObject, person);
        QFETCH(PresenceByNumber, colleagues);
        QFETCH(TeamPresence, shown);
        m_pbx->transport->on("GET", chatPath + "/people",
                             testing::CannedAnswer::json(200, QJsonObject{{"items", QJsonArray{person}}}));
        // The controller gets the addresses of these objects, so they are declared before it and
        // are destroyed after it.
        CollabSession session;
        session.setClient(m_pbx->client());
        Observable<std::shared_ptr<ChatApi>> api(std::make_shared<ChatApi>(m_pbx->client()));
        Observable<bool> foreground(true);
        Observable<PresenceByNumber> map;
        auto clock = std::make_shared<FakeClock>();
        ChatPresenceController people({&session, &api, &foreground, clock, &map});
        QVERIFY(QTest::qWaitFor([&people] { return people.people().size() == 1; }));
        QCOMPARE(people.people().first().presence, TeamPresence::available);
        // The shown presence follows the map at once, with no wait and no new read of the
        // directory in between.
        map.set(colleagues);
        QCOMPARE(people.byId(anna.id)->presence, shown);
        // The background: ticks make no request; a failed read keeps what is shown.
        const int reads = m_pbx->count("GET", chatPath + "/people");
        foreground.set(false);
        clock->advance(60s);
        // Lets the event loop run once, so a request started by a tick would have been sent before
        // the count is compared.
        QTest::qWait(0);
        QCOMPARE(m_pbx->count("GET", chatPath + "/people"), reads);
        foreground.set(true);
        // From here the read fails without an answer. The next tick in the foreground triggers it.
        m_pbx->transport->on("GET", chatPath + "/people", testing::CannedAnswer::noAnswer());
        clock->advance(60s);
        QVERIFY(
            QTest::qWaitFor([&] { return m_pbx->transport->answered() == int(m_pbx->transport->requests.size()); }));
        // The failed read has replaced neither the list nor the presence taken from the map.
        QCOMPARE(people.byId(anna.id)->presence, shown);
        // Signing out empties it.
        session.setClient(std::nullopt);
        QVERIFY(people.people().isEmpty());
    }

    // A group of stream frames that cannot be stored: the rest of the queue is skipped, the stream
    // closes, and after the back-off the catch-up fetches the changes again from the last stored seq.
    void failedStoreCatchesUpAgain()
    {
        m_pbx->head = 100;
        m_pbx->conversations = {conversation("c1", 10, 0, 10)};
        start();
        QVERIFY(waitConnected());
        // Logged on the PBX as well as pushed below, so the catch-up can find the same three
        // events later.
        m_pbx->logMessages("c1", 101, 103);
        // Set before the frames are pushed, so the first group already meets a store that refuses
        // writes.
        m_rig->failing->failWrites = true;
        for (const QJsonObject &e : std::as_const(m_pbx->log))
            m_events->data("message.created", QString::fromUtf8(QJsonDocument(e).toJson()));
        QVERIFY(waitBackoff(1));
        QVERIFY(!m_events->connected());
        // A change is announced after it has been stored, so a failed write must leave no delta
        // behind.
        QCOMPARE(m_rig->messageDeltas(), 0);
        // The position in memory must not run ahead of the stored one, or the catch-up would skip
        // the lost changes.
        QCOMPARE(m_rig->controller->lastAppliedSeq(), std::optional<qint64>(100));
        QCOMPARE(testing::waitFor(m_rig->store->read(ChatController::lastSeqKey)), std::optional<QString>("100"));
        // The store has to work again before the clock moves on, because the catch-up after the
        // back-off writes to it.
        m_rig->failing->failWrites = false;
        m_rig->clock->advance(m_rig->delays.last());
        QVERIFY(QTest::qWaitFor([this] { return m_events->opened.size() == 2 && m_events->connected(); }));
        QCOMPARE(m_events->opened.last(), std::optional<qint64>(103));
        // The request starts from 100 with the catch-up's limit of 200. Its three events are a
        // short page, so it is the last request before the stream opens at 103.
        QCOMPARE(m_pbx->syncs().last(), (std::pair<qint64, int>{100, 200}));
        QCOMPARE(testing::waitFor(m_rig->store->messages("c1", 10)).size(), 3);
        // Announced once each, when stored.
        QCOMPARE(m_rig->messageDeltas(), 3);
    }

    // A burst that queues up while the store writes is applied in groups of at most 1024 frames: every
    // message is stored and announced once, in order, and the list and the stored position end at the
    // last one. Two groups waiting pause the stream until no more than one does.
    void burstAppliedInGroups_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("a few") << 3 << false;
        // The first frame is taken as a group of its own, so 1024 wait behind it, which is one
        // full group.
        QTest::newRow("one full group after the first frame") << 1025 << false;
        // 1 + 1024 + 1: the last frame starts a second group but does not fill it, so the stream
        // is not paused.
        QTest::newRow("one over a group") << 1026 << false;
        // 2599 frames wait, which is two full groups of 1024 and 551 more, enough to pause.
        QTest::newRow("several groups") << 2600 << true;
    }
    void burstAppliedInGroups()
    {
        QFETCH(int, frames);
        QFETCH(bool, pauses);
        m_pbx->head = 100;
        m_pbx->conversations = {conversation("c1", 100, 0, 10)};
        start();
        QVERIFY(waitConnected());
        // Removes what the start announced, so the count and the order below are those of the
        // burst.
        m_rig->deltas.clear();
        m_pbx->logMessages("c1", 101, 100 + frames);
        // All at once: the first frame's group is being written while the others queue.
        for (const QJsonObject &e : std::as_const(m_pbx->log))
            m_events->data("message.created", QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)));
        // Read before the event loop runs again, while the queue is at its longest.
        QCOMPARE(m_events->paused(), pauses);
        // The longer limit of 60 s of real time leaves room for writing 2600 messages to a real
        // database file.
        QVERIFY(QTest::qWaitFor([&] { return m_rig->messageDeltas() == frames; }, 60000));
        QVERIFY(!m_events->paused());
        qint64 seq = 100;
        // Other kinds of delta may lie in between and are passed over. The messages must be 101,
        // 102 and so on without a gap or a repeat.
        for (const ChatDelta &delta : std::as_const(m_rig->deltas)) {
            if (const auto *changed = std::get_if<MessageChanged>(&delta))
                QCOMPARE(changed->message.seq, ++seq);
        }
        QCOMPARE(m_rig->listener.heard.size(), frames);
        const qint64 last = 100 + frames;
        QCOMPARE(m_rig->controller->lastAppliedSeq(), std::optional<qint64>(last));
        QCOMPARE(m_rig->state().byId("c1")->lastSeq, last);
        // The conversation began with 0 unread, so each message has raised it by exactly one,
        // across the group borders too.
        QCOMPARE(m_rig->state().byId("c1")->unread, qint64(frames));
        // Asking for one more than expected would reveal a surplus message.
        QCOMPARE(testing::waitFor(m_rig->store->messages("c1", frames + 1)).size(), frames);
        QCOMPARE(testing::waitFor(m_rig->store->read(ChatController::lastSeqKey)),
                 std::optional<QString>(QString::number(last)));
        const QList<Conversation> stored = testing::waitFor(m_rig->store->conversations());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), *m_rig->state().byId("c1"));
    }

    // The status switching chat off tears the build down into the initial state.
    void runConditionsBuildAndTearDown()
    {
        m_pbx->conversations = {conversation("c1", 5, 1, 5)};
        m_pbx->head = 5;
        start();
        QVERIFY(waitConnected());
        QCOMPARE(m_rig->state().conversations.size(), 1);
        m_pbx->status.chatEnabled = false;
        testing::waitFor(m_rig->collaboration->refresh());
        // Checked straight after the refresh: the teardown must be finished by then, with the
        // conversations gone from the state and the stream closed.
        QCOMPARE(m_rig->state(), ChatState{});
        QVERIFY(!m_events->connected());
        m_pbx->status.chatEnabled = true;
        testing::waitFor(m_rig->collaboration->refresh());
        // Switching chat on again builds it anew, which opens the second stream.
        QVERIFY(QTest::qWaitFor([this] { return m_events->opened.size() == 2 && m_events->connected(); }));
        // The background pauses: the stream closes and nothing reconnects until the return.
        m_rig->foreground.set(false);
        QVERIFY(!m_events->connected());
        // Far longer than the longest back-off, so a planned reconnect would have fired and shown
        // up as a third stream.
        m_rig->clock->advance(120s);
        QCOMPARE(m_events->opened.size(), 2);
        m_rig->foreground.set(true);
        QVERIFY(QTest::qWaitFor([this] { return m_events->opened.size() == 3 && m_events->connected(); }));
    }
};

// Supplies main() with a Qt application object, whose event loop the waits rely on. The include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ChatSyncTest)
#include "test_chat_sync.moc"
