// The chat REST client and the event stream against the simulated PBX over pinned TLS: paths, queries
// and bodies as they arrive, answers read into records, the stream's replay, line ends, faults and its
// silence limit on the fake clock.

#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_event_source.h"

#include "../core/failure_of.h"
#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace vq;

namespace {

// The path as the simulator logs it, and as planned failures match it. The "act" command takes
// paths without the "/api/v1/mobile" part.
const QString chat = QStringLiteral("/api/v1/mobile/chat");

// Frames and the end of one connection, as they arrived.
struct Heard {
    // Holds every kind of frame in order of arrival: the opening, pings and data. Indexes into it
    // therefore count the opening, so the first event is at 1.
    QList<SseFrame> frames;
    // Null until the connection fails. A normal end sets only the flag below, which is how the
    // tests tell the two apart.
    std::exception_ptr error;
    bool ended = false;
    bool finished() const { return ended || error; }
    QStringList data() const
    {
        // Each data frame becomes "name|data". A frame without an event name starts with the bar,
        // so unnamed data "{}" reads as "|{}"; a typing signal reads as "typing|{...}".
        QStringList out;
        for (const auto &frame : frames) {
            if (const auto *d = std::get_if<SseData>(&frame))
                out << QString::fromUtf8(d->event.value_or(QByteArray()) + '|' + d->data);
        }
        return out;
    }
    int pings() const
    {
        return int(std::count_if(frames.begin(), frames.end(),
                                 [](const SseFrame &f) { return std::holds_alternative<SsePing>(f); }));
    }
};

// The callbacks keep a reference to the record, so it has to outlive the subscription. The tests
// declare the record first, and locals are destroyed in reverse order.
ChatEventListener listenerOf(Heard &heard)
{
    return {[&heard](const SseFrame &f) { heard.frames << f; }, [&heard](std::exception_ptr e) { heard.error = e; },
            [&heard] { heard.ended = true; }};
}

} // namespace

