// Call queues without QML: reading the snapshot and today's figures, the command and break bodies in
// their order, the texts, and the work controller against the simulator over pinned HTTPS with its
// 5-second polling on a fake clock (one timer for many views, polling after a client change, one
// command at a time, 409, not confirmed and confirmed, the PBX's clock, stale answers dropped).

#include "core/api_exception.h"
#include "core/http_transport.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/contacts/directory_records.h"
#include "features/queues/queue_format.h"
#include "features/queues/queue_work.h"
#include "features/queues/queues_screen.h"
#include "l10n/app_localizations.h"
#include "pbx_sim_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vq;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// English is fixed here so that the expected label texts below don't depend on the machine's
// locale.
const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }
const QString commandsPath = QStringLiteral("/api/v1/mobile/queues/commands");

QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }

// The gaps are deliberate test input: stateVersion has a fraction, queue b has no mode, and
// runtimeStatus is absent. Only b has loggedIn true, and only a is fixed.
const char *snapshot = R"({"stateVersion": 3.9, "configurationVersion": "c", "queues": [
    {"id": "a", "name": "A", "number": "1", "mode": "fixed", "loggedIn": false, "paused": false, "waiting": 0},
    {"id": "b", "name": "B", "number": "2", "loggedIn": true, "paused": false, "waiting": 1},
    {"id": "c", "name": "C", "number": "3", "mode": "dynamic", "loggedIn": false, "paused": false, "waiting": 0}],
    "waiting": [], "pause": null, "pauseReasons": [], "observedAt": "2026-01-05T10:00:00Z"})";

// Keeps the keys in sequence, so comparing the list checks the order of a body as well as its
// content. A QJsonObject would lose that order, since it sorts its keys.
QStringList keys(const OrderedBody &body)
{
    QStringList out;
    for (const auto &[key, value] : body)
        out << key;
    return out;
}

// Two clocks are kept apart: the API client runs on the system clock, so real network waits work,
// while the controller runs on the fake one, so a poll comes due only when a test advances it.
// Members are destroyed in reverse order, which takes the controller down before the clock,
// session and simulator it was built on.
struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<SystemClock> networkClock = std::make_shared<SystemClock>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    CollabSession session;
    std::unique_ptr<QueueWorkController> controller;
    ApiClientOptions options;

    // Order matters: the simulator must run before its URL, certificate settings and session token
    // can be used, and the session gets its client before the controller makes its first load.
    // That load leaves one GET in the simulator's record. A load that brings no snapshot makes
    // this return false, so the tests may dereference work afterwards.
    bool begin()
    {
        if (!sim.start())
            return false;
        options.baseUrl = sim.apiUrl();
        options.transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
        const QString token = sim.issueSession(sim.number());
        // The token is captured by value because the lambda outlives this function's local. A
        // coroutine lambda reads its captures from the lambda object, not from the coroutine's
        // frame, so that object has to outlive a task it returned.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = networkClock;
        session.setClient(ApiClient(options));
        controller = std::make_unique<QueueWorkController>(session, clock);
        testing::waitFor(controller->load());
        return controller->state().work.has_value();
    }
    // Counts from the simulator's start, the load in begin() included. Tests therefore take a
    // number first and compare the growth.
    int reads() { return int(sim.requests(QStringLiteral("/api/v1/mobile/queues"), QStringLiteral("GET")).size()); }
    // Needs a loaded snapshot. An id that is not in it gives a default entry with an empty id, not
    // a failure.
    QueueEntry queue(const QString &id)
    {
        for (const QueueEntry &q : controller->state().work->queues) {
            if (q.id == id)
                return q;
        }
        return {};
    }
    // Changes the simulator behind the controller's back: the controller learns of it from a later
    // answer, so tests call load() or send a command afterwards.
    bool control(const QJsonObject &body)
    {
        return sim.control("POST", QStringLiteral("/_sim/queues"), body).status == 200;
    }
};

// A macro and not a function, because QVERIFY2 returns from the function it is expanded in; here
// that has to be the test itself, or the test would go on with a world that did not start.
#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

} // namespace

