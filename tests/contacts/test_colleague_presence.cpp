// The colleague presence against the PBX simulator over pinned HTTPS, its timer on a fake clock: the
// first read right after start, the entity tag sent back (the quoted version when the answer had
// none), 304 keeping the state, silent ticks in the background and a read on the return, and the
// "presence" frames as a table of cases (a change whose presence is no text changes nothing and
// throws back to the stream's handler).

#include "core/http_transport.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/contacts/colleague_presence.h"
#include "pbx_sim_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vq;

namespace {

// Drives the presence controller with a real API client and checks its table, the tags it sends
// and the frames it takes. Polls happen when a test advances the fake clock, while waits for the
// network run in real time. Each change made through the simulator raises its version by one, so a
// test waits for a version such as v2 and then reads the table. Frames are handed straight to
// receivedFrame(), without a stream; whether one is applied depends on the version the controller
// already holds.
const QString presencePath = QStringLiteral("/api/v1/mobile/presence");

// The controller is declared last and so destroyed first, while session and foreground, which it
// was given by address, still exist.
struct World {
    test::PbxSimFixture sim;
    // For the API client alone; the fake clock below moves just the controller's time.
    std::shared_ptr<SystemClock> networkClock = std::make_shared<SystemClock>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Observable<bool> foreground{true};
    CollabSession session;
    std::unique_ptr<ColleaguePresenceController> controller;

    // Returns without waiting for the first read; a test that needs its result calls readsDone(1)
    // next.
    bool begin()
    {
        if (!sim.start())
            return false;
        ApiClientOptions options;
        options.baseUrl = sim.apiUrl();
        options.transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
        const QString token = sim.issueSession(sim.number());
        // The token is captured by value, since the local is gone by the time a later poll asks
        // for it.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = networkClock;
        // The session has its client before the controller is made, so the first read can go out
        // signed in.
        session.setClient(ApiClient(options));
        ColleaguePresenceController::Dependencies deps;
        deps.session = &session;
        deps.foreground = &foreground;
        deps.clock = clock;
        controller = std::make_unique<ColleaguePresenceController>(std::move(deps));
        return true;
    }
    // Taken from the simulator's log, so reads answered with 304 or with a failure count as well.
    QJsonArray reads() { return sim.requests(presencePath, QStringLiteral("GET")); }
    // Waits until n reads have reached the simulator and no read runs any more.
    bool readsDone(int n)
    {
        // The first wait lets the read arrive. The second insists on exactly n, so one read too
        // many fails here instead of passing, and the loading check covers the time between the
        // request's arrival and its answer being applied.
        return QTest::qWaitFor([&] { return reads().size() >= n; }, 10000)
            && QTest::qWaitFor([&] { return reads().size() == n && !controller->loading(); }, 10000);
    }
    // Advances the clock by one poll and waits until that poll's read is over.
    bool poll(int readsBefore)
    {
        // readsBefore is the number of reads already made: poll(1) expects the second one.
        clock->advance(ColleaguePresenceController::pollInterval);
        return readsDone(readsBefore + 1);
    }
    // One call takes the version one step on: v1 becomes v2, and six calls lead to v7.
    bool setPresence(const QString &number, const QString &presence, bool event = false)
    {
        return sim.control("POST", QStringLiteral("/_sim/colleague-presence"),
                           {{"number", number}, {"presence", presence}, {"event", event}})
                   .status
            == 200;
    }
    // Waits for the state to read that version.
    bool atVersion(const QString &version)
    {
        // For polls that bring a change; a 304 leaves the version as it is, and poll() is the way
        // to wait for that.
        return QTest::qWaitFor([&] { return controller->state().version == version; }, 10000);
    }
};

// A read without the header gives an undefined value and so an empty string, which is how the
// first read is recognised.
QString ifNoneMatch(const QJsonValue &request)
{
    return request[QStringLiteral("headers")][QStringLiteral("if-none-match")].toString();
}

#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

} // namespace

