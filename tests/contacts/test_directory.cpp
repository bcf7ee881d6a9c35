// The colleague directory and the client book read from the PBX simulator over pinned HTTPS: the
// reading rules of both lists, signed-out lists, a re-read that keeps the earlier list beside its
// failure, and the live presence laid over the team. The records' matching rules run as tables.

#include "app/root/composition.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "end_scope.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/contacts/directory.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace vq;

namespace {

// Drives the team and client lists end to end against a simulated PBX, from a stored session to
// parsed records and their error states. A slot that needs the server makes its own World, may set
// fakeClock, calls BEGIN and only then watches providers, because watching is what starts a read.
// It steers later answers through the simulator's control calls, then compares the list's value,
// error and loading flag, and often the number of requests the simulator saw. The slots on
// matching and on names need no server and build their records straight from JSON.
const QString teamPath = QStringLiteral("/api/v1/mobile/team");
const QString contactsPath = QStringLiteral("/api/v1/mobile/contacts");

QJsonObject member(const QString &number, QJsonObject changes = {})
{
    QJsonObject m{{"subscriberId", "sub-" + number},
                  {"displayName", "Employee " + number},
                  {"primaryNumber", number},
                  {"presence", "available"},
                  {"self", false}};
    // Walks changes and edits m, so removing a key from m cannot disturb the iterator.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == QJsonValue(QStringLiteral("<none>")))
            m.remove(it.key());
        else
            m.insert(it.key(), it.value());
    }
    return m;
}

// One simulator with one application scope talking to it. Members are destroyed in reverse order,
// so sim, declared first, outlives the scope that sends requests to it.
struct World {
    test::PbxSimFixture sim;
    // Set before begin(): the scope's clock, so that no poll runs unless the test says so.
    std::shared_ptr<FakeClock> fakeClock;
    // Every request of the scope, so that a test ends only once its requests have.
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    // Stays null until begin() has started the simulator and gathered the overrides.
    std::unique_ptr<Scope> scope;

    // Runs before any member is destroyed, so the simulator still answers and the request counts
    // still exist while the scope winds down.
    ~World() { test::endScope(scope, *requests); }

    // Returns false when the simulator does not start or when the auth state is still loading
    // after ten seconds. With signedIn false nothing is stored, so the controller ends signed out.
    bool begin(bool signedIn = true)
    {
        if (!sim.start())
            return false;
        Scope::Overrides overrides;
        // Requests still go through a real NetworkTransport that uses the simulator's pinned TLS
        // configuration; the wrapper around it shares requests with this World, which is what the
        // destructor hands to endScope.
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        // Without a fake clock the override is left out and the scope keeps its usual clock.
        if (fakeClock)
            overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(fakeClock));
        // The overrides are moved into the scope here, so each one has to be added above this
        // line.
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        // The session goes into storage before the auth controller is first read below, so that
        // the controller finds it when it restores.
        if (signedIn) {
            test::storeSimSession(*scope, sim);
        }
        // The lists read once the stored session is restored (or found missing).
        auto &auth = scope->read(authControllerProvider);
        return QTest::qWaitFor([&] { return !std::holds_alternative<AuthLoading>(auth.state()); }, 10000);
    }
    // Sets the body that the simulator gives for the team list; true means that the control call
    // itself succeeded. Call it before the list is first watched, or the first read may already
    // have had the usual answer.
    bool answerTeam(const QJsonValue &answer)
    {
        return sim.control("POST", QStringLiteral("/_sim/team"), {{"answer", answer}}).status == 200;
    }
    // Waits until the list's read is over.
    template <typename L> bool settled(L &list)
    {
        // Not loading is not enough, since a list with neither value nor error has no result yet.
        // A value is not enough either, since a re-read keeps the earlier one while it loads.
        return QTest::qWaitFor(
            [&] { return !list.state().loading && (list.state().hasValue() || list.state().hasError()); }, 10000);
    }
};

// A macro because QVERIFY2 returns from the function it stands in: used directly in a slot it ends
// that test, while inside a helper it would end only the helper. BEGIN(world) signs in,
// BEGIN(world, false) does not.
#define BEGIN(world, ...) QVERIFY2(world.begin(__VA_ARGS__), qPrintable(world.sim.errorString()))

} // namespace

