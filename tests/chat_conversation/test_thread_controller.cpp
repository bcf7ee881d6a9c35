// The thread controller against the simulated PBX over pinned TLS with a real SQLite file: a thread
// opened by one of its replies shows the real root, from the store and from the PBX; a reply only the
// store holds and the PBX's page no longer lists goes; older replies come page by page; replies and an
// edited root arrive live; a thread the PBX refuses turns gone even when the store showed it; without a
// connection and with nothing stored it stays loading.

#include "features/chat/conversation/thread_controller.h"
#include "features/chat/testing/chat_rig.h"
#include "pbx_sim_fixture.h"

#include "core/http_transport.h"
#include "core/open_replies.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;

class ThreadControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChatRig> m_rig;
    QString m_token;
    QString m_group;
    QString m_root;
    QString m_reply;

    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration());
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return ApiClient(options);
    }
    bool startLive()
    {
        m_rig = std::make_unique<ChatRig>();
        const ApiClient c = client();
        m_rig->start(c, std::make_shared<HttpChatEventSource>(c, m_rig->clock), m_dir->filePath("collab.sqlite"));
        return QTest::qWaitFor([this] { return m_rig->state().link == ChatLink::live; }, 15000);
    }
    std::unique_ptr<ThreadController> open(const QString &rootId)
    {
        ThreadController::Dependencies deps;
        deps.conversationId = m_group;
        deps.rootId = rootId;
        deps.api = &m_rig->api;
        deps.store = m_rig->store;
        deps.bus = &m_rig->bus;
        return std::make_unique<ThreadController>(std::move(deps));
    }
    // As another member of the group (Adam, 202).
    QJsonObject act(const QString &method, const QString &path, const QJsonObject &body = {}, const QString &query = {})
    {
        return m_sim
            ->control("POST", "/_sim/chat/act",
                      {{"number", "202"}, {"method", method}, {"path", path}, {"body", body}, {"query", query}})
            .json()
            .toObject();
    }
    QJsonObject reply(const QString &text)
    {
        return act("POST", "/chat/conversations/" + m_group + "/messages",
                   {{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                    {"text", text},
                    {"threadRootId", m_root}});
    }
    // The conversation's messages read into the store as the conversation view would.
    void storeConversation()
    {
        const MessagePage page = vq::testing::waitFor(m_rig->api.value()->messages(m_group, 50));
        const ThreadPage thread = vq::testing::waitFor(m_rig->api.value()->thread(m_group, m_root));
        QList<Message> all = page.items;
        all << thread.items;
        vq::testing::waitFor(m_rig->store->saveMessages(all));
    }
    static QStringList texts(const QList<Message> &messages)
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.text.value_or(QString());
        return out;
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
            if (c.toObject().value("kind").toString() == "group")
                m_group = c.toObject().value("id").toString();
        }
        QVERIFY(!m_group.isEmpty());
        // The seeded thread: Ewa's "<@all> spotkanie o 10:00" with Adam's "Będę.".
        const QJsonArray items =
            act("GET", "/chat/conversations/" + m_group + "/messages", {}, "limit=50").value("items").toArray();
        for (const QJsonValue &m : items) {
            if (m.toObject().value("thread").isObject())
                m_root = m.toObject().value("id").toString();
        }
        QVERIFY(!m_root.isEmpty());
        const QJsonObject thread = act("GET", "/chat/conversations/" + m_group + "/messages/" + m_root + "/thread");
        m_reply = thread.value("items").toArray().first().toObject().value("id").toString();
        QVERIFY(!m_reply.isEmpty());
    }
    void cleanup()
    {
        m_rig.reset();
        m_dir.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    // Opened by the reply's id: the root is the message the reply belongs to, from the store at once
    // and from the PBX afterwards.
    void openedByAReply_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("from the store") << true;
        QTest::newRow("from the PBX") << false;
    }
    void openedByAReply()
    {
        QFETCH(bool, stored);
        QVERIFY(startLive());
        if (stored)
            storeConversation();
        // The store answers before the PBX: without a link only the store is read.
        Observable<std::shared_ptr<ChatApi>> offline;
        ThreadController::Dependencies deps;
        deps.conversationId = m_group;
        deps.rootId = m_reply;
        deps.api = &offline;
        deps.store = m_rig->store;
        deps.bus = &m_rig->bus;
        auto cachedOnly = std::make_unique<ThreadController>(std::move(deps));
        if (stored) {
            QTRY_VERIFY(cachedOnly->state().root.has_value());
            QCOMPARE(cachedOnly->state().root->id, m_root);
            QCOMPARE(texts(cachedOnly->state().replies), QStringList{QStringLiteral("Będę.")});
            QVERIFY(!cachedOnly->state().loading);
        } else {
            // The controller begins on the next turn with a read of the store, which runs its work in
            // the order given: once a read given after it has been answered, the controller's has been
            // too, and the controller has gone on (without a link, to nothing more).
            QCoreApplication::processEvents();
            vq::testing::waitFor(m_rig->store->messages(m_group, 1));
            QCoreApplication::processEvents();
            QVERIFY(!cachedOnly->state().root.has_value());
            // Without a connection and with nothing stored it stays loading.
            QVERIFY(cachedOnly->state().loading);
            QVERIFY(!cachedOnly->state().failed);
        }

        auto thread = open(m_reply);
        QTRY_VERIFY(thread->state().root.has_value() && !thread->state().loading);
        QTRY_COMPARE(thread->rootId(), m_root);
        QCOMPARE(thread->state().root->id, m_root);
        QCOMPARE(texts(thread->state().replies), QStringList{QStringLiteral("Będę.")});
    }

    // A reply only the store holds, older than the PBX's first listed reply, is gone once the PBX answers.
    void pageReplacesTheStore()
    {
        QVERIFY(startLive());
        storeConversation();
        Message ghost = vq::testing::waitFor(m_rig->api.value()->thread(m_group, m_root)).items.first();
        ghost.id = QStringLiteral("ghost");
        ghost.seq = 0;
        ghost.text = QStringLiteral("Only on this computer");
        vq::testing::waitFor(m_rig->store->saveMessages({ghost}));
        auto thread = open(m_root);
        // The stored reply shows first, but the PBX may answer before a check could see it: what
        // matters is that it is gone once the PBX has answered.
        QTRY_COMPARE(texts(thread->state().replies), QStringList{QStringLiteral("Będę.")});
    }

    // 60 replies: the newest 50 first, the other 10 when asked, and nothing more after that.
    void pagesBackwards()
    {
        for (int i = 1; i <= 59; ++i)
            reply(QStringLiteral("Reply %1").arg(i));
        QVERIFY(startLive());
        auto thread = open(m_root);
        QTRY_COMPARE(thread->state().replies.size(), 50);
        QVERIFY(thread->state().hasMore);
        QCOMPARE(thread->state().replies.last().text, QStringLiteral("Reply 59"));
        vq::testing::waitFor(thread->loadOlder());
        QCOMPARE(thread->state().replies.size(), 60);
        QCOMPARE(thread->state().replies.first().text, QStringLiteral("Będę."));
        QVERIFY(!thread->state().hasMore);
        QVERIFY(!thread->state().loadingOlder);
        for (qsizetype i = 1; i < thread->state().replies.size(); ++i)
            QVERIFY(thread->state().replies[i - 1].seq < thread->state().replies[i].seq);
    }

    // A new reply arrives at the end; an edit of the root replaces the root.
    void liveChanges()
    {
        QVERIFY(startLive());
        auto thread = open(m_root);
        QTRY_VERIFY(!thread->state().loading && thread->state().replies.size() == 1);
        reply(QStringLiteral("Też będę"));
        QTRY_COMPARE(texts(thread->state().replies),
                     (QStringList{QStringLiteral("Będę."), QStringLiteral("Też będę")}));
        const QJsonObject root =
            act("GET", "/chat/conversations/" + m_group + "/messages/" + m_root + "/thread").value("root").toObject();
        m_sim->control("POST", "/_sim/chat/act",
                       {{"number", "203"},
                        {"method", "PATCH"},
                        {"path", "/chat/conversations/" + m_group + "/messages/" + m_root},
                        {"body",
                         QJsonObject{{"text", "<@all> spotkanie o 11:00"},
                                     {"expectedVersion", root.value("version").toInteger()}}}});
        QTRY_COMPARE(thread->state().root->text, QStringLiteral("<@all> spotkanie o 11:00"));
    }

    // The PBX refuses the thread: gone, also when the store showed it first.
    void forbiddenTurnsGone()
    {
        QVERIFY(startLive());
        storeConversation();
        QVERIFY(m_sim->failWithCode("GET",
                                    "/api/v1/mobile/chat/conversations/" + m_group + "/messages/" + m_root + "/thread",
                                    403, "COLLABORATION_FORBIDDEN", "Not a member."));
        auto thread = open(m_root);
        QTRY_VERIFY(thread->state().gone);
        QVERIFY(!thread->state().loading);
        QVERIFY(thread->state().root.has_value());
    }

    // Any other failure leaves a thread shown from the store as it is, and one with nothing known failed.
    void otherFailures_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("shown from the store") << true;
        QTest::newRow("nothing known") << false;
    }
    void otherFailures()
    {
        QFETCH(bool, stored);
        QVERIFY(startLive());
        if (stored)
            storeConversation();
        QVERIFY(m_sim->failWithCode("GET",
                                    "/api/v1/mobile/chat/conversations/" + m_group + "/messages/" + m_root + "/thread",
                                    500, "INTERNAL", "Broken."));
        // Checked once the PBX's answer has come back: the read reached the simulator, and no more
        // requests await their answers than before the thread was opened.
        const int openBefore = openNetworkRequests();
        auto thread = open(m_root);
        QTRY_VERIFY(!thread->state().loading);
        QTRY_VERIFY(
            !m_sim->requests("/api/v1/mobile/chat/conversations/" + m_group + "/messages/" + m_root + "/thread", "GET")
                 .isEmpty());
        QTRY_VERIFY(openNetworkRequests() <= openBefore);
        QCoreApplication::processEvents();
        QCOMPARE(thread->state().failed, !stored);
        QVERIFY(!thread->state().gone);
        QCOMPARE(thread->state().root.has_value(), stored);
    }
};

QTEST_MAIN(ThreadControllerTest)
#include "test_thread_controller.moc"