class TestColleaguePresence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows the tag over three reads: none, then v1 twice. The third still sends v1 because the
    // change happened on the simulator and the controller learns of it from that very answer.
    void readsAtStartAndSendsTheTagBack()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.readsDone(1));
        const auto &state = world.controller->state();
        QCOMPARE(state.version, QStringLiteral("v1"));
        // The tag keeps its double quotes, as it goes into the header like that; version is the
        // bare text.
        QCOMPARE(state.etag, QStringLiteral("\"v1\""));
        QCOMPARE(state.bySubscriber.value(QStringLiteral("sub-202")), TeamPresence::available);
        QCOMPARE(state.byNumber.value(QStringLiteral("203")), TeamPresence::available);
        // numberOf links the two tables: a subscriber leads to the number under which the same
        // colleague is listed.
        QCOMPARE(state.numberOf.value(QStringLiteral("sub-203")), QStringLiteral("203"));
        QVERIFY(ifNoneMatch(world.reads().at(0)).isEmpty());

        // Unchanged: 304, and the state (its tag with it) as it was: the next read sends the same tag.
        QVERIFY(world.poll(1));
        QCOMPARE(ifNoneMatch(world.reads().at(1)), QStringLiteral("\"v1\""));
        QVERIFY(world.setPresence(QStringLiteral("202"), QStringLiteral("busy")));
        world.clock->advance(ColleaguePresenceController::pollInterval);
        QVERIFY(world.atVersion(QStringLiteral("v2")));
        QCOMPARE(ifNoneMatch(world.reads().at(2)), QStringLiteral("\"v1\""));
        QCOMPARE(world.controller->state().byNumber.value(QStringLiteral("202")), TeamPresence::busy);
    }

    void anAnswerWithoutATagIsAskedForByItsQuotedVersion()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.readsDone(1));
        QVERIFY(world.sim.control("POST", QStringLiteral("/_sim/colleague-presence/settings"), {{"etag", false}}).status
                == 200);
        // i is the version each change leads to, from v2 to v7. Even steps set break and odd ones
        // busy, so the table ends with busy at v7.
        for (int i = 2; i <= 7; ++i)
            QVERIFY(world.setPresence(QStringLiteral("202"), i % 2 ? QStringLiteral("busy") : QStringLiteral("break")));
        world.clock->advance(ColleaguePresenceController::pollInterval);
        QVERIFY(world.atVersion(QStringLiteral("v7")));
        // With no tag in the answer the controller puts the version in quotes itself.
        QCOMPARE(world.controller->state().etag, QStringLiteral("\"v7\""));
        QCOMPARE(world.controller->state().bySubscriber.value(QStringLiteral("sub-202")), TeamPresence::busy);
        world.clock->advance(ColleaguePresenceController::pollInterval);
        // Nothing has changed since v7, so there is no new version to wait for; the third request
        // is awaited instead.
        QVERIFY(QTest::qWaitFor([&] { return world.reads().size() == 3; }, 10000));
        QCOMPARE(ifNoneMatch(world.reads().at(2)), QStringLiteral("\"v7\""));
    }

    void theBackgroundReadsNothingAndTheReturnReadsAtOnce()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.readsDone(1));
        world.foreground.set(false);
        QVERIFY(world.setPresence(QStringLiteral("203"), QStringLiteral("busy")));
        // Three intervals go by, each of which would bring a read in the foreground. The change
        // made before them gives the return something new to fetch.
        for (int i = 0; i < 3; ++i)
            world.clock->advance(ColleaguePresenceController::pollInterval);
        // A read starts at once when it starts at all.
        QVERIFY(!world.controller->loading());
        QCOMPARE(world.reads().size(), 1);
        // The clock is not advanced after this, so the read that brings v2 can come from the
        // return alone.
        world.foreground.set(true);
        QVERIFY(world.atVersion(QStringLiteral("v2")));
        QCOMPARE(world.reads().size(), 2);
        QCOMPARE(world.controller->state().byNumber.value(QStringLiteral("203")), TeamPresence::busy);
    }

    void failuresKeepTheTable()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.readsDone(1));
        // Makes the simulator differ from the table held, so that a failed read which changed the
        // state after all would be noticed.
        QVERIFY(world.setPresence(QStringLiteral("203"), QStringLiteral("busy")));
        // A copy, not a reference, or the state would be compared with itself.
        const auto before = world.controller->state();
        // Not cleared later, unlike the fixed body below: it is used up before the last read of
        // the test.
        QVERIFY(world.sim.failWithCode("GET", presencePath, 503, "DOWN", "Down."));
        QVERIFY(world.poll(1));
        QVERIFY(
            world.sim
                .control("POST", QStringLiteral("/_sim/colleague-presence/settings"), {{"body", "{\"version\": 3}"}})
                .status
            == 200);
        QVERIFY(world.poll(2));
        // A null body takes the fixed answer away, so the next read gets the real table.
        QVERIFY(world.sim.control("POST", QStringLiteral("/_sim/colleague-presence/settings"), {{"body", QJsonValue()}})
                    .status
                == 200);
        QCOMPARE(world.controller->state(), before);
        // Two failures in a row must not stop the timer: the next tick still reads and catches up.
        world.clock->advance(ColleaguePresenceController::pollInterval);
        QVERIFY(world.atVersion(QStringLiteral("v2")));
    }

    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        // "same": the state is untouched and nothing read; "error": the same, and the frame throws;
        // "read": a full read follows; else the version the frame leaves, with 203's presence by
        // subscriber and by number.
        QTest::addColumn<QString>("outcome");
        // Looked at for rows whose outcome is a version; the other rows carry a filler.
        QTest::addColumn<TeamPresence>("presence203");
        const auto unchanged = TeamPresence::available;
        QTest::newRow("not JSON") << "{not json"
                                  << "same" << unchanged;
        QTest::newRow("an array") << "[1]"
                                  << "same" << unchanged;
        // The version must be text: a number is ignored like a frame that is no object, although
        // previousVersion fits.
        QTest::newRow("version a number") << R"({"version": 2, "previousVersion": "v1", "changes": []})"
                                          << "same" << unchanged;
        // The version held is checked before refresh, so a frame that brings nothing new causes no
        // read.
        QTest::newRow("current version with refresh") << R"({"version": "v1", "refresh": true})"
                                                      << "same" << unchanged;
        // refresh wins over the changes in the same frame, even with a fitting previousVersion.
        QTest::newRow("refresh") << R"({"version": "v9", "previousVersion": "v1", "refresh": true,
                                        "changes": [{"subscriberId": "sub-203", "presence": "busy"}]})"
                                 << "read" << unchanged;
        QTest::newRow("changes not a list") << R"({"version": "v9", "previousVersion": "v1", "changes": {}})"
                                            << "read" << unchanged;
        // v8 is not the v1 held, so changes in between are unknown and a full read has to close
        // the gap.
        QTest::newRow("a missed frame") << R"({"version": "v9", "previousVersion": "v8", "changes": []})"
                                        << "read" << unchanged;
        // With no changes the version still moves on; otherwise the next frame, built on v2, would
        // look like a gap.
        QTest::newRow("empty changes") << R"({"version": "v2", "previousVersion": "v1", "changes": []})"
                                       << "v2" << unchanged;
        QTest::newRow("in a call") << R"({"version": "v2", "previousVersion": "v1",
                                         "changes": [{"subscriberId": "sub-203", "presence": "in_call"}]})"
                                   << "v2" << TeamPresence::busy;
        // A presence left out becomes unknown, while one of the wrong type throws, as the last two
        // rows show.
        QTest::newRow("no presence") << R"({"version": "v2", "previousVersion": "v1",
                                           "changes": [{"subscriberId": "sub-203"}]})"
                                     << "v2" << TeamPresence::unknown;
        // Entries that are no object or have no text as subscriberId are passed over, and the rest
        // of the frame still counts.
        QTest::newRow("others skipped") << R"({"version": "v2", "previousVersion": "v1",
                                              "changes": [5, {"subscriberId": 7, "presence": "busy"},
                                                          {"subscriberId": "sub-203", "presence": "break"}]})"
                                        << "v2" << TeamPresence::onBreak;
        // The good first entry must not stay behind: a frame is applied whole or not at all.
        QTest::newRow("a presence that is a number") << R"({"version": "v2", "previousVersion": "v1",
                   "changes": [{"subscriberId": "sub-203", "presence": "busy"},
                               {"subscriberId": "sub-202", "presence": 3}]})"
                                                     << "error" << unchanged;
        QTest::newRow("a presence that is a list") << R"({"version": "v2", "previousVersion": "v1",
                   "changes": [{"subscriberId": "sub-203", "presence": ["busy"]}]})"
                                                   << "error" << unchanged;
    }
    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, outcome);
        QFETCH(TeamPresence, presence203);
        World world;
        BEGIN(world);
        QVERIFY(world.readsDone(1));
        const auto before = world.controller->state();
        if (outcome == QLatin1String("error")) {
            QVERIFY_THROWS_EXCEPTION(JsonFormatError, world.controller->receivedFrame(frame));
            QVERIFY(!world.controller->loading());
            QCOMPARE(world.controller->state(), before);
            return;
        }
        world.controller->receivedFrame(frame);
        // A read starts at once when it starts at all.
        QCOMPARE(world.controller->loading(), outcome == QLatin1String("read"));
        if (outcome == QLatin1String("read")) {
            QVERIFY(world.readsDone(2));
            return;
        }
        if (outcome == QLatin1String("same")) {
            QCOMPARE(world.controller->state(), before);
        } else {
            const auto &state = world.controller->state();
            QCOMPARE(state.version, outcome);
            // The tag moves with the frame's version, so the next poll asks about the table as it
            // is now.
            QCOMPARE(state.etag, "\"" + outcome + "\"");
            QCOMPARE(state.bySubscriber.value(QStringLiteral("sub-203")), presence203);
            QCOMPARE(state.byNumber.value(QStringLiteral("203")), presence203);
            // These frames carry no numbers, so the links from the full read must stay.
            QCOMPARE(state.numberOf, before.numberOf);
        }
    }

    // Leaves out readsDone(1) on purpose: the event loop has not delivered the first answer, so no
    // version is held yet.
    void theFirstFrameAlwaysReads()
    {
        World world;
        BEGIN(world);
        // Before the first answer, whatever the frame carries: a full read instead.
        world.controller->receivedFrame(QStringLiteral(R"({"version": "v2", "previousVersion": "v1", "changes": []})"));
        QVERIFY(world.controller->state().bySubscriber.isEmpty());
        QVERIFY(world.atVersion(QStringLiteral("v1")));
    }

    void aSubscriberTheTableDidNotListIsAddedBySubscriberOnly()
    {
        // s1 is listed twice, with 101 and then 102; the later entry decides both its presence and
        // its number.
        ColleaguePresenceState state =
            ColleaguePresenceState::fromJson(QJsonDocument::fromJson(R"({"version": "v1", "colleagues": [
                {"subscriberId": "s1", "number": "101", "presence": "available"},
                {"subscriberId": "s1", "number": "102", "presence": "busy"}]})")
                                                 .object(),
                                             std::nullopt);
        QCOMPARE(state.bySubscriber.value(QStringLiteral("s1")), TeamPresence::busy);
        QCOMPARE(state.numberOf.value(QStringLiteral("s1")), QStringLiteral("102"));
        // No number is known for s9, so byNumber has nowhere to put it and stays the same. apply()
        // gives back a new state, which leaves the old one for comparison.
        const auto next = state.apply(QStringLiteral("v2"), {{QStringLiteral("s9"), TeamPresence::ringing}});
        QCOMPARE(next.bySubscriber.value(QStringLiteral("s9")), TeamPresence::ringing);
        QCOMPARE(next.byNumber, state.byNumber);
        QCOMPARE(next.etag, QStringLiteral("\"v2\""));
    }

    void signedOutReadsNothing()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.readsDone(1));
        // Signing out must clear the table and stop the timer; pending() at 0 shows that no poll
        // is waiting.
        world.session.setClient(std::nullopt);
        QCOMPARE(world.controller->state(), ColleaguePresenceState{});
        QCOMPARE(world.clock->pending(), 0);
        // When signed in, a refresh with a new version would start a read.
        world.controller->receivedFrame(QStringLiteral(R"({"version": "v2", "refresh": true})"));
        QVERIFY(!world.controller->loading());
    }
};

QTEST_MAIN(TestColleaguePresence)
#include "test_colleague_presence.moc"