// One simulator process state is shared by the whole run, but init() resets it, issues a session
// and empties the request log, so no test depends on what another left behind.
class ChatApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    // REST calls run on real time, while the event source gets the fake clock. A test can then
    // pass the silence limit at once without upsetting the requests it makes.
    std::shared_ptr<SystemClock> m_systemClock = std::make_shared<SystemClock>();
    std::shared_ptr<FakeClock> m_fakeClock = std::make_shared<FakeClock>();
    QString m_token;

    // Makes a new client with its own transport at each call. The token is copied into the
    // provider, so a client keeps the session that was current when it was made.
    ApiClient client()
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration());
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = m_systemClock;
        return ApiClient(options);
    }
    ChatApi api() { return ChatApi(client()); }

    // Gives an empty object when nothing was logged, so a missing request shows as a failed
    // comparison of its fields and not as a read past the end of the array.
    QJsonObject lastRequest()
    {
        const QJsonArray all = m_sim->requests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    // Steers the simulator through its control paths: "stream" sets how event streams behave,
    // "act" makes a request as another number, "burst" creates many events and "trim" drops old
    // ones. An answer that is no JSON object comes back as an empty one.
    QJsonObject simChat(const QString &path, const QJsonObject &body = {})
    {
        return m_sim->control("POST", QStringLiteral("/_sim/chat/") + path, body).json().toObject();
    }
    // Asks the simulator's own state and not the client under test, so a fault in the client's
    // conversation list cannot spoil the tests that only need an id. Empty when there is no group.
    QString groupId()
    {
        const auto state = m_sim->control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
        for (const auto &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == u"group")
                return c.toObject().value("id").toString();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        QVERIFY(m_sim->reset());
        m_token = m_sim->issueSession(m_sim->number());
        // Cleared last, so that whatever the two steps above may have logged is not taken for a
        // request of the test.
        QVERIFY(m_sim->clearRequests());
    }
    void cleanupTestCase() { m_sim.reset(); }

    // Which path and query arrive for each operation; failures of the simulator's answer do not matter here.
    void queries_data()
    {
        // The call itself is a column. The lambdas capture nothing and take the client by value,
        // so it lives in the coroutine's frame until the request is answered, after the temporary
        // passed in is gone.
        QTest::addColumn<std::function<Task<>(ChatApi)>>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        using Call = std::function<Task<>(ChatApi)>;
        QTest::newRow("conversations without cursor")
            << Call([](ChatApi a) -> Task<> { co_await a.conversations(); }) << chat + "/conversations"
            << "";
        QTest::newRow("conversations with cursor")
            << Call([](ChatApi a) -> Task<> { co_await a.conversations(QStringLiteral("20")); })
            << chat + "/conversations"
            << "cursor=20";
        // The arguments are the limit, the position before and the position around, in that order;
        // the query puts the limit last.
        QTest::newRow("messages before and around")
            << Call([](ChatApi a) -> Task<> { co_await a.messages(QStringLiteral("c"), 40, 100, 50); })
            << chat + "/conversations/c/messages"
            << "beforeSeq=100&aroundSeq=50&limit=40";
        // The call names no limit, so this row also fixes the default page size of 50.
        QTest::newRow("thread") << Call([](ChatApi a) -> Task<> {
            co_await a.thread(QStringLiteral("c"), QStringLiteral("r"));
        }) << chat + "/conversations/c/messages/r/thread"
                                << "limit=50";
        // With the scope left at its default no "kind" is sent; the optional filters that are not
        // set leave no empty parameters either.
        QTest::newRow("search everything")
            << Call([](ChatApi a) -> Task<> { co_await a.search({.text = QStringLiteral("hi")}); }) << chat + "/search"
            << "q=hi";
        QTest::newRow("search files of one person from a moment")
            << Call([](ChatApi a) -> Task<> {
                   // Unescaped, "&" would begin a new parameter and "+" could be read as a space.
                   // The moment is sent in UTC with milliseconds: 14:00 at +02:00 becomes
                   // 12:00:00.000Z, its colons escaped as %3A.
                   co_await a.search({.text = QStringLiteral("a&b+c"),
                                      .scope = SearchScope::files,
                                      .actorId = QStringLiteral("p1"),
                                      .from = parseTimestamp(u"2026-01-05T14:00:00+02:00")});
               })
            << chat + "/search"
            << "q=a%26b%2Bc&kind=files&actorId=p1&from=2026-01-05T12%3A00%3A00.000Z";
        QTest::newRow("mentions") << Call([](ChatApi a) -> Task<> { co_await a.mentions(); }) << chat + "/mentions"
                                  << "limit=30";
        QTest::newRow("people") << Call([](ChatApi a) -> Task<> { co_await a.people(QStringLiteral("Ann")); })
                                << chat + "/people"
                                << "query=Ann";
        // Position 0 is a real value and is sent; it must not be dropped as if no position had
        // been given.
        QTest::newRow("sync") << Call([](ChatApi a) -> Task<> { co_await a.sync(0, 500); }) << chat + "/sync"
                              << "after=0&limit=500";
        // A raw slash would split the id into two segments and a raw question mark would begin the
        // query, so both are escaped.
        QTest::newRow("id with slash and query is one segment")
            << Call([](ChatApi a) -> Task<> { co_await a.conversation(QStringLiteral("a/b?c")); })
            << chat + "/conversations/a%2Fb%3Fc"
            << "";
        // An id that already looks escaped is escaped again: the "%" of "..%2F" becomes "%25",
        // giving "..%252F". Otherwise the server would decode it to another id. Dots pass because
        // other characters stand beside them.
        QTest::newRow("dots inside an id stay in its segment") << Call([](ChatApi a) -> Task<> {
            co_await a.removeMember(QStringLiteral("..%2F"), QStringLiteral("../x"));
        }) << chat + "/conversations/..%252F/members/..%2Fx"
                                                               << "";
    }
    void queries()
    {
        QFETCH(std::function<Task<>(ChatApi)>, call);
        QFETCH(QString, path);
        QFETCH(QString, query);
        // Waits for the call and turns a failure into a value, so the row goes on to the log even
        // though the ids "c" and "r" are made up.
        test::apiFailureOf(call(api()));
        const QJsonObject request = lastRequest();
        QCOMPARE(request.value("path").toString(), path);
        QCOMPARE(request.value("query").toString(), query);
    }

    void bodies()
    {
        const QString group = groupId();
        // The flag for also showing a reply in the conversation is set without a thread root, and
        // the exact body compared below has no field for it. The conversation's id travels in the
        // path.
        auto sent = test::apiFailureOf(api().sendMessage({.conversationId = group,
                                                          .clientMessageId = QStringLiteral("k1"),
                                                          .text = QStringLiteral("x"),
                                                          .alsoInConversation = true}));
        // The helper reports success as this code, which makes it usable for calls that may or may
        // not fail.
        QCOMPARE(sent.code(), QStringLiteral("NO_FAILURE"));
        QCOMPARE(lastRequest().value("json").toObject(), (QJsonObject{{"clientMessageId", "k1"}, {"text", "x"}}));
        test::apiFailureOf(api().readMentions());
        // The raw text is compared, since a parsed empty object could not be told from a missing
        // body. Reading all mentions needs "{}", unlike the requests in requestsWithoutBody().
        QCOMPARE(lastRequest().value("body").toString(), QStringLiteral("{}"));
        test::apiFailureOf(api().readMentions(QStringList{QStringLiteral("m1")}));
        QCOMPARE(lastRequest().value("json").toObject(), (QJsonObject{{"messageIds", QJsonArray{"m1"}}}));
        test::apiFailureOf(api().typing(group));
        QCOMPARE(lastRequest().value("body").toString(), QStringLiteral("{}"));
    }

    // Adding a reaction, adding a member and leaving send no body at all (the PBX refuses one there,
    // an empty JSON object too).
    void requestsWithoutBody()
    {
        const QList<Person> people = vq::testing::waitFor(api().people());
        // The first person goes into the new group and the second is added to it later, so two
        // different people are needed.
        QVERIFY(people.size() >= 2);
        const Conversation group = vq::testing::waitFor(
            api().createConversation(ConversationKind::group, {people.at(0).actor.id}, QStringLiteral("No bodies")));
        const Message message = vq::testing::waitFor(api().sendMessage(
            {.conversationId = group.id, .clientMessageId = QStringLiteral("nb"), .text = QStringLiteral("x")}));
        // Both signs are checked, because a client could send an empty body and still announce a
        // content type. The log holds header names in lower case.
        const auto sentNoBody = [this] {
            const QJsonObject request = lastRequest();
            return request.value("body").toString().isEmpty()
                && !request.value("headers").toObject().contains("content-type");
        };
        vq::testing::waitFor(api().react(group.id, message.id, ReactionKind::done, true));
        QVERIFY(sentNoBody());
        vq::testing::waitFor(api().addMember(group.id, people.at(1).actor.id));
        QVERIFY(sentNoBody());
        vq::testing::waitFor(api().leave(group.id));
        QVERIFY(sentNoBody());
    }

    void conversationsAndMessages()
    {
        const ConversationPage page = vq::testing::waitFor(api().conversations());
        // The exact counts in this test are those of the simulator's initial data, which init()
        // restores.
        QCOMPARE(page.items.size(), 2);
        QCOMPARE(page.items.first().displayName(), QStringLiteral("Zespół sprzedaży"));
        const QString group = page.items.first().id;

        // Sent twice with the same client id: the second answer must be the first message again,
        // so repeating a send whose answer was lost creates no duplicate.
        const SendMessage message{.conversationId = group,
                                  .clientMessageId = QStringLiteral("same"),
                                  .text = QStringLiteral("<@all> hi")};
        const Message first = vq::testing::waitFor(api().sendMessage(message));
        const Message again = vq::testing::waitFor(api().sendMessage(message));
        QCOMPARE(again.id, first.id);
        // The stored text keeps the "<@all>" token; only the preview turns it into a readable
        // mention.
        QCOMPARE(first.preview(), QStringLiteral("@wszyscy hi"));
        const MessagePage messages = vq::testing::waitFor(api().messages(group, 50));
        // Compares the whole record, so the answer to a send and the same message in a page must
        // be read alike in all compared fields.
        QCOMPARE(messages.items.first(), first);

        // The last argument chooses the method: true puts the reaction, false deletes it, both at
        // the same path ending in the reaction's name.
        const Message done = vq::testing::waitFor(api().react(group, first.id, ReactionKind::done, true));
        QCOMPARE(lastRequest().value("method").toString(), QStringLiteral("PUT"));
        QVERIFY(lastRequest().value("path").toString().endsWith(u"/reactions/done"));
        QVERIFY(done.reaction(ReactionKind::done)->mine);
        vq::testing::waitFor(api().react(group, first.id, ReactionKind::done, false));
        QCOMPARE(lastRequest().value("method").toString(), QStringLiteral("DELETE"));

        // An edit names the version it was based on. Five above the current one matches nothing,
        // so the PBX answers with a conflict and does not overwrite the text.
        const auto stale =
            test::apiFailureOf(api().editMessage(group, first.id, first.version + 5, QStringLiteral("y")));
        QCOMPARE(stale.code(), QStringLiteral("COLLABORATION_CONFLICT"));
        const auto members = vq::testing::waitFor(api().members(group));
        QCOMPARE(members.size(), 3);
        QCOMPARE(vq::testing::waitFor(api().people()).size(), 2);
        QVERIFY(vq::testing::waitFor(api().markRead(group, first.seq)).has_value());
        const auto status = vq::testing::waitFor(api().status());
        QVERIFY(status.chatEnabled && status.actor);
    }

    void errors()
    {
        // Valid JSON of the wrong shape: the page must be an object, but an array arrives with
        // status 200. The failure gets the client's own code and still carries the 200.
        QVERIFY(m_sim->fail(
            {{"method", "GET"}, {"path", chat + "/conversations"}, {"status", 200}, {"json", QJsonArray{1, 2}}}));
        const auto notObject = test::apiFailureOf(api().conversations());
        QCOMPARE(notObject.code(), ApiException::responseInvalid);
        QCOMPARE(notObject.statusCode(), 200);

        const auto missing = test::apiFailureOf(api().conversation(QStringLiteral("a/b?c")));
        QCOMPARE(missing.code(), QStringLiteral("COLLABORATION_NOT_FOUND"));
        QCOMPARE(missing.statusCode(), 404);

        // The list of people may come as a bare array or wrapped in "items". Both answers carry
        // the same person and must be read into equal lists.
        QVERIFY(m_sim->fail({{"method", "GET"},
                             {"path", chat + "/people"},
                             {"status", 200},
                             {"json", QJsonArray{QJsonObject{{"id", "p"}, {"displayName", "P"}}}}}));
        const auto bare = vq::testing::waitFor(api().people());
        QVERIFY(m_sim->fail(
            {{"method", "GET"},
             {"path", chat + "/people"},
             {"status", 200},
             {"json", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "p"}, {"displayName", "P"}}}}}}}));
        QCOMPARE(vq::testing::waitFor(api().people()), bare);

        // An answer without "lastSeq" and "resetRequired" is accepted: the position reads as 0,
        // not as the 5 asked for, and no reset is requested.
        QVERIFY(m_sim->fail({{"method", "GET"},
                             {"path", chat + "/sync"},
                             {"status", 200},
                             {"json", QJsonObject{{"items", QJsonArray{}}}}}));
        const ChatSyncPage empty = vq::testing::waitFor(api().sync(5, 200));
        QCOMPARE(empty.lastSeq, 0);
        QVERIFY(!empty.resetRequired);

        simChat(QStringLiteral("status"), {{"number", m_sim->number()}, {"notFound", true}});
        QCOMPARE(test::apiFailureOf(api().status()).statusCode(), 404);
    }

    void syncAfterTrimAsksForReset()
    {
        const auto before = vq::testing::waitFor(api().sync(0, 500));
        QVERIFY(!before.resetRequired);
        QVERIFY(before.lastSeq > 0);
        simChat(QStringLiteral("trim"), {{"upTo", before.lastSeq}});
        // Events after position 1 have been dropped, so a client there can no longer catch up and
        // must start over. A client already at the last position has missed nothing. With a last
        // position of 12, asking after 1 needs the lost 2 to 12, asking after 12 needs none.
        QVERIFY(vq::testing::waitFor(api().sync(1, 500)).resetRequired);
        QVERIFY(!vq::testing::waitFor(api().sync(before.lastSeq, 500)).resetRequired);
    }

    void streamHeaders_data()
    {
        // Optional, because no position and position 0 are different requests: the first sends no
        // header, the second sends "0".
        QTest::addColumn<std::optional<qint64>>("after");
        QTest::addColumn<QString>("header");
        QTest::newRow("none") << std::optional<qint64>() << QString();
        QTest::newRow("zero") << std::optional<qint64>(0) << QStringLiteral("0");
    }
    void streamHeaders()
    {
        QFETCH(std::optional<qint64>, after);
        QFETCH(QString, header);
        simChat(QStringLiteral("stream"), {{"endAfterFrames", 1}, {"keepAliveMs", 50}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        auto subscription = source.listen(after, listenerOf(heard));
        QTRY_VERIFY(heard.finished());
        QVERIFY(std::holds_alternative<SseOpened>(heard.frames.first()));
        const QJsonObject headers = lastRequest().value("headers").toObject();
        QCOMPARE(headers.value("last-event-id").toString(), header);
        // A missing header also reads as an empty string, so its presence is checked separately.
        QCOMPARE(headers.contains("last-event-id"), after.has_value());
        QCOMPARE(headers.value("accept").toString(), QStringLiteral("text/event-stream"));
    }

    // A segment of only dots would be dropped on the way together with the one before it.
    void dotIdsAreRefused()
    {
        QVERIFY(m_sim->clearRequests());
        QCOMPARE(test::apiFailureOf(api().conversation(QStringLiteral(".."))).code(),
                 QStringLiteral("API_PATH_INVALID"));
        QCOMPARE(test::apiFailureOf(api().deleteMessage(QStringLiteral("c"), QStringLiteral("."))).code(),
                 QStringLiteral("API_PATH_INVALID"));
        // The refusal happens in the client, before anything is sent, for a conversation's id as
        // well as for a message's.
        QCOMPARE(m_sim->requests().size(), 0);
    }

    void replayStartsAfterThePosition()
    {
        const auto burst =
            simChat(QStringLiteral("burst"), {{"number", "202"}, {"conversationId", groupId()}, {"count", 1045}});
        // Makes sure the positions up to 1045 exist, or listening after 1040 would have too little
        // to replay.
        QVERIFY(burst.value("lastSeq").toInt() > 1045);
        simChat(QStringLiteral("stream"), {{"endAfterFrames", 3}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        auto subscription = source.listen(1040, listenerOf(heard));
        QTRY_VERIFY(heard.finished());
        QVERIFY(heard.ended);
        QVERIFY(std::holds_alternative<SseOpened>(heard.frames.first()));
        // Index 0 is the opening, so this is the first replayed event. The given position counts
        // as already seen: after 1040 comes 1041.
        const auto first = QJsonDocument::fromJson(std::get<SseData>(heard.frames.at(1)).data).object();
        QCOMPARE(first.value("seq").toInt(), 1041);
        QCOMPARE(ChatEvent::fromJson(first).type, ChatEventType::messageCreated);
    }

    // Paused, the stream hears nothing more and its silence limit does not run, however long the
    // server's backlog; resumed, every event of the burst is heard once, in order.
    void pausedStreamHearsNothingUntilResumed()
    {
        const int count = 3000;
        const auto burst =
            simChat(QStringLiteral("burst"), {{"number", "202"}, {"conversationId", groupId()}, {"count", count}});
        // Listening after last - count replays exactly the burst. If the last position is 3012,
        // the stream starts after 12 and gives 13 to 3012.
        const qint64 last = burst.value("lastSeq").toInteger();
        simChat(QStringLiteral("stream"), {{"endAfterFrames", count}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        std::unique_ptr<ChatEventSubscription> subscription;
        ChatEventListener listener = listenerOf(heard);
        // Only the frame callback is replaced. It uses the subscription, which is assigned when
        // listen() returns, so no frame may be delivered from inside that call.
        listener.onFrame = [&](const SseFrame &frame) {
            heard.frames << frame;
            // Pauses from within the callback, at the opening plus one event, while more of the
            // backlog may already have been received.
            if (heard.frames.size() == 2)
                subscription->setPaused(true);
        };
        subscription = source.listen(last - count, std::move(listener));
        QTRY_VERIFY(heard.frames.size() >= 2);
        // The connection is given a while to deliver whatever it would; a minute and more passes.
        const qsizetype paused = heard.frames.size();
        // The event loop has to run for a fixed time here: a QTRY check would pass at once and
        // could not show that nothing more arrives.
        for (QDeadlineTimer settled(300); !settled.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Were the limit still counting, this would end the stream with a timeout. The second wait
        // gives such an end time to be delivered before it is checked.
        m_fakeClock->advance(HttpChatEventSource::silenceLimit * 2);
        for (QDeadlineTimer settled(300); !settled.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCOMPARE(heard.frames.size(), paused);
        // Part of the backlog must still be outstanding, otherwise an unchanged count would prove
        // nothing about the pause.
        QVERIFY(paused < count);
        QVERIFY(!heard.finished());

        subscription->setPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(heard.finished(), 60000);
        QVERIFY(heard.ended);
        QList<qint64> seqs;
        // Takes everything after the first bar, so bars inside the JSON stay in it.
        for (const QString &data : heard.data())
            seqs << QJsonDocument::fromJson(data.section(u'|', 1).toUtf8()).object().value("seq").toInteger();
        QCOMPARE(seqs.size(), count);
        // Together with the count above this rules out gaps, repeats and changes of order across
        // the pause.
        for (int i = 0; i < count; ++i)
            QCOMPARE(seqs.at(i), last - count + 1 + i);
    }

    void liveMessagesAndTyping()
    {
        const QString group = groupId();
        simChat(QStringLiteral("stream"), {{"keepAliveMs", 100}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        auto subscription = source.listen(std::nullopt, listenerOf(heard));
        // Without a position nothing earlier is replayed, so the stream must be known to be up
        // before the other member acts; a ping shows that.
        QTRY_VERIFY(heard.pings() > 0);
        simChat(QStringLiteral("act"),
                {{"number", "202"}, {"method", "POST"}, {"path", "/chat/conversations/" + group + "/typing"}});
        simChat(QStringLiteral("act"),
                {{"number", "202"},
                 {"method", "POST"},
                 {"path", "/chat/conversations/" + group + "/messages"},
                 {"body", QJsonObject{{"clientMessageId", "live"}, {"text", "zażółć"}}}});
        QTRY_COMPARE(heard.data().size(), 2);
        QVERIFY(heard.data().at(0).startsWith(u"typing|"));
        // Skips the 7 characters of "typing|" to reach the JSON.
        QCOMPARE(TypingSignal::fromJson(QJsonDocument::fromJson(heard.data().at(0).mid(7).toUtf8()).object())
                     .actor.displayName,
                 QStringLiteral("Adam Kowalski"));
        const auto event =
            ChatEvent::fromJson(QJsonDocument::fromJson(std::get<SseData>(heard.frames.last()).data).object());
        QCOMPARE(event.message->text, QStringLiteral("zażółć"));
        subscription->cancel();
        const int count = heard.frames.size();
        simChat(QStringLiteral("act"),
                {{"number", "202"}, {"method", "POST"}, {"path", "/chat/conversations/" + group + "/typing"}});
        // Cancelling is the listener's own doing and is reported neither as an end nor as an
        // error.
        QVERIFY(!heard.finished());
        QCOMPARE(heard.frames.size(), count);
    }

    void lineEndsGiveTheSameFrames()
    {
        QList<QStringList> results;
        for (const char *end : {"LF", "CR", "CRLF"}) {
            // With CR line ends the last frame's final CR waits for a next chunk that never comes.
            simChat(QStringLiteral("stream"), {{"lineEnd", end}, {"endAfterFrames", 5}});
            HttpChatEventSource source(client(), m_fakeClock);
            Heard heard;
            auto subscription = source.listen(0, listenerOf(heard));
            QTRY_VERIFY(heard.finished());
            QVERIFY(heard.ended);
            // Only the first four are compared, since with CR line ends the fifth may never be
            // completed.
            results << heard.data().mid(0, 4);
        }
        // Guards the two comparisons below, which three empty lists would also pass.
        QCOMPARE(results.at(0).size(), 4);
        QCOMPARE(results.at(1), results.at(0));
        QCOMPARE(results.at(2), results.at(0));
    }

    void silenceTimesOut()
    {
        simChat(QStringLiteral("stream"), {{"silent", true}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        auto subscription = source.listen(std::nullopt, listenerOf(heard));
        // The opening is the only frame of a silent stream. Waiting for it makes sure the
        // connection stands before the clock is moved.
        QTRY_COMPARE(heard.frames.size(), 1);
        m_fakeClock->advance(std::chrono::seconds(69));
        QVERIFY(!heard.finished());
        // Fixes the limit from both sides: 69 seconds of silence are allowed, the 70th ends the
        // connection.
        m_fakeClock->advance(std::chrono::seconds(1));
        QTRY_VERIFY(heard.finished());
        QVERIFY_THROWS_EXCEPTION(ChatStreamTimeout, std::rethrow_exception(heard.error));
    }

    // A line that never ends (64 MiB sent) ends the connection at the parser's limit with its own
    // error; the next connection is heard as usual.
    void endlessLineEndsTheStream()
    {
        simChat(QStringLiteral("stream"), {{"endlessLineMiB", 64}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        auto subscription = source.listen(std::nullopt, listenerOf(heard));
        QTRY_VERIFY_WITH_TIMEOUT(heard.finished(), 60000);
        // Only the opening was heard: the unfinished line is never handed on as a frame, not even
        // in part.
        QCOMPARE(heard.frames.size(), 1);
        QVERIFY_THROWS_EXCEPTION(ChatStreamOverlong, std::rethrow_exception(heard.error));

        simChat(QStringLiteral("stream"), {{"keepAliveMs", 50}});
        Heard again;
        // Uses the same source again, so nothing of the overlong line may be carried into a new
        // connection.
        auto next = source.listen(std::nullopt, listenerOf(again));
        QTRY_VERIFY(again.pings() > 0);
        QVERIFY(!again.finished());
    }

    void keepAlivesKeepItOpen()
    {
        simChat(QStringLiteral("stream"), {{"keepAliveMs", 50}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard heard;
        auto subscription = source.listen(std::nullopt, listenerOf(heard));
        QTRY_VERIFY(heard.pings() > 0);
        for (int i = 0; i < 5; ++i) {
            const int seen = heard.pings();
            // Each step stays under the 70 seconds that silenceTimesOut() finds, but five make
            // 150. If pings did not restart the limit, the third step, at 90, would end the
            // stream.
            m_fakeClock->advance(std::chrono::seconds(30));
            QTRY_VERIFY(heard.pings() > seen);
        }
        QVERIFY(!heard.finished());
    }

    void faults()
    {
        simChat(QStringLiteral("stream"), {{"errorStatus", 503}, {"errorCode", "CHAT_UNAVAILABLE"}});
        HttpChatEventSource source(client(), m_fakeClock);
        Heard refused;
        auto first = source.listen(std::nullopt, listenerOf(refused));
        QTRY_VERIFY(refused.finished());
        // An error status is no opening: the listener hears only the error, with no frame before
        // it.
        QVERIFY(refused.frames.isEmpty());
        // Caught by hand because the status and code are needed, and the throwing check used
        // elsewhere compares only the type.
        try {
            std::rethrow_exception(refused.error);
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), 503);
            QCOMPARE(e.code(), QStringLiteral("CHAT_UNAVAILABLE"));
        }

        simChat(QStringLiteral("stream"), {{"malformed", true}, {"endAfterFrames", 2}});
        Heard malformed;
        auto second = source.listen(0, listenerOf(malformed));
        QTRY_VERIFY(malformed.finished());
        // The source hands data on without parsing it, so broken JSON does not end the connection
        // with an error; reading it is left to the listener.
        QVERIFY(malformed.ended);
        QCOMPARE(malformed.data().first(), QStringLiteral("|{not json"));
    }
};

// Runs without a GUI application, but with the core event loop that the network and the QTRY
// checks need.
QTEST_GUILESS_MAIN(ChatApiTest)
#include "test_chat_api.moc"
