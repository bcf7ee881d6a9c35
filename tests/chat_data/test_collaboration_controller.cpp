// The collaboration status controller against the simulated PBX over pinned TLS, with a real SQLite
// store and its timers on the fake clock.

#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/sqlite_collab_store.h"

#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;

// Each test builds one controller against a simulated PBX that the whole class shares, lets it ask
// for the status, and judges it by its published state, the rows it caches and the number of
// requests the simulator recorded. Requests cross a real network connection, while the
// controller's own timers stand still until a test advances the fake clock. init() gives every
// test a reset simulator, a store and a signed-in client, and cleanup() empties the store again.
// Tests change the PBX's answer through setStatus() or an injected failure, then provoke a request
// by a clock step, a refresh or a return to the foreground.
class CollaborationControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    // Real time for the ApiClient, since its requests cross a real connection; the controller gets
    // the fake clock.
    std::shared_ptr<SystemClock> m_networkClock = std::make_shared<SystemClock>();
    std::shared_ptr<FakeClock> m_clockShare = std::make_shared<FakeClock>();
    // Refers to the object that m_clockShare owns, so it has to be declared after it: members are
    // initialised in order of declaration.
    FakeClock &m_clock = *m_clockShare;
    QTemporaryDir m_dir;
    std::shared_ptr<DatabaseFactory> m_factory = windowsDatabaseFactory();
    std::shared_ptr<SqliteCollabStore> m_store;
    Observable<bool> m_foreground{true};
    std::optional<ApiClient> m_client;

    ApiClient client()
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration());
        const QString token = m_sim->issueSession(m_sim->number());
        // The coroutine reads the token through the lambda's own capture, so the function stored
        // in the options has to live until the task ends.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = m_networkClock;
        return ApiClient(options);
    }
    std::unique_ptr<CollaborationController> controller()
    {
        CollaborationController::Dependencies deps;
        // Reads m_client at the moment of the call, which lets a test sign out by resetting the
        // member and calling rebuild().
        deps.sessionClient = [this] { return m_client; };
        deps.store = m_store;
        deps.foreground = &m_foreground;
        deps.clock = m_clockShare;
        return std::make_unique<CollaborationController>(std::move(deps));
    }
    int statusRequests() { return int(m_sim->requests(QStringLiteral("/api/v1/mobile/collaboration")).size()); }
    void setStatus(const QJsonObject &fields)
    {
        QJsonObject body = fields;
        body.insert("number", m_sim->number());
        // A failed QCOMPARE returns from this helper alone; the calling test is marked as failed
        // but runs on.
        QCOMPARE(m_sim->control("POST", QStringLiteral("/_sim/chat/status"), body).status, 200);
    }
    std::optional<QString> cached(const QString &key) { return vq::testing::waitFor(m_store->read(key)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        QVERIFY(m_sim->reset());
        m_store =
            std::make_shared<SqliteCollabStore>(m_factory, [this] { return m_dir.filePath("collab-cache.sqlite"); });
        m_client = client();
        m_foreground.set(true);
        // Comes last, so that statusRequests() counts from zero whatever the setup asked of the
        // simulator.
        QVERIFY(m_sim->clearRequests());
    }
    void cleanup()
    {
        // All tests use the same database file, so a row left here would be the next test's cached
        // status.
        vq::testing::waitFor(m_store->wipe());
        m_store.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    void cachedStatusFirstThenTheAnswer()
    {
        CollaborationStatus old;
        old.chatEnabled = false;
        old.notice.version = 1;
        old.limits.chunkBytes = 1;
        vq::testing::waitFor(
            m_store->write(collaborationStatusKey, QString::fromUtf8(QJsonDocument(old.toJson()).toJson())));
        vq::testing::waitFor(m_store->write(collaborationNoticeVersionKey, QStringLiteral("1")));
        auto c = controller();
        QList<CollaborationState> seen;
        // Connected after construction, so the cached status has to be published later than the
        // constructor for both states to be seen. The state is copied inside the slot because the
        // second one replaces the first.
        connect(c.get(), &CollaborationController::stateChanged, this, [&] { seen << c->state(); });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[0].status, old);
        QCOMPARE(seen[0].acceptedNoticeVersion, 1);
        QVERIFY(seen[1].chatEnabled());
        QVERIFY(seen[1].status->actor);
        QCOMPARE(statusRequests(), 1);
        // The answer is cached for the next start.
        QTRY_VERIFY(cached(collaborationStatusKey)
                    && cached(collaborationStatusKey)->contains(u"\"chatEnabled\":true"));
    }

    void notFoundGivesNoneAndKeepsTheCache()
    {
        auto c = controller();
        QTRY_VERIFY(c->state().chatEnabled());
        // The row may be written after the state is published, so it is awaited before being taken
        // as the value to compare with.
        QTRY_VERIFY(cached(collaborationStatusKey));
        const auto before = cached(collaborationStatusKey);
        setStatus({{"notFound", true}});
        m_clock.advance(CollaborationController::pollInterval);
        QTRY_VERIFY(!c->state().status);
        QCOMPARE(cached(collaborationStatusKey), before);
    }

    void unreachableKeepsTheLastStatus()
    {
        auto c = controller();
        QTRY_VERIFY(c->state().chatEnabled());
        const CollaborationState known = c->state();
        QVERIFY(m_sim->failWithCode("GET", "/api/v1/mobile/collaboration", 503, "SERVER_BUSY", "Busy."));
        // Had the refresh got through, chat would now be off and the comparison below would fail.
        setStatus({{"chatEnabled", false}});
        vq::testing::waitFor(c->refresh());
        QCOMPARE(c->state(), known);
    }

    void signingOutForgetsAndStopsPolling()
    {
        auto c = controller();
        QTRY_VERIFY(c->state().chatEnabled());
        m_client.reset();
        c->rebuild();
        // Compared without waiting: rebuild() has to drop the state within the call.
        QCOMPARE(c->state(), CollaborationState());
        const int asked = statusRequests();
        m_clock.advance(std::chrono::minutes(5));
        c->networkChanged();
        QCOMPARE(statusRequests(), asked);
        QCOMPARE(m_clock.pending(), 0);
    }

    void backgroundAsksNothingAndTheReturnAsksOnce()
    {
        m_foreground.set(false);
        auto c = controller();
        for (int i = 0; i < 10; ++i)
            m_clock.advance(std::chrono::minutes(1));
        c->networkChanged();
        // Gives a request that was queued by mistake the chance to show up before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(statusRequests(), 0);
        m_foreground.set(true);
        QTRY_VERIFY(c->state().chatEnabled());
        QCOMPARE(statusRequests(), 1);
        // Then once at each tick of the timer started with the build.
        m_clock.advance(m_clock.nextDue());
        QTRY_COMPARE(statusRequests(), 2);
    }

    void acceptingTheNotice()
    {
        auto c = controller();
        // There is no status yet and so no version to accept; nothing may be stored.
        vq::testing::waitFor(c->acceptNotice());
        QCOMPARE(cached(collaborationNoticeVersionKey), std::nullopt);
        QTRY_VERIFY(c->state().status);
        setStatus({{"notice", QJsonObject{{"version", 3}}}});
        vq::testing::waitFor(c->refresh());
        vq::testing::waitFor(c->acceptNotice());
        QVERIFY(!c->state().noticeUnseen());
        QTRY_COMPARE(cached(collaborationNoticeVersionKey), QStringLiteral("3"));
        // Version 3 is the accepted one, so a notice of version 4 counts as unseen again.
        setStatus({{"notice", QJsonObject{{"version", 4}}}});
        vq::testing::waitFor(c->refresh());
        QVERIFY(c->state().noticeUnseen());
    }
};

QTEST_GUILESS_MAIN(CollaborationControllerTest)
#include "test_collaboration_controller.moc"
