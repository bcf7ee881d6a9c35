// The call history both layouts read, against the simulator over pinned HTTPS, in the application's scope
// signed in, with the 15-second poll on a fake clock: the provider lives while watched and loads right
// after it is made, n pages go out at once and are joined in page order, a failed "Show more" keeps
// what was shown, an unanswered PBX reads as offline, a poll answered after a newer "Show more" (or an
// old failure after a newer success) is dropped, and a controller that went writes nothing.

#include "../contacts/end_scope.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/history/call_history.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace vq;

namespace {

const QString callsPath = QStringLiteral("/api/v1/mobile/calls");

struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    std::unique_ptr<Scope> scope;

    bool begin(int generated)
    {
        if (!sim.isRunning() && !sim.start())
            return false;
        if (sim.control("POST", QStringLiteral("/_sim/calls"), {{"generate", generated}}).status != 200)
            return false;
        Scope::Overrides overrides;
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        test::storeSimSession(*scope, sim);
        testing::waitFor(scope->read(localeControllerProvider).select(QStringLiteral("en")));
        auto &auth = scope->read(authControllerProvider);
        if (!QTest::qWaitFor([&] { return std::holds_alternative<AuthSignedIn>(auth.state()); }, 10000))
            return false;
        auto &collaboration = scope->read(collaborationProvider);
        if (!QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 15000))
            return false;
        return settled() && scope->read(authenticatedClientProvider).client().has_value();
    }
    ~World() { test::endScope(scope, *requests); }

    // A controller whose first load has ended.
    std::unique_ptr<CallHistoryController> controller()
    {
        auto history = std::make_unique<CallHistoryController>(scope->read(authenticatedClientProvider), clock);
        if (!QTest::qWaitFor([&] { return history->state().calls || history->state().failed; }, 15000) || !settled())
            qWarning("The first load did not end");
        return history;
    }
    QJsonArray reads() { return sim.requests(callsPath, QStringLiteral("GET")); }
    // The page numbers of the reads from index on, in the order they reached the simulator.
    QList<int> pagesFrom(int index)
    {
        QList<int> out;
        const QJsonArray all = reads();
        for (int i = index; i < all.size(); ++i) {
            const QUrlQuery query(all[i][QStringLiteral("query")].toString());
            if (query.queryItemValue(QStringLiteral("pageSize")) != QLatin1String("25"))
                return {-1};
            out << query.queryItemValue(QStringLiteral("page")).toInt();
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every request of the scope has ended.
    bool settled()
    {
        return QTest::qWaitFor([&] { return requests->finished == requests->sent; }, 15000);
    }
    bool rule(QJsonObject rule)
    {
        rule.insert(QStringLiteral("method"), QStringLiteral("GET"));
        rule.insert(QStringLiteral("path"), callsPath);
        return sim.fail(rule);
    }
};

#define BEGIN(world, n) QVERIFY2(world.begin(n), qPrintable(world.sim.errorString()))

QStringList idsOf(const QList<HistoryCall> &calls)
{
    QStringList out;
    for (const HistoryCall &call : calls)
        out << call.id;
    return out;
}

} // namespace

class DesktopHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void providerLivesWhileWatched()
    {
        World world;
        BEGIN(world, 30);
        const int before = world.reads().size();
        const int timers = world.clock->pending();
        auto watch = std::make_unique<Watch<CallHistoryController>>(world.scope->watch(callHistoryProvider));
        // Nothing read inside the making; the first load starts on the next turn.
        QCOMPARE(world.reads().size(), before);
        QVERIFY(!(*watch)->state().calls);
        QCOMPARE((*watch)->state().missed(), 0);
        QCOMPARE((*watch)->state().pages, 1);
        QTRY_VERIFY((*watch)->state().calls.has_value());
        QCOMPARE((*watch)->state().calls->size(), 25);
        QCOMPARE((*watch)->state().total, 30);
        QVERIFY((*watch)->state().missed() > 0);
        QCOMPARE(world.pagesFrom(before), QList<int>{1});
        // The poll, on the injected clock.
        world.clock->advance(CallHistoryController::pollInterval);
        QVERIFY(world.settled());
        QCOMPARE(world.pagesFrom(before), (QList<int>{1, 1}));
        watch.reset();
        QTRY_VERIFY(!world.scope->exists(callHistoryProvider));
        QCOMPARE(world.clock->pending(), timers);
        world.clock->advance(CallHistoryController::pollInterval);
        QVERIFY(world.settled());
        QCOMPARE(world.reads().size(), before + 2);
    }

    void pagesGoOutAtOnceAndJoinInOrder()
    {
        World world;
        BEGIN(world, 80);
        // Page 2 says other things about the whole list; only page 1's total and flag count.
        const QJsonObject call{{"id", "other-1"},
                               {"direction", "inbound"},
                               {"disposition", "answered"},
                               {"counterparty", "203"},
                               {"startedAt", "2026-01-05T08:00:00.000000Z"},
                               {"billableSeconds", 5}};
        QVERIFY(
            world.rule({{"query", QJsonObject{{"page", "2"}}},
                        {"status", 200},
                        {"json", QJsonObject{{"items", QJsonArray{call}}, {"total", 999}, {"sourceAvailable", false}}},
                        // Page 2 is the slowest, yet its calls come second.
                        {"delayMs", 400}}));
        auto history = world.controller();
        const int before = world.reads().size();
        history->reload(3);
        QVERIFY(world.settled());
        QTRY_COMPARE(history->state().pages, 3);
        QCOMPARE(world.pagesFrom(before), (QList<int>{1, 2, 3}));
        const QList<HistoryCall> calls = *history->state().calls;
        QCOMPARE(calls.size(), 51);
        QCOMPARE(calls[24].id, QStringLiteral("call-25"));
        QCOMPARE(calls[25].id, QStringLiteral("other-1"));
        QCOMPARE(calls[26].id, QStringLiteral("call-51"));
        QCOMPARE(history->state().total, 80);
        QVERIFY(history->state().available);
        QVERIFY(!history->state().failed);
    }

    void failedShowMoreKeepsWhatWasShown()
    {
        World world;
        BEGIN(world, 80);
        auto history = world.controller();
        testing::waitFor(history->load(2));
        QCOMPARE(history->state().pages, 2);
        const QStringList shown = idsOf(*history->state().calls);
        QCOMPARE(shown.size(), 50);
        QVERIFY(world.rule({{"query", QJsonObject{{"page", "3"}}}, {"status", 500}, {"code", "INTERNAL"}}));
        testing::waitFor(history->load(history->state().pages + 1));
        QCOMPARE(history->state().pages, 2);
        QCOMPARE(idsOf(*history->state().calls), shown);
        QVERIFY(history->state().failed);
        QVERIFY(!history->state().offline);
        // The next poll reads the two pages shown.
        QVERIFY(world.settled());
        const int before = world.reads().size();
        // Dropped every time: the network stack sends a request again when the connection closes.
        QVERIFY(world.rule({{"query", QJsonObject{{"page", "1"}}}, {"drop", true}, {"times", 0}}));
        world.clock->advance(CallHistoryController::pollInterval);
        QVERIFY(world.settled());
        QTRY_VERIFY(history->state().offline);
        QVERIFY(history->state().failed);
        QCOMPARE(world.pagesFrom(before).last(), 2);
        QVERIFY(!world.pagesFrom(before).contains(3));
        QVERIFY(world.sim.clearFailures());
        QCOMPARE(idsOf(*history->state().calls), shown);
        // A successful poll clears both.
        world.clock->advance(CallHistoryController::pollInterval);
        QVERIFY(world.settled());
        QTRY_VERIFY(!history->state().failed);
        QVERIFY(!history->state().offline);
    }

    void firstLoadOffline()
    {
        World world;
        BEGIN(world, 10);
        QVERIFY(world.rule({{"drop", true}, {"times", 0}}));
        auto history = world.controller();
        QTRY_VERIFY(history->state().failed);
        QVERIFY(history->state().offline);
        QVERIFY(!history->state().calls);
        QCOMPARE(history->state().missed(), 0);
    }

    void olderAnswersAreDropped_data()
    {
        QTest::addColumn<QJsonObject>("slowPoll");
        QTest::newRow("poll answered after show more")
            << QJsonObject{{"query", QJsonObject{{"page", "1"}}}, {"delayMs", 1500}};
        QTest::newRow("poll failing after show more")
            << QJsonObject{{"query", QJsonObject{{"page", "1"}}}, {"delayMs", 1500}, {"status", 500}};
    }
    void olderAnswersAreDropped()
    {
        QFETCH(QJsonObject, slowPoll);
        World world;
        BEGIN(world, 80);
        auto history = world.controller();
        QVERIFY(world.rule(slowPoll));
        const int before = world.reads().size();
        world.clock->advance(CallHistoryController::pollInterval);
        QTRY_COMPARE(world.reads().size(), before + 1);
        // "Show more" while the poll waits: it ends first, the poll after it.
        history->reload(2);
        QTRY_COMPARE(history->state().pages, 2);
        QVERIFY(world.settled());
        QCOMPARE(world.reads().size(), before + 3);
        QCoreApplication::processEvents();
        QCOMPARE(history->state().pages, 2);
        QCOMPARE(history->state().calls->size(), 50);
        QVERIFY(!history->state().failed);
    }

    void goneControllerWritesNothing()
    {
        World world;
        BEGIN(world, 30);
        QVERIFY(world.rule({{"delayMs", 800}}));
        {
            Watch<CallHistoryController> watch = world.scope->watch(callHistoryProvider);
            QTRY_COMPARE(world.reads().size() > 0 && world.requests->sent > world.requests->finished, true);
        }
        QTRY_VERIFY(!world.scope->exists(callHistoryProvider));
        // The answer arrives for a controller that is gone (the sanitizer would see a write).
        QVERIFY(world.settled());
        QCoreApplication::processEvents();
        auto next = world.scope->watch(callHistoryProvider);
        QVERIFY(!next->state().calls);
        QCOMPARE(next->state().pages, 1);
        QTRY_VERIFY(next->state().calls.has_value());
    }
};

QTEST_MAIN(DesktopHistoryTest)
#include "test_call_history.moc"