// QtTest runs each private slot as a test and feeds a slot from the one of the same name with
// _data. The slots share no state, so they can be run alone or in another order.
class TestDirectory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSimulatorsTeamAndClients()
    {
        World world;
        BEGIN(world);
        auto team = world.scope->watch(teamProvider);
        auto clients = world.scope->watch(clientContactsProvider);
        QVERIFY(world.settled(*team));
        QVERIFY(world.settled(*clients));
        // The expected values below are the simulator's own starting data: three members, with the
        // signed-in number first and marked as self.
        const auto members = *team->state().value;
        QCOMPARE(members.size(), 3);
        QCOMPARE(members.first().primaryNumber, world.sim.number());
        QVERIFY(members.first().self);
        QCOMPARE(members.at(1).primaryNumber, QStringLiteral("202"));
        QCOMPARE(members.at(1).departmentName, QStringLiteral("Sales"));
        QVERIFY(!members.at(1).self);
        QCOMPARE(clients->state().value->first().phoneNumber, QStringLiteral("+48 600-100-200"));
        // One GET shows that watching the team and waiting for both lists caused no second read.
        QCOMPARE(world.sim.requests(teamPath, QStringLiteral("GET")).size(), 1);
    }

    // Each row is one whole answer body. With count -1 or 0 the test returns before it looks at
    // numbers, onBreak and presence, so those columns are only fillers there.
    void teamAnswers_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<int>("count"); // -1: the list fails
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<bool>("onBreak");
        QTest::addColumn<TeamPresence>("presence");
        // From "201", "201", "200" and 5 only "200" is left: 201 is the primary number and is
        // dropped both times, and 5 is not text. The odd element does not fail the list.
        QTest::newRow("other numbers only")
            << QJsonValue(QJsonArray{member("201", {{"numbers", QJsonArray{"201", "201", "200", 5}}})}) << 1
            << QStringList{"200"} << false << TeamPresence::available;
        // A break is kept in its own flag and leaves the presence word as it was.
        QTest::newRow("a break beside available") << QJsonValue(QJsonArray{member("201", {{"availability", "break"}})})
                                                  << 1 << QStringList{} << true << TeamPresence::available;
        // The word in_call reads as busy. An availability that is not text counts as no break
        // rather than as an error.
        QTest::newRow("in a call, unknown words")
            << QJsonValue(QJsonArray{member("201", {{"presence", "in_call"}, {"availability", 1}})}) << 1
            << QStringList{} << false << TeamPresence::busy;
        // Null in an optional field reads like a missing one, so the member is still accepted.
        QTest::newRow("nulls") << QJsonValue(QJsonArray{member(
            "201",
            {{"personId", QJsonValue::Null}, {"departmentName", QJsonValue::Null}, {"numbers", QJsonValue::Null}})})
                               << 1 << QStringList{} << false << TeamPresence::available;
        // An empty array is a valid answer, unlike the failing rows below.
        QTest::newRow("empty") << QJsonValue(QJsonArray{}) << 0 << QStringList{} << false << TeamPresence::unknown;
        // The self flag is required, and one member without it fails the whole list.
        QTest::newRow("no self") << QJsonValue(QJsonArray{member("201", {{"self", "<none>"}})}) << -1 << QStringList{}
                                 << false << TeamPresence::unknown;
        // The top level has to be an array; an object around one is refused even though the array
        // inside is empty.
        QTest::newRow("an object") << QJsonValue(QJsonObject{{"members", QJsonArray{}}}) << -1 << QStringList{} << false
                                   << TeamPresence::unknown;
        // The first member is valid but is not kept: one bad element fails the whole list instead
        // of being skipped.
        QTest::newRow("an element not an object")
            << QJsonValue(QJsonArray{member("201"), "202"}) << -1 << QStringList{} << false << TeamPresence::unknown;
    }
    void teamAnswers()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(int, count);
        QFETCH(QStringList, numbers);
        QFETCH(bool, onBreak);
        QFETCH(TeamPresence, presence);
        World world;
        BEGIN(world);
        // Set before the list is watched below, so that the first and only read gets this answer.
        QVERIFY(world.answerTeam(answer));
        // The list as read (the team shown lays live presence over it once that is known).
        auto team = world.scope->watch(teamListProvider);
        QVERIFY(world.settled(*team));
        const auto &state = team->state();
        // The request itself succeeded, so the error carries HTTP status 200 beside the code for
        // an invalid response, and no partial list is left as a value.
        if (count < 0) {
            QVERIFY(!state.hasValue());
            QVERIFY(state.hasError());
            QCOMPARE(state.error->code(), ApiException::responseInvalid);
            QCOMPARE(state.error->statusCode(), 200);
            return;
        }
        QVERIFY(!state.hasError());
        QCOMPARE(state.value->size(), count);
        // An empty list has no first member to look at.
        if (count == 0)
            return;
        const auto &m = state.value->first();
        QCOMPARE(m.numbers, numbers);
        QCOMPARE(m.onBreak, onBreak);
        QCOMPARE(m.presence, presence);
    }

    // Signed out, both lists settle with an empty value rather than an error or endless loading,
    // so a view can treat them like any other list.
    void signedOutListsAreEmptyWithoutARequest()
    {
        World world;
        BEGIN(world, false);
        auto team = world.scope->watch(teamProvider);
        auto clients = world.scope->watch(clientContactsProvider);
        // Compares only which alternative the state holds, not what is in it.
        QCOMPARE(world.scope->read(authControllerProvider).state().index(), AuthState(AuthSignedOut{}).index());
        QVERIFY(world.settled(*team));
        QVERIFY(world.settled(*clients));
        QCOMPARE(team->state().value->size(), 0);
        QCOMPARE(clients->state().value->size(), 0);
        // Checked after both lists have settled, so a request made to fill them would already have
        // been seen.
        QVERIFY(world.sim.requests(teamPath).isEmpty());
        QVERIFY(world.sim.requests(contactsPath).isEmpty());
    }

    // The empty list shown while signed out is not an earlier result worth keeping: after signing
    // in, a failed read leaves only the error. Compare aFailedReReadKeepsTheEarlierList, where a
    // list that was really read stays.
    void aFailedFirstReadAfterSigningInShowsItsError()
    {
        World world;
        BEGIN(world, false);
        auto team = world.scope->watch(teamProvider);
        QVERIFY(world.settled(*team));
        QCOMPARE(team->state().value->size(), 0);
        // Has to be in place before the restore, since signing in is what makes the list read
        // again.
        QVERIFY(world.sim.failWithCode(QStringLiteral("GET"), teamPath, 503, QStringLiteral("MOBILE_UNAVAILABLE"),
                                       QStringLiteral("down")));
        auto &store = world.scope->read(secureSessionStoreProvider);
        // begin() has already finished restoring with nothing stored, so the session and the trust
        // are written by hand, both before restore() is called again.
        testing::waitFor(store.write(StoredSession{world.sim.apiUrl(), world.sim.issueSession(world.sim.number())}));
        testing::waitFor(
            store.writeTrust(PbxTrust{world.sim.pin(), QString::fromLatin1(world.sim.caPem()), false, std::nullopt}));
        auto &auth = world.scope->read(authControllerProvider);
        testing::waitFor(auth.restore());
        QVERIFY(isSignedIn(auth.state()));
        // The test never calls reload(); the list reads anew because the auth state changed.
        QTRY_VERIFY(team->state().hasError());
        QVERIFY(!team->state().loading);
        QVERIFY(!team->state().hasValue());
        QCOMPARE(team->state().error->statusCode(), 503);
    }

    // Follows one list through a good read, a failed one and a good one. The value stays from the
    // first read on, while the error comes and goes.
    void aFailedReReadKeepsTheEarlierList()
    {
        World world;
        BEGIN(world);
        auto team = world.scope->watch(teamProvider);
        QVERIFY(world.settled(*team));
        QCOMPARE(team->state().value->size(), 3);
        QVERIFY(world.sim.failWithCode(QStringLiteral("GET"), teamPath, 503, QStringLiteral("MOBILE_UNAVAILABLE"),
                                       QStringLiteral("down")));
        team->reload();
        // Checked right after reload() without running the event loop, so the loading flag is set
        // inside the call and the old list is still shown with it.
        QVERIFY(team->state().loading);
        QCOMPARE(team->state().value->size(), 3);
        QTRY_VERIFY(!team->state().loading);
        QCOMPARE(team->state().value->size(), 3);
        QCOMPARE(team->state().error->statusCode(), 503);
        // Try again reads it afresh.
        team->reload();
        // The old error is gone as soon as the new read starts, not only once it has succeeded.
        QVERIFY(!team->state().hasError());
        QTRY_VERIFY(!team->state().loading);
        QVERIFY(!team->state().hasError());
        // Three GETs: the first read, the failed one and the retry. The simulator's failure was
        // used up by the second.
        QCOMPARE(world.sim.requests(teamPath, QStringLiteral("GET")).size(), 3);
    }

    // teamProvider shows the list from teamListProvider with the live presence table over it;
    // members the table says nothing new about keep what the list said.
    void livePresenceIsLaidOverTheTeam()
    {
        World world;
        BEGIN(world);
        // Puts 203 on a break before the list is first read, so the list itself says onBreak and
        // the live table has something to override.
        QVERIFY(world.sim
                    .control("POST", QStringLiteral("/_sim/presence"),
                             {{"number", "203"}, {"presence", "available"}, {"availability", "break"}})
                    .status
                == 200);
        auto team = world.scope->watch(teamProvider);
        QVERIFY(world.settled(*team));
        // A copy, so it still holds the earlier values when the team has changed.
        const auto before = *world.scope->read(teamListProvider).state().value;
        QVERIFY(before.at(2).onBreak);
        auto &live = world.scope->read(colleaguePresenceProvider);
        // The first table has to be in, with no load under way, before the change below; otherwise
        // the load() that follows could not be told from the first one.
        QVERIFY(QTest::qWaitFor([&] { return live.state().version && !live.loading(); }, 10000));
        // The live table says otherwise for 202 and 203; 201 is left as the list has it.
        QVERIFY(world.sim
                    .control("POST", QStringLiteral("/_sim/colleague-presence"),
                             {{"changes",
                               QJsonArray{QJsonObject{{"number", "203"}, {"presence", "busy"}},
                                          QJsonObject{{"number", "202"}, {"presence", "break"}}}},
                              {"event", false}})
                    .status
                == 200);
        // The change was posted with event false, so the test fetches the table itself.
        testing::waitFor(live.load());
        QCOMPARE(live.state().version, QStringLiteral("v2"));
        const auto after = *team->state().value;
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0).presence, before.at(0).presence);
        // A live break sets both the presence and the flag, whereas the list reports a break
        // through the flag alone.
        QCOMPARE(after.at(1).presence, TeamPresence::onBreak);
        QVERIFY(after.at(1).onBreak);
        // The list had 203 available with onBreak true; the live busy replaces the presence and
        // also clears the flag.
        QCOMPARE(after.at(2).presence, TeamPresence::busy);
        QVERIFY(!after.at(2).onBreak);
        // The list as read is left as it was.
        QVERIFY(world.scope->read(teamListProvider).state().value->at(2).onBreak);
    }

    void presenceNeverTurnsAFailedListIntoData()
    {
        World world;
        BEGIN(world);
        // A member without "self": the list fails, while the presence table still lists 202.
        QVERIFY(world.answerTeam(QJsonArray{member("202", {{"self", "<none>"}})}));
        auto team = world.scope->watch(teamProvider);
        QVERIFY(world.settled(*team));
        auto &live = world.scope->read(colleaguePresenceProvider);
        QVERIFY(QTest::qWaitFor([&] { return live.state().version && !live.loading(); }, 10000));
        // With an empty table the checks below would prove nothing, as there would be no presence
        // to lay over the failed list.
        QVERIFY(!live.state().bySubscriber.isEmpty());
        QVERIFY(team->state().hasError());
        QVERIFY(!team->state().hasValue());
    }

    void aPresenceChangeOnTheChatStreamShowsWithoutAPoll()
    {
        World world;
        // Set before BEGIN, because begin() reads fakeClock only while it builds the scope.
        world.fakeClock = std::make_shared<FakeClock>();
        BEGIN(world);
        auto team = world.scope->watch(teamProvider);
        auto chat = world.scope->watch(chatControllerProvider);
        QVERIFY(world.settled(*team));
        auto &live = world.scope->read(colleaguePresenceProvider);
        QVERIFY(QTest::qWaitFor([&] { return live.state().version && !live.loading(); }, 10000));
        // The stream has to be live before the change is posted, so that the change can arrive
        // over it.
        QVERIFY(QTest::qWaitFor([&] { return chat->state().link == ChatLink::live; }, 15000));
        QCOMPARE(team->state().value->at(2).presence, TeamPresence::available);
        QVERIFY(
            world.sim
                .control("POST", QStringLiteral("/_sim/colleague-presence"), {{"number", "203"}, {"presence", "busy"}})
                .status
            == 200);
        QTRY_COMPARE_WITH_TIMEOUT(team->state().value->at(2).presence, TeamPresence::busy, 10000);
        QCOMPARE(live.state().version, QStringLiteral("v2"));
        // The only GET is the first load, so the change to v2 came over the stream and not from a
        // poll.
        QCOMPARE(world.sim.requests(QStringLiteral("/api/v1/mobile/presence"), QStringLiteral("GET")).size(), 1);
    }

    // A presence frame whose change has a presence that is no text: nothing of it is applied, the
    // chat stream's handler reports it, and the stream goes on with the next change.
    void aPresenceFrameThatCannotBeAppliedIsReported()
    {
        World world;
        world.fakeClock = std::make_shared<FakeClock>();
        BEGIN(world);
        auto team = world.scope->watch(teamProvider);
        auto chat = world.scope->watch(chatControllerProvider);
        QVERIFY(world.settled(*team));
        auto &live = world.scope->read(colleaguePresenceProvider);
        QVERIFY(QTest::qWaitFor([&] { return live.state().version && !live.loading(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return chat->state().link == ChatLink::live; }, 15000));
        // One line: the frame's data goes out as one "data:" line of the stream.
        const QString frame = QStringLiteral(R"({"version": "v9", "previousVersion": "v1", "changes": )"
                                             R"([{"subscriberId": "sub-202", "presence": "busy"}, )"
                                             R"({"subscriberId": "sub-203", "presence": 3}]})");
        // Has to be registered before the frame is sent. QtTest also fails the test if the
        // expected message never comes, so this checks that the failure is reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Applying a presence frame failed: .*presence.*")));
        QCOMPARE(world.sim.control("POST", QStringLiteral("/_sim/colleague-presence/frame"), {{"data", frame}}).status,
                 200);
        QVERIFY(
            world.sim
                .control("POST", QStringLiteral("/_sim/colleague-presence"), {{"number", "203"}, {"presence", "busy"}})
                .status
            == 200);
        // Frames come in order: once the change is shown, the frame before it was handled.
        QTRY_COMPARE_WITH_TIMEOUT(team->state().value->at(2).presence, TeamPresence::busy, 10000);
        // The version is v2 and not the v9 of the bad frame, so that frame's version was not taken
        // either.
        QCOMPARE(live.state().version, QStringLiteral("v2"));
        // The bad frame's first change, 202 busy, was valid by itself; 202 is still available, so
        // a frame is applied whole or not at all.
        QCOMPARE(live.state().byNumber.value(QStringLiteral("202")), TeamPresence::available);
        QCOMPARE(chat->state().link, ChatLink::live);
        // A single GET means that the stream was not closed and opened again after the bad frame.
        QCOMPARE(world.sim.requests(QStringLiteral("/api/v1/mobile/chat/events"), QStringLiteral("GET")).size(), 1);
    }

    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("clientWithoutCompany");
        QTest::newRow("empty") << "" << true << true << true;
        QTest::newRow("name part") << "nowak" << true << false << false;
        // Nothing matches, although the member is called Anna Nowak: the record's text is lowered
        // for the comparison but the query is not, so a caller has to pass it in lower case.
        QTest::newRow("upper case") << "Anna" << false << false << false;
        QTest::newRow("number part") << "201" << true << false << false;
        // The query is found in "+48 600-100-200" as written, hyphens included.
        QTest::newRow("client number") << "600-100" << false << true << true;
        // Found only through the organization, so the match goes away once that is reset.
        QTest::newRow("company") << "trading" << false << true << false;
    }
    void matching()
    {
        QFETCH(QString, query);
        // This local hides the helper member() inside the slot; the record below is built from
        // plain JSON.
        QFETCH(bool, member);
        QFETCH(bool, client);
        QFETCH(bool, clientWithoutCompany);
        const auto anna = TeamMember::fromJson(QJsonObject{{"subscriberId", "s"},
                                                           {"displayName", "Anna Nowak"},
                                                           {"primaryNumber", "201"},
                                                           {"presence", "available"},
                                                           {"self", false}});
        auto marta = ClientContact::fromJson(QJsonObject{{"id", "c"},
                                                         {"displayName", "Marta"},
                                                         {"phoneNumber", "+48 600-100-200"},
                                                         {"organization", "Example Trading"}});
        QCOMPARE(anna.matches(query), member);
        QCOMPARE(marta.matches(query), client);
        marta.organization.reset();
        QCOMPARE(marta.matches(query), clientWithoutCompany);
    }

    // Colleagues' and clients' names lose the controls that would reorder what they read.
    void namesWithoutDirectionControls()
    {
        // U+202E makes the text after it run right to left, so "fdp.exe" would be displayed as
        // "exe.pdf". The escape takes exactly four hex digits, so the f after it belongs to the
        // name.
        const auto member = TeamMember::fromJson(QJsonObject{{"subscriberId", "s"},
                                                             {"displayName", "Anna \u202Efdp.exe"},
                                                             {"primaryNumber", "201"},
                                                             {"presence", "available"},
                                                             {"self", false}});
        QCOMPARE(member.displayName, QStringLiteral("Anna fdp.exe"));
        // Here the controls are an isolate pair at both ends of the name, and both are removed.
        const auto client = ClientContact::fromJson(
            QJsonObject{{"id", "c"}, {"displayName", "\u2066Marta\u2069"}, {"phoneNumber", "600100200"}});
        QCOMPARE(client.displayName, QStringLiteral("Marta"));
    }
};

// The moc file is included below because a class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TestDirectory)
#include "test_directory.moc"
