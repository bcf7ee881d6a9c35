// The queues screen's model in the signed-in application scope against the simulator over pinned
// HTTPS, with its one-second repaint on a fake clock: a caller who has waited 89 seconds on the PBX's
// clock is drawn normally and from 90 seconds on as waiting long, and today's breaks read as their
// count and rounded minutes.

#include "../contacts/end_scope.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "core/clock.h"
#include "core/http_transport.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/queues/queue_work.h"
#include "features/queues/queues_screen.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QJsonArray>
#include <QTest>

using namespace vq;
using std::chrono::milliseconds;

namespace {

// Uses the application's own bindings and replaces just the transport, the secure storage and the
// clock. The request counts are shared between the transport, which fills them, and the end of the
// scope, which is handed them in the destructor.
struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    std::unique_ptr<Scope> scope;
    std::unique_ptr<QueuesScreenModel> screen;

    // The overrides go in when the scope is built, so they must be complete by then. The
    // simulator's session is stored before the auth controller is read here, and the screen gets
    // its inputs only after sign-in. The waits run on real time, since the network does too.
    bool begin()
    {
        if (!sim.start())
            return false;
        Scope::Overrides overrides;
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        // The cast gives the override the interface's pointer type instead of the fake's own; the
        // clock below needs the same.
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        test::storeSimSession(*scope, sim);
        // The tests look for English texts such as "Breaks", so the language must not follow the
        // machine's.
        testing::waitFor(scope->read(localeControllerProvider).select(QStringLiteral("en")));
        auto &auth = scope->read(authControllerProvider);
        if (!QTest::qWaitFor([&] { return std::holds_alternative<AuthSignedIn>(auth.state()); }, 10000))
            return false;
        screen = std::make_unique<QueuesScreenModel>();
        screen->setInputs(QueuesScreenModel::inputsOf(*scope));
        return QTest::qWaitFor([&] { return screen->shows() == QLatin1String("queues"); }, 15000);
    }
    // The screen was given inputs taken from the scope, so it has to go first.
    ~World()
    {
        screen.reset();
        test::endScope(scope, *requests);
    }
    QueueWorkController &work() { return scope->read(queueWorkProvider); }
    bool control(const QJsonObject &body) { return sim.control("POST", "/_sim/queues", body).status == 200; }
    // Reads the queue work again and waits until the snapshot holds what the test set.
    bool reload(const std::function<bool(const QueueWork &)> &holds)
    {
        testing::waitFor(work().load());
        // The snapshot may be absent, so it is checked before the condition gets to see it.
        return QTest::qWaitFor([&] { return work().state().work && holds(*work().state().work); }, 15000);
    }
};

#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

// Converts to UTC first, so the text carries the zone and the simulator can't take it for local
// time.
QString iso(const QDateTime &moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

} // namespace

class TestQueuesScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitingLongFromNinetySeconds()
    {
        World world;
        BEGIN(world);
        // 60 seconds back leaves 29 seconds for the round trip to the simulator before the caller
        // would pass the 89 seconds checked first.
        const QDateTime entered = QDateTime::currentDateTimeUtc().addSecs(-60);
        QVERIFY(world.control({{"waiting",
                                QJsonArray{QJsonObject{{"queueId", "q-sales"},
                                                       {"callerNumber", QJsonValue()},
                                                       {"enteredAt", iso(entered)},
                                                       {"position", 1}}}}}));
        QVERIFY(world.reload([&](const QueueWork &w) { return w.waiting.size() == 1; }));
        // Move the PBX's clock to 89 seconds after the caller came: the screen's clock is the snapshot's
        // observation plus the time since it came, on the fake clock.
        const QueueWork &snapshot = *world.work().state().work;
        // Measured between two times in the snapshot, so the delay of the network doesn't count.
        // If it gives 60.4 s, the clock is moved on by 28.6 s to reach 89 s.
        const milliseconds waited =
            std::chrono::duration_cast<milliseconds>(snapshot.observedAt - snapshot.waiting.first().enteredAt);
        // Otherwise the step below would be zero or negative and the 89-second state would already
        // be missed.
        QVERIFY(waited < milliseconds(89000));
        // The polls that start on the way answer late, so the snapshot read above stays the one shown.
        QVERIFY(world.sim.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/queues"), 4000, 20));
        world.clock->advance(milliseconds(89000) - waited);
        // Read straight after the advance with no wait in between: the model has to be up to date
        // as soon as the fake clock has moved.
        QVariantMap caller = world.screen->waiting().first().toMap();
        QCOMPARE(caller.value("time").toString(), QStringLiteral("1:29"));
        QVERIFY(!caller.value("long").toBool());
        // The caller was set with a null number, which is shown as hidden and not as an empty
        // title.
        QCOMPARE(caller.value("title").toString(), QStringLiteral("Hidden number"));
        // One second more makes exactly 90, so this checks that the limit itself already counts as
        // long.
        world.clock->advance(milliseconds(1000));
        caller = world.screen->waiting().first().toMap();
        QCOMPARE(caller.value("time").toString(), QStringLiteral("1:30"));
        QVERIFY(caller.value("long").toBool());
    }

    // 185 seconds are 3.08 minutes and read as 3, next to the count of 2. The figures are set
    // before loadToday(), so its answer already holds them.
    void breaksInTodaysFigures()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.control({{"today",
                                QJsonObject{{"answeredCalls", 14},
                                            {"missedCalls", 2},
                                            {"totalTalkSeconds", 3725},
                                            {"averageTalkSeconds", 266},
                                            {"averageWaitSeconds", 21},
                                            {"pauseCount", 2},
                                            {"pauseSeconds", 185},
                                            {"sourceAvailable", true}}}}));
        world.screen->loadToday();
        // Looks the fact up by its label, not its place in the list. Until the figures have
        // arrived it gives an empty text, which lets the comparison below retry.
        const auto breaks = [&] {
            const QVariantMap today = world.screen->today();
            for (const QVariant &fact : today.value("facts").toList()) {
                if (fact.toMap().value("label").toString() == QLatin1String("Breaks"))
                    return fact.toMap().value("value").toString();
            }
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(breaks(), QStringLiteral("2, 3 min in total"), 15000);
        // The figures have been seen by now, so this needs no wait of its own.
        QCOMPARE(world.screen->today().value("shows").toString(), QStringLiteral("facts"));
    }
};

// QTEST_MAIN picks the application class by the Qt modules linked in, unlike the guiless main,
// which always takes the core one.
QTEST_MAIN(TestQueuesScreen)
#include "test_queues_screen.moc"
