// The chat controller against the simulated PBX over pinned TLS with a real SQLite file: it follows
// the simulator live, sends through the outbox under the simulator's switched answers, loses the link
// on a foreign certificate, and (in a child process killed at three points) loses no message.

#include "features/chat/testing/chat_rig.h"
#include "pbx_sim_fixture.h"

#include "core/http_transport.h"
#include "core/testing/canned_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

class ChatLiveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChatRig> m_rig;
    std::shared_ptr<testing::WatchedTransport::Counts> m_requests =
        std::make_shared<testing::WatchedTransport::Counts>();
    QString m_token;
    QString m_direct;
    QString m_group;

    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration()), m_requests);
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return ApiClient(options);
    }
    QString databasePath() const { return m_dir->filePath("collab-cache.sqlite"); }
    void start()
    {
        m_rig = std::make_unique<ChatRig>();
        const ApiClient c = client();
        m_rig->start(c, std::make_shared<HttpChatEventSource>(c, m_rig->clock), databasePath());
    }
    bool waitLive()
    {
        return QTest::qWaitFor([this] { return m_rig->state().link == ChatLink::live; }, 15000);
    }
    QString messagesPath(const QString &conversationId) const
    {
        return QStringLiteral("/api/v1/mobile/chat/conversations/%1/messages").arg(conversationId);
    }
    // The texts of the conversation on the simulator, oldest first, as the user sees them.
    QStringList texts(const QString &conversationId)
    {
        const QJsonObject page = m_sim
                                     ->control("POST", "/_sim/chat/act",
                                               {{"number", m_sim->number()},
                                                {"method", "GET"},
                                                {"path", "/chat/conversations/" + conversationId + "/messages"},
                                                {"query", "limit=200"}})
                                     .json()
                                     .toObject();
        QList<std::pair<qint64, QString>> items;
        for (const QJsonValue &m : page.value("items").toArray())
            items.append({m.toObject().value("seq").toInteger(), m.toObject().value("text").toString()});
        std::sort(items.begin(), items.end());
        QStringList out;
        for (const auto &[seq, text] : items)
            out << text;
        return out;
    }
    QJsonObject act(const QString &number, const QString &method, const QString &path, const QJsonObject &body = {})
    {
        return m_sim
            ->control("POST", "/_sim/chat/act",
                      {{"number", number}, {"method", method}, {"path", path}, {"body", body}})
            .json()
            .toObject();
    }
    int posts(const QString &conversationId)
    {
        return int(m_sim->requests(messagesPath(conversationId), "POST").size());
    }
    std::optional<OutboxEntry> pending(const QString &text) const
    {
        for (const OutboxEntry &e : m_rig->state().outbox) {
            if (e.text == text)
                return e;
        }
        return std::nullopt;
    }
    OutboxEntry send(const QString &conversationId, const QString &text, QList<OutboxAttachment> files = {})
    {
        ChatSendOptions options;
        options.text = text;
        return vq::testing::waitFor(m_rig->controller->send(conversationId, files, options));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        QVERIFY(m_sim->reset());
        m_dir = std::make_unique<QTemporaryDir>();
        m_token = m_sim->issueSession(m_sim->number());
        const QJsonObject state = m_sim->control("GET", "/_sim/chat/state").json().toObject();
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                m_direct = c.toObject().value("id").toString();
            else
                m_group = c.toObject().value("id").toString();
        }
        QVERIFY(!m_direct.isEmpty() && !m_group.isEmpty());
    }
    void cleanup()
    {
        m_rig.reset();
        // Answers still on their way end the frames that wait for them.
        QVERIFY(QTest::qWaitFor([this] { return m_requests->finished >= m_requests->sent; }, 15000));
        m_dir.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    // The list, a live message from a colleague, and the stream's position in the store.
    void followsTheSimulator()
    {
        start();
        QVERIFY(waitLive());
        QCOMPARE(m_rig->state().conversations.size(), 2);
        const qint64 unread = m_rig->state().byId(m_direct)->unread;
        act("202", "POST", "/chat/conversations/" + m_direct + "/messages",
            {{"clientMessageId", "c0000000-0000-4000-8000-000000000001"}, {"text", "Na żywo"}});
        QVERIFY(QTest::qWaitFor([this] { return !m_rig->listener.heard.isEmpty(); }, 10000));
        QCOMPARE(m_rig->listener.heard.first().first.text, std::optional<QString>("Na żywo"));
        QCOMPARE(m_rig->state().byId(m_direct)->unread, unread + 1);
        QCOMPARE(m_rig->state().conversations.first().id, m_direct);
        const auto stored = vq::testing::waitFor(m_rig->store->messages(m_direct, 10));
        QCOMPARE(stored.first().text, std::optional<QString>("Na żywo"));
    }

    // A foreign certificate on the sync request: the link becomes unavailable with certificateChanged.
    void foreignCertificateDropsTheLink()
    {
        start();
        QVERIFY(waitLive());
        // The next pass (after a return to the foreground) meets another authority's certificate.
        QVERIFY(m_sim->useOtherAuthority(true));
        m_rig->foreground.set(false);
        m_rig->foreground.set(true);
        QVERIFY(QTest::qWaitFor([this] { return isLinkUnavailable(m_rig->link.value()); }, 15000));
        QCOMPARE(m_rig->link.value(), CollaborationLink(LinkUnavailable{PbxLinkFailure::certificateChanged}));
        QCOMPARE(m_rig->state(), ChatState{});
        QVERIFY(m_sim->useOtherAuthority(false));
    }

    // 503 and 429 three times: attempts 1 and 2 with retries after 5 s, then failed with the server's code.
    void retriedThenFailed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("503") << 503 << "SERVICE_UNAVAILABLE";
        QTest::newRow("429") << 429 << "RATE_LIMITED";
    }
    void retriedThenFailed()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        start();
        QVERIFY(waitLive());
        QVERIFY(m_sim->failWithCode("POST", messagesPath(m_direct), status, code, "Busy.", 3));
        send(m_direct, "retry me");
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY(QTest::qWaitFor([&] { return pending("retry me")->attempts == attempt; }, 10000));
            if (attempt < 3) {
                QVERIFY(!pending("retry me")->failed);
                QVERIFY(!pending("retry me")->failureCode);
                QCOMPARE(m_rig->clock->nextDue(), 5000ms);
                m_rig->clock->advance(5000ms);
            }
        }
        QVERIFY(pending("retry me")->failed);
        QCOMPARE(pending("retry me")->failureCode, std::optional<QString>(code));
        QCOMPARE(posts(m_direct), 3);
        // Stored as shown.
        const QList<OutboxEntry> stored = vq::testing::waitFor(m_rig->store->outbox());
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first().failed);
        // retry clears the code and the attempts and posts at once.
        vq::testing::waitFor(m_rig->controller->retry(stored.first().clientMessageId));
        QVERIFY(QTest::qWaitFor([this] { return m_rig->state().outbox.isEmpty(); }, 10000));
        QCOMPARE(texts(m_direct).last(), QStringLiteral("retry me"));
    }

    // A conversation refused with 503 or 429 waits its back-off (the retry delay, or the answer's
    // Retry-After when that is longer, up to five minutes), whatever asks for a drain meanwhile: a
    // second message to it and a message to the other conversation, which is posted at once.
    void aRefusedConversationWaitsItsBackOff_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("retryAfter");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("503, Retry-After 1 s") << 503 << "1" << 5000;
        QTest::newRow("503, none") << 503 << "" << 5000;
        QTest::newRow("429, Retry-After 30 s") << 429 << "30" << 30000;
        QTest::newRow("429, Retry-After a day") << 429 << "86400" << 300000;
    }
    void aRefusedConversationWaitsItsBackOff()
    {
        QFETCH(int, status);
        QFETCH(QString, retryAfter);
        QFETCH(int, waitMs);
        start();
        QVERIFY(waitLive());
        QJsonObject refusal{{"method", "POST"},   {"path", messagesPath(m_direct)},
                            {"status", status},   {"code", "BUSY"},
                            {"message", "Busy."}, {"times", 1}};
        if (!retryAfter.isEmpty())
            refusal.insert("headers", QJsonObject{{"Retry-After", retryAfter}});
        QVERIFY(m_sim->fail(refusal));
        send(m_direct, "first");
        QVERIFY(QTest::qWaitFor([this] { return pending("first") && pending("first")->attempts == 1; }, 10000));
        // Each send asks for a drain; the other conversation's message shows that the pass ran.
        int elsewhere = 0;
        const auto postedElsewhere = [&] {
            const QString text = QStringLiteral("elsewhere %1").arg(++elsewhere);
            send(m_group, text);
            return QTest::qWaitFor([&] { return texts(m_group).last() == text; }, 10000);
        };
        send(m_direct, "second");
        QVERIFY(postedElsewhere());
        QCOMPARE(posts(m_direct), 1);
        m_rig->clock->advance(std::chrono::milliseconds(waitMs - 1));
        QVERIFY(postedElsewhere());
        QCOMPARE(posts(m_direct), 1);
        QVERIFY(!pending("first")->failed);
        m_rig->clock->advance(1ms);
        QVERIFY(QTest::qWaitFor(
            [this] {
                const QStringList now = texts(m_direct);
                return now.size() >= 2 && now.mid(now.size() - 2) == QStringList{"first", "second"};
            },
            10000));
        QCOMPARE(posts(m_direct), 3);
    }

    // A 400 fails its entry at once; the next message of that conversation is still posted.
    void refusedFailsAtOnce()
    {
        start();
        QVERIFY(waitLive());
        QVERIFY(m_sim->failWithCode("POST", messagesPath(m_group), 400, "CHAT_MESSAGE_TOO_LONG", "Too long.", 1));
        send(m_group, "too long");
        send(m_group, "short");
        QVERIFY(QTest::qWaitFor([this] { return texts(m_group).last() == "short"; }, 10000));
        QVERIFY(QTest::qWaitFor([this] { return m_rig->state().outbox.size() == 1; }, 10000));
        QVERIFY(pending("too long")->failed);
        QCOMPARE(pending("too long")->failureCode, std::optional<QString>("CHAT_MESSAGE_TOO_LONG"));
        QCOMPARE(pending("too long")->attempts, 0);
        // discard removes it from the outbox and the store.
        vq::testing::waitFor(m_rig->controller->discard(pending("too long")->clientMessageId));
        QVERIFY(m_rig->state().outbox.isEmpty());
        QVERIFY(QTest::qWaitFor([this] { return vq::testing::waitFor(m_rig->store->outbox()).isEmpty(); }, 5000));
    }

    // No answer (the connection closes; or the message is stored and the answer lost) fails nothing and
    // posts again within 5 s; the simulator keeps the message once.
    void noAnswerPostsAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("posted");
        QTest::newRow("dropped") << "drop" << 2;
        // The stream confirms the stored message before the retry.
        QTest::newRow("stored, answer dropped") << "dropAnswer" << 1;
    }
    void noAnswerPostsAgain()
    {
        QFETCH(QString, fault);
        QFETCH(int, posted);
        start();
        QVERIFY(waitLive());
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", messagesPath(m_direct)}, {fault, true}, {"times", 1}}));
        const int before = int(texts(m_direct).size());
        send(m_direct, "eventually");
        QVERIFY(QTest::qWaitFor([this] { return m_rig->clock->nextDue() == 5000ms; }, 10000));
        QCOMPARE(posts(m_direct), 1);
        // Nothing failed; the stream may already have confirmed the stored message.
        const std::optional<OutboxEntry> waiting = pending("eventually");
        QVERIFY(!waiting || (!waiting->failed && waiting->attempts == 0));
        m_rig->clock->advance(5000ms);
        QVERIFY(QTest::qWaitFor([this] { return m_rig->state().outbox.isEmpty(); }, 10000));
        QCOMPARE(posts(m_direct), posted);
        const QStringList after = texts(m_direct);
        QCOMPARE(after.size(), before + 1);
        QCOMPARE(after.last(), QStringLiteral("eventually"));
    }

    // An upload still running holds its own conversation only; once done, its message goes with the node.
    void uploadHoldsItsConversation()
    {
        Transfer upload;
        upload.id = QStringLiteral("t-1");
        upload.status = TransferJobStatus::running;
        start();
        m_rig->transfers.set({upload});
        QVERIFY(waitLive());
        OutboxAttachment file;
        file.transferId = upload.id;
        file.name = QStringLiteral("report.pdf");
        file.sizeBytes = 1024;
        file.mime = QStringLiteral("application/pdf");
        send(m_direct, "with file", {file});
        send(m_direct, "after the file");
        send(m_group, "elsewhere");
        QVERIFY(QTest::qWaitFor([this] { return m_rig->state().outbox.size() == 2; }, 10000));
        QCOMPARE(texts(m_group).last(), QStringLiteral("elsewhere"));
        QCOMPARE(posts(m_direct), 0);
        upload.status = TransferJobStatus::done;
        upload.nodeId = QStringLiteral("node-7");
        m_rig->transfers.set({upload});
        QVERIFY(QTest::qWaitFor([this] { return m_rig->state().outbox.isEmpty(); }, 10000));
        const QJsonArray sent = m_sim->requests(messagesPath(m_direct), "POST");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).toObject().value("json").toObject().value("attachmentNodeIds").toArray(),
                 QJsonArray{"node-7"});
        QCOMPARE(texts(m_direct).mid(texts(m_direct).size() - 2), (QStringList{"with file", "after the file"}));
        QCOMPARE(m_rig->transfers.dismissed, QStringList{"t-1"});
    }

    // A child process killed with SIGKILL after send() returned and before the post, with a post in
    // flight, and after the simulator stored a message whose answer it dropped; restarted with the same
    // database and session it drains. Every message is on the simulator once, in send order.
    void killedProcessLosesNothing()
    {
        const QStringList directBefore = texts(m_direct);
        const QStringList groupBefore = texts(m_group);
        QProcess child;
        QByteArray heard;
        const auto run = [&](const QJsonArray &sends, bool linkReady, bool drain) {
            const QJsonObject config{{"db", databasePath()}, {"apiUrl", m_sim->apiUrl()}, {"caFile", m_sim->caPath()},
                                     {"token", m_token},     {"linkReady", linkReady},    {"send", sends},
                                     {"drain", drain}};
            heard.clear();
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(VQ_CHAT_CHILD),
                        {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
            return child.waitForStarted(10000);
        };
        const auto said = [&](const QByteArray &line) {
            return QTest::qWaitFor(
                [&] {
                    heard += child.readAllStandardOutput();
                    return heard.contains(line + '\n');
                },
                20000);
        };
        const auto kill = [&] {
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        };

        // 1. Stored, nothing posted yet.
        QVERIFY(run(QJsonArray{QJsonArray{m_direct, "a1"}, QJsonArray{m_group, "g1"}, QJsonArray{m_direct, "a2"}},
                    false, false));
        QVERIFY(said("stored a2"));
        kill();
        QCOMPARE(posts(m_direct) + posts(m_group), 0);

        // 2. The first post is in flight (the simulator answers it 3 s late, and stores it then).
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", messagesPath(m_direct)}, {"delayMs", 3000}, {"times", 1}}));
        QVERIFY(run(QJsonArray{QJsonArray{m_direct, "a3"}, QJsonArray{m_group, "g2"}}, true, false));
        QVERIFY(said("stored g2"));
        QVERIFY(QTest::qWaitFor([&] { return posts(m_direct) == 1; }, 20000));
        kill();

        // 3. The simulator stores g1 and drops its answer.
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", messagesPath(m_group)}, {"dropAnswer", true}, {"times", 1}}));
        // A list of one pair: QJsonArray{QJsonArray{...}} alone would be read by some compilers as a copy
        // of the inner list.
        QVERIFY(run(QJsonArray{QJsonValue(QJsonArray{m_group, "g3"})}, true, false));
        QVERIFY(said("stored g3"));
        QVERIFY(QTest::qWaitFor([&] { return texts(m_group).contains("g1"); }, 20000));
        kill();

        // 4. Restarted: everything drains.
        QVERIFY(run(QJsonArray{}, true, true));
        QVERIFY(said("drained"));
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        const QStringList direct = directBefore + QStringList{"a1", "a2", "a3"};
        const QStringList group = groupBefore + QStringList{"g1", "g2", "g3"};
        QCOMPARE(texts(m_direct), direct);
        QCOMPARE(texts(m_group), group);
        const QString path = databasePath();
        SqliteCollabStore store(windowsDatabaseFactory(), [path] { return path; });
        QCOMPARE(vq::testing::waitFor(store.outbox()).size(), 0);
    }

    // openDirect posts {"kind":"direct","memberActorIds":[id]} and puts the answer in the list; a refusal
    // reaches the caller and changes nothing.
    void openDirect()
    {
        start();
        QVERIFY(waitLive());
        const QJsonObject person =
            m_sim->control("POST", "/_sim/chat/people", {{"displayName", "Nowa Osoba"}}).json().toObject();
        const Conversation opened = vq::testing::waitFor(m_rig->controller->openDirect(person.value("id").toString()));
        const QJsonObject sent = m_sim->requests("/api/v1/mobile/chat/conversations", "POST").last().toObject();
        QCOMPARE(sent.value("json").toObject(),
                 (QJsonObject{{"kind", "direct"}, {"memberActorIds", QJsonArray{person.value("id").toString()}}}));
        QCOMPARE(m_rig->state().conversations.first().id, opened.id);
        QCOMPARE(m_rig->state().conversations.size(), 3);
        QVERIFY(
            m_sim->failWithCode("POST", "/api/v1/mobile/chat/conversations", 403, "COLLABORATION_FORBIDDEN", "No."));
        const QList<Conversation> before = m_rig->state().conversations;
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 vq::testing::waitFor(m_rig->controller->openDirect(person.value("id").toString())));
        QCOMPARE(m_rig->state().conversations, before);
    }

    // Reactions, a stale rename, reads and leaving, as the PBX answers them.
    void conversationOperations()
    {
        start();
        QVERIFY(waitLive());
        // The user's message in the group, with Anna's "agree" on it.
        const QJsonObject mine = act(m_sim->number(), "POST", "/chat/conversations/" + m_group + "/messages",
                                     {{"clientMessageId", "c0000000-0000-4000-8000-000000000009"}, {"text", "Mine"}});
        act("202", "PUT",
            "/chat/conversations/" + m_group + "/messages/" + mine.value("id").toString() + "/reactions/agree");
        Message message = Message::fromJson(mine);
        Reaction agree;
        agree.kind = ReactionKind::agree;
        agree.count = 1;
        message.reactions = {agree};
        const QString reactions = messagesPath(m_group) + "/" + message.id + "/reactions/agree";
        vq::testing::waitFor(m_rig->controller->toggleReaction(message, ReactionKind::agree));
        QCOMPARE(m_sim->requests(reactions, "PUT").size(), 1);
        message.reactions.first().mine = true;
        vq::testing::waitFor(m_rig->controller->toggleReaction(message, ReactionKind::agree));
        QCOMPARE(m_sim->requests(reactions, "DELETE").size(), 1);

        const Conversation group = *m_rig->state().byId(m_group);
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 vq::testing::waitFor(m_rig->controller->rename(m_group, "Nowa", group.version - 1)));
        QCOMPARE(m_rig->state().byId(m_group)->title, group.title);
        vq::testing::waitFor(m_rig->controller->rename(m_group, "Nowa", group.version));
        QCOMPARE(m_rig->state().byId(m_group)->title, std::optional<QString>("Nowa"));

        // markRead below the read position while 2 are unread: 0 at once, and the request still goes.
        const qint64 unreadBefore = m_rig->state().byId(m_direct)->unread;
        act("202", "POST", "/chat/conversations/" + m_direct + "/messages",
            {{"clientMessageId", "c0000000-0000-4000-8000-00000000000a"}, {"text", "1"}});
        act("202", "POST", "/chat/conversations/" + m_direct + "/messages",
            {{"clientMessageId", "c0000000-0000-4000-8000-00000000000b"}, {"text", "2"}});
        QVERIFY(QTest::qWaitFor([&] { return m_rig->state().byId(m_direct)->unread == unreadBefore + 2; }, 10000));
        const qint64 readTo = m_rig->state().byId(m_direct)->lastReadSeq;
        vq::testing::waitFor(m_rig->controller->markRead(m_direct, readTo - 1));
        QCOMPARE(m_rig->state().byId(m_direct)->unread, 0);
        const QJsonObject read =
            m_sim->requests(QStringLiteral("/api/v1/mobile/chat/conversations/%1/read").arg(m_direct), "POST")
                .last()
                .toObject();
        QCOMPARE(read.value("json").toObject().value("uptoSeq").toInteger(), readTo - 1);

        // leave: the conversation, its pending entries and its messages go, then ConversationGone.
        QVERIFY(m_sim->failWithCode("POST", messagesPath(m_group), 503, "SERVICE_UNAVAILABLE", "Busy.", 2));
        send(m_group, "never sent 1");
        send(m_group, "never sent 2");
        QVERIFY(QTest::qWaitFor([this] { return pending("never sent 1")->attempts == 1; }, 10000));
        m_rig->deltas.clear();
        vq::testing::waitFor(m_rig->controller->leave(m_group));
        QVERIFY(!m_rig->state().byId(m_group));
        QVERIFY(m_rig->state().outbox.isEmpty());
        QVERIFY(std::holds_alternative<ConversationGone>(m_rig->deltas.last()));
        QVERIFY(QTest::qWaitFor([this] { return vq::testing::waitFor(m_rig->store->outbox()).isEmpty(); }, 5000));
        QCOMPARE(vq::testing::waitFor(m_rig->store->messages(m_group, 10)).size(), 0);
    }

    // A forward to three conversations with a comment applies six messages in the server's order.
    void forwardAppliesEveryCopy()
    {
        start();
        QVERIFY(waitLive());
        const Conversation third = vq::testing::waitFor(m_rig->controller->createGroup("Trzecia", {}));
        act("202", "POST", "/chat/conversations/" + m_direct + "/messages",
            {{"clientMessageId", "c0000000-0000-4000-8000-00000000000c"}, {"text", "Do przekazania"}});
        QList<Message> inDirect;
        QVERIFY(QTest::qWaitFor(
            [&] {
                inDirect = vq::testing::waitFor(m_rig->store->messages(m_direct, 1));
                return !inDirect.isEmpty();
            },
            10000));
        // Without the stream, every change heard is one the forward applied.
        m_rig->foreground.set(false);
        m_rig->deltas.clear();
        const QList<ForwardResult> results =
            vq::testing::waitFor(m_rig->controller->forward(inDirect.first(), "f0000000-0000-4000-8000-000000000001",
                                                            QStringLiteral("Zobacz"), {m_direct, m_group, third.id}));
        QCOMPARE(results.size(), 3);
        QStringList applied;
        for (const ChatDelta &delta : std::as_const(m_rig->deltas)) {
            if (const auto *changed = std::get_if<MessageChanged>(&delta))
                applied << changed->conversationId + u'|' + changed->message.text.value_or(QString());
        }
        QStringList expected;
        for (const ForwardResult &r : results) {
            expected << r.conversationId + u'|' + r.message->text.value_or(QString());
            expected << r.conversationId + u'|' + r.comment->text.value_or(QString());
        }
        QCOMPARE(applied, expected);
        QCOMPARE(m_rig->state().byId(third.id)->lastMessage->preview, QStringLiteral("Zobacz"));
    }
};

QTEST_MAIN(ChatLiveTest)
#include "test_chat_live.moc"
