// The conference rooms screen's model in the signed-in application scope against the simulator over
// pinned HTTPS, with a phone engine the test drives: the rooms with their limits and one PIN hint for
// the list, everything disabled until the line is connecting or ready, an answer that is not a list
// shown as the list's failure, and a tap that calls the room's number with its name as a conference.

#include "../contacts/end_scope.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "app/text/texts.h"
#include "core/clock.h"
#include "core/http_transport.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/conferences/conference_rooms.h"
#include "features/phone/phone_controller.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QTest>

using namespace vq;

namespace {

// Builds a signed-in application scope around a fake phone engine, a fake clock, a fake secure
// store and a counting transport, then reads the rooms model as a page would. A test calls begin()
// through BEGIN before it touches screen or phone(), as both need the scope. Rooms are changed
// through the simulator's control path and show after the next read, which begin() or reload()
// causes. Calls are checked by what the engine recorded in dialled.
const QString roomsControl = QStringLiteral("/_sim/conference-rooms");

// sim is declared first and so destroyed last, after the destructor's body has ended the scope
// that sends requests to it.
struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    std::unique_ptr<Scope> scope;
    std::unique_ptr<ConferencesScreenModel> screen;

    // Gives false when the simulator does not start or a wait runs out. A test may have started
    // the simulator already to prepare an answer, hence the isRunning() check.
    bool begin()
    {
        if (!sim.isRunning() && !sim.start())
            return false;
        Scope::Overrides overrides;
        // The real network transport sits inside the counting one; endScope() later compares those
        // counts to see that no request is left.
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        // World keeps its own pointer to the same engine, so a test can raise line events and read
        // starts and dialled while the scope uses it.
        overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        test::storeSimSession(*scope, sim);
        // The expected texts are English, so the language is fixed whatever the machine's own is.
        testing::waitFor(scope->read(localeControllerProvider).select(QStringLiteral("en")));
        auto &session = scope->read(collabSessionProvider);
        if (!QTest::qWaitFor([&] { return session.client().has_value(); }, 15000))
            return false;
        screen = std::make_unique<ConferencesScreenModel>();
        screen->setInputs(ConferencesScreenModel::Inputs{session, phone(), scope->read(textsProvider)});
        // Any state but loading ends the wait, a failure included, so the failure test can use
        // begin() too.
        return QTest::qWaitFor([&] { return screen->shows() != QLatin1String("loading"); }, 15000);
    }
    // Also runs when a check left the test early; scope may then be null, and endScope() returns
    // at once.
    ~World()
    {
        // The model was given the session and the phone controller of the scope, so it goes first.
        screen.reset();
        test::endScope(scope, *requests);
    }
    PhoneController &phone() { return scope->read(phoneControllerProvider); }
    QStringList labels() const
    {
        QStringList out;
        for (const QVariant &room : screen->rooms())
            out << room.toMap().value(QStringLiteral("label")).toString();
        return out;
    }
};

// A macro, because QVERIFY2 returns from the function it stands in: a failed begin() ends the test
// itself.
#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

} // namespace

class TestConferencesScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roomsWithOnePinHint()
    {
        World world;
        BEGIN(world);
        QCOMPARE(world.screen->shows(), QStringLiteral("rows"));
        // Room 801 alone needs a PIN, and one such room is enough to turn the hint on.
        QCOMPARE(world.labels(),
                 (QStringList{"Join room: Daily stand-up, Number 800, up to 10 participants",
                              "Join room: Board room, Number 801, up to 3 participants, Requires a PIN",
                              "Join room: One to one, Number 802, up to 1 participants"}));
        QStringList limits;
        for (const QVariant &room : world.screen->rooms())
            limits << room.toMap().value(QStringLiteral("limit")).toString();
        QCOMPARE(limits, (QStringList{"Up to 10 people", "Up to 3 people", "Up to 1 person"}));
        // One hint under the list, not one per room.
        QVERIFY(world.screen->pinHint());
        // The posted list replaces all three rooms with one that needs no PIN, so the hint must go
        // as well.
        QVERIFY(world.sim
                    .control("POST", roomsControl,
                             {{"rooms",
                               QJsonArray{QJsonObject{{"id", "r"},
                                                      {"name", "Open"},
                                                      {"number", "810"},
                                                      {"pinRequired", false},
                                                      {"maxParticipants", 4}}}}})
                    .status
                == 200);
        world.screen->reload();
        QTRY_COMPARE(world.screen->rooms().size(), 1);
        QVERIFY(!world.screen->pinHint());
    }

    // Covers a failure before any room was read, the recovery, and a failure after rooms were
    // shown.
    void anObjectAnswerIsAFailure()
    {
        World world;
        // Started ahead of begin() so that the very first read meets the prepared answer.
        QVERIFY(world.sim.start());
        // The answer is an object with a list inside; the model must not dig the list out of it.
        QVERIFY(world.sim.control("POST", roomsControl, {{"rooms", QJsonObject{{"rooms", QJsonArray()}}}}).status
                == 200);
        BEGIN(world);
        QCOMPARE(world.screen->shows(), QStringLiteral("failed"));
        QCOMPARE(world.screen->failure(), QStringLiteral("Could not read the list."));
        // "Try again" reads the list once more.
        QVERIFY(world.sim.control("DELETE", roomsControl).status == 200);
        world.screen->reload();
        QTRY_COMPARE(world.screen->shows(), QStringLiteral("rows"));
        QVERIFY(world.screen->failure().isEmpty());
        // A reload that fails once rooms were shown keeps them.
        QVERIFY(world.sim.control("POST", roomsControl, {{"rooms", QJsonObject()}}).status == 200);
        // Counted before the reload, so that the wait below can tell the new read from earlier
        // ones.
        const int reads =
            int(world.sim.requests(QStringLiteral("/api/v1/mobile/conference-rooms"), QStringLiteral("GET")).size());
        world.screen->reload();
        QTRY_COMPARE(
            world.sim.requests(QStringLiteral("/api/v1/mobile/conference-rooms"), QStringLiteral("GET")).size(),
            reads + 1);
        // A request seen by the simulator is not yet an answer taken in, so the loading flag is
        // awaited too; otherwise the error check could come too early.
        QTRY_VERIFY(!world.screen->list().loading);
        // shows() stays "rows" here, so the failure can be seen on list() alone.
        QVERIFY(world.screen->list().hasError());
        QCOMPARE(world.screen->shows(), QStringLiteral("rows"));
        QCOMPARE(world.screen->rooms().size(), 3);
    }

    void disabledUnlessConnectingOrReady()
    {
        World world;
        BEGIN(world);
        // The engine is started without the test asking; one entry in starts means the controller
        // has got that far.
        QTRY_COMPARE_WITH_TIMEOUT(world.engine->starts.size(), 1, 15000);
        QCOMPARE(world.phone().state().status, PhoneStatus::Connecting);
        QVERIFY(world.screen->canCall());
        // The status is compared right after the event, with no wait: the controller must take it
        // in within the call.
        world.engine->emitRegistered();
        QCOMPARE(world.phone().state().status, PhoneStatus::Ready);
        QVERIFY(world.screen->canCall());
        // The line goes down: nothing can be called.
        world.engine->emitDisconnected();
        QCOMPARE(world.phone().state().status, PhoneStatus::Error);
        QVERIFY(!world.screen->canCall());
        // The model itself must refuse both ways of calling, whatever the page does with its
        // buttons.
        world.screen->join(QStringLiteral("room-1"));
        world.screen->startAdHoc();
        QVERIFY(world.engine->dialled.isEmpty());
    }

    void aTapCallsTheRoom()
    {
        World world;
        BEGIN(world);
        QTRY_COMPARE_WITH_TIMEOUT(world.engine->starts.size(), 1, 15000);
        world.engine->emitRegistered();
        // join() takes the room's id; the number 801 and the name come from the list that was
        // read.
        world.screen->join(QStringLiteral("room-2"));
        QTRY_COMPARE(world.engine->dialled, QStringList{QStringLiteral("801")});
        const PhoneState &state = world.phone().state();
        QCOMPARE(state.remoteNumber, QStringLiteral("801"));
        QCOMPARE(state.remoteName, QStringLiteral("Board room"));
        QVERIFY(state.conference);
        QCOMPARE(state.conference->number, QStringLiteral("801"));
        QVERIFY(state.conference->pinRequired);
        // While that call goes on, the rooms are disabled.
        QVERIFY(!world.screen->canCall());
        // A second join during the call must add nothing, so dialled keeps its one entry.
        world.screen->join(QStringLiteral("room-1"));
        QCOMPARE(world.engine->dialled.size(), 1);
    }
};

QTEST_MAIN(TestConferencesScreen)
#include "test_conferences_screen.moc"