class TestQueues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins down how missing and odd values are read: 3.9 becomes 3, an absent runtimeStatus
    // becomes unverifiable, waiting counts as available without a flag for it, and a queue without
    // a mode is not fixed.
    void reading()
    {
        const QueueWork work = QueueWork::fromJson(object(snapshot));
        QCOMPARE(work.stateVersion, 3);
        QCOMPARE(work.runtimeStatus, QueueRuntimeStatus::unverifiable);
        QVERIFY(work.waitingAvailable);
        QVERIFY(!work.pause);
        QVERIFY(work.queues[0].fixed);
        QVERIFY(!work.queues[1].fixed);
        // One queue is logged in (b) and one is fixed though logged out (a); together they make
        // the 2, while the dynamic, logged-out c adds nothing.
        QCOMPARE(work.activeQueues(), 2);
        QJsonObject json = object(snapshot);
        json.insert(QStringLiteral("runtimeStatus"), QStringLiteral("waiting-for-activation"));
        QCOMPARE(QueueWork::fromJson(json).runtimeStatus, QueueRuntimeStatus::waitingForActivation);
        // Only the hyphenated spelling is known. The one with underscores doesn't throw; it falls
        // back to unverifiable, as an absent status does.
        json.insert(QStringLiteral("runtimeStatus"), QStringLiteral("waiting_for_activation"));
        QCOMPARE(QueueWork::fromJson(json).runtimeStatus, QueueRuntimeStatus::unverifiable);
        // A queue without "paused" makes the snapshot unreadable, though the value is not kept.
        QJsonArray queues = json.value(QStringLiteral("queues")).toArray();
        // Qt's JSON values are copies, so the shortened queue has to be put back into the array,
        // and the array into the object, before the parser sees the change.
        QJsonObject first = queues[0].toObject();
        first.remove(QStringLiteral("paused"));
        queues[0] = first;
        json.insert(QStringLiteral("queues"), queues);
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, QueueWork::fromJson(json));
        // Today's figures have no silent defaults: a reply holding just one of them is refused,
        // not filled up with zeros.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, QueueToday::fromJson(object(R"({"answeredCalls": 1})")));
    }

    // An argument that is not given leaves its key out altogether instead of sending null, and the
    // two expected versions close each body checked here.
    void bodies()
    {
        const QueueWork work = QueueWork::fromJson(object(snapshot));
        QCOMPARE(keys(queueCommandBody(work, QueueCommandKind::setQueue, true, QStringLiteral("b"))),
                 (QStringList{"kind", "queueId", "loggedIn", "expectedStateVersion", "expectedConfigurationVersion"}));
        QCOMPARE(keys(queueCommandBody(work, QueueCommandKind::loginAll, std::nullopt, std::nullopt)),
                 (QStringList{"kind", "expectedStateVersion", "expectedConfigurationVersion"}));
        // The kind is the first pair, and its text is written with a hyphen.
        QCOMPARE(queueCommandBody(work, QueueCommandKind::logoutAll, std::nullopt, std::nullopt)[0].second.toString(),
                 QStringLiteral("logout-all"));
        QCOMPARE(keys(queuePauseBody(work, QStringLiteral("lunch"))),
                 (QStringList{"reasonId", "expectedStateVersion", "expectedConfigurationVersion"}));
        QCOMPARE(keys(queuePauseBody(work, std::nullopt)),
                 (QStringList{"expectedStateVersion", "expectedConfigurationVersion"}));
    }

    // Edges of the format: a negative time is held at 0:00, minutes have no leading zero until
    // there are hours, and 3909 s is 3600 + 5 × 60 + 9, so 1:05:09. The qint64 casts are needed
    // because QFETCH asks for exactly the column's type.
    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-1000) << "0:00";
        QTest::newRow("59 s") << qint64(59000) << "0:59";
        QTest::newRow("60 s") << qint64(60000) << "1:00";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("1:05:09") << qint64(3909000) << "1:05:09";
    }
    void clock()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatQueueClock(milliseconds(ms)), text);
    }

    // Walks down the order of precedence with flags that overlap: a fixed queue ignores both
    // flags, the failure flag beats the waiting flag, and the login state shows only when neither
    // is set.
    void labels()
    {
        QueueEntry fixed;
        fixed.fixed = true;
        QCOMPARE(queueStateLabel(english(), fixed, true, true),
                 QStringLiteral("Permanent member, set by the administrator"));
        QueueEntry entry;
        QCOMPARE(queueStateLabel(english(), entry, true, true), QStringLiteral("The PBX did not confirm the change"));
        QCOMPARE(queueStateLabel(english(), entry, false, true), QStringLiteral("Waiting for the PBX to confirm"));
        QCOMPARE(queueStateLabel(english(), entry, false, false), QStringLiteral("Logged out"));
        const QList<ClientContact> clients{
            {QStringLiteral("c"), QStringLiteral("Marta"), QStringLiteral("+48 600-100-200"), {}}};
        WaitingCaller caller;
        QCOMPARE(waitingCallerLabel(english(), caller, clients), QStringLiteral("Hidden number"));
        caller.callerNumber = QStringLiteral("+48 600-100-200");
        QCOMPARE(waitingCallerLabel(english(), caller, clients), QStringLiteral("Marta"));
        // The same digits without spaces and hyphens don't find Marta: the client's number has to
        // match as it is written.
        caller.callerNumber = QStringLiteral("+48600100200");
        QVERIFY(waitingCallerLabel(english(), caller, clients) != QStringLiteral("Marta"));
    }

    // Seconds become whole minutes by rounding to the nearest: 1290 s is 21.5 min and gives 22,
    // while 29 s is under half a minute and gives 0. The Polish column checks the same figures
    // with the other word order.
    void breaksFigure_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("pl");
        QTest::newRow("3 min") << qint64(2) << qint64(180) << "2, 3 min in total"
                               << "2, razem 3 min";
        QTest::newRow("half a minute rounds up") << qint64(2) << qint64(1290) << "2, 22 min in total"
                                                 << "2, razem 22 min";
        QTest::newRow("none") << qint64(0) << qint64(29) << "0, 0 min in total"
                              << "0, razem 0 min";
    }
    void breaksFigure()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, seconds);
        QFETCH(QString, en);
        QFETCH(QString, pl);
        QCOMPARE(queueBreaksFigure(english(), count, seconds), en);
        QCOMPARE(queueBreaksFigure(lookupAppLocalizations(u"pl"), count, seconds), pl);
    }

    // Two views start polling, yet each step expects one more read, not two. The first start reads
    // at once; after that a read comes with each interval.
    void pollingSharesOneTimer()
    {
        World world;
        BEGIN(world);
        const int before = world.reads();
        world.controller->startPolling();
        world.controller->startPolling();
        QTRY_COMPARE(world.reads(), before + 1);
        world.clock->advance(QueueWorkController::pollInterval);
        QTRY_COMPARE(world.reads(), before + 2);
        // One of the two views leaves, so the timer has to go on for the other.
        world.controller->stopPolling();
        world.clock->advance(QueueWorkController::pollInterval);
        QTRY_COMPARE(world.reads(), before + 3);
        world.controller->stopPolling();
        // With this there are three stops for two starts; the surplus one must leave the count at
        // 0, not at -1, or the next start would not bring polling back.
        world.controller->stopPolling();
        QCOMPARE(world.controller->pollCount(), 0);
        QCOMPARE(world.clock->nextDue(), milliseconds(-1));
        // Polling goes on after the session's client changes while a view still polls.
        world.controller->startPolling();
        QTRY_COMPARE(world.reads(), before + 4);
        world.session.setClient(ApiClient(world.options));
        QVERIFY(!world.controller->state().work || world.reads() >= before + 4);
        QTRY_VERIFY(world.controller->state().work.has_value());
        // Taken only once the new client's snapshot is there, so the reads caused by the change
        // itself don't disturb the next comparison.
        const int afterChange = world.reads();
        world.clock->advance(QueueWorkController::pollInterval);
        QTRY_COMPARE(world.reads(), afterChange + 1);
        world.controller->stopPolling();
    }

    // The device's clock stands 13 hours ahead of the snapshot's. Only the time elapsed since
    // receipt is added to observedAt: 10:00:00 plus 7 s is 10:00:07, whatever the device shows.
    void theClockIsThePbxs()
    {
        QueueWorkState state;
        state.work = QueueWork::fromJson(object(snapshot));
        state.receivedAt = QDateTime(QDate(2026, 1, 5), QTime(23, 0, 0), Qt::UTC);
        QCOMPARE(state.now(state.receivedAt->addSecs(7)), QDateTime(QDate(2026, 1, 5), QTime(10, 0, 7), Qt::UTC));
    }

    void oneCommandAtATime()
    {
        World world;
        BEGIN(world);
        // Holds the first command's answer back for half a second, so that the second command
        // surely meets a busy controller.
        QVERIFY(world.sim.delay(QStringLiteral("POST"), commandsPath, 500));
        auto first = world.controller->setQueue(world.queue(QStringLiteral("q-support")), true);
        // Checked without waiting: busy and pending must already be set when the call returns,
        // before an answer can arrive.
        QVERIFY(world.controller->state().busy);
        QVERIFY(world.controller->state().pending.contains(QStringLiteral("q-support")));
        // Refused while the first command runs, and not queued for later either: the simulator's
        // record below holds one POST after both tasks have ended.
        testing::waitFor(world.controller->logoutAll());
        testing::waitFor(std::move(first));
        QCOMPARE(world.sim.requests(commandsPath, QStringLiteral("POST")).size(), 1);
        // The simulator answers changes as pending until its control moves them on.
        QCOMPARE(world.controller->state().work->runtimeStatus, QueueRuntimeStatus::pending);
        QVERIFY(world.controller->state().pending.contains(QStringLiteral("q-support")));
        QVERIFY(world.control({{"runtimeStatus", "failed"}}));
        testing::waitFor(world.controller->load());
        // A failed status turns the pending change into a failure that names its queue, and
        // empties pending.
        QCOMPARE(world.controller->state().failure, QueueCommandFailure::notConfirmed);
        QCOMPARE(world.controller->state().failedQueueId, QStringLiteral("q-support"));
        QVERIFY(world.controller->state().pending.isEmpty());
        QVERIFY(world.control({{"runtimeStatus", "unavailable"}}));
        testing::waitFor(world.controller->load());
        // An unavailable status settles nothing, so the earlier failure stays; only the confirmed
        // one below clears it.
        QCOMPARE(world.controller->state().failure, QueueCommandFailure::notConfirmed);
        QVERIFY(world.control({{"runtimeStatus", "confirmed"}}));
        testing::waitFor(world.controller->load());
        QVERIFY(!world.controller->state().failure);
    }

    void conflictLoadsOnce()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.control({{"runtimeStatus", "confirmed"}})); // the snapshot held is stale now
        // Taken after the control call, so the one extra read expected below is the reload that
        // the conflict sets off.
        const int before = world.reads();
        testing::waitFor(world.controller->logoutAll());
        QCOMPARE(world.controller->state().failure, QueueCommandFailure::conflict);
        // Logging out of all queues concerns no single queue, so the failure names none.
        QVERIFY(!world.controller->state().failedQueueId);
        QCOMPARE(world.reads(), before + 1);
        QVERIFY(world.controller->state().pending.isEmpty());
        // The reload has already brought a fresh snapshot, and that must not wipe the conflict
        // before the user could see it.
        QCOMPARE(world.controller->state().failure, QueueCommandFailure::conflict);
        // The body carried the versions of the snapshot the command saw.
        const QJsonObject sent =
            world.sim.requests(commandsPath, QStringLiteral("POST"))[0][QStringLiteral("json")].toObject();
        QCOMPARE(sent.value(QStringLiteral("kind")).toString(), QStringLiteral("logout-all"));
        QCOMPARE(sent.value(QStringLiteral("expectedStateVersion")).toInt(), 1);
        QVERIFY(!sent.contains(QStringLiteral("queueId")));
        // The next command clears it.
        testing::waitFor(world.controller->pause(QStringLiteral("lunch")));
        QVERIFY(!world.controller->state().failure);
        QCOMPARE(world.controller->state().work->pause->reasonLabel, QStringLiteral("Lunch"));
    }

    void staleLoadIsDropped()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.sim.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/queues"), 800));
        auto load = world.controller->load();
        // One read from begin() and this one. Waiting for it makes sure that the load left before
        // the command did; otherwise there would be no older answer to drop.
        QTRY_COMPARE(world.reads(), 2);
        testing::waitFor(world.controller->setQueue(world.queue(QStringLiteral("q-support")), true));
        // A copy, so it still holds the state right after the command when the late answer has
        // come in.
        const QueueWorkState afterCommand = world.controller->state();
        QVERIFY(afterCommand.pending.contains(QStringLiteral("q-support")));
        testing::waitFor(std::move(load));
        QCOMPARE(world.controller->state().work, afterCommand.work);
        QCOMPARE(world.controller->state().pending, afterCommand.pending);
    }
};

// Needs an event loop for the network but no GUI, so this runs without a display.
QTEST_GUILESS_MAIN(TestQueues)
#include "test_queues.moc"
