// The auth controller against the simulated PBX over pinned TLS, with secure storage and time faked.

#include "auth_test_world.h"

#include "core/detached_task.h"
#include "core/pbx_link.h"
#include "core/testing/canned_transport.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_api.h"
#include "features/auth/authenticated_client.h"
#include "features/chat/sync/chat_push_registration.h"
#include "features/phone/push/push_registration.h"

#include <QSignalSpy>
#include <QTest>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

namespace {

// Counts the tries at reading the stored session by the fake's log entries for the address key.
// This works as long as a try reads that key exactly once; reading it twice or skipping it would
// shift the counts compared in the tests below.
int attempts(const testing::FakeSecureStorage &fake)
{
    // The cast is for QCOMPARE, which wants the same type on both sides: the list counts in
    // qsizetype, the expected values are plain int literals.
    return int(fake.log.count(QStringLiteral("read ") + SecureSessionStore::apiUrlKey));
}

// A storage that refuses to write one key.
class RefusingStorage final : public SecureKeyValueStorage {
public:
    explicit RefusingStorage(QString refusedKey)
        : refused(std::move(refusedKey))
    {
    }
    vq::Task<std::optional<QString>> read(QString key) override { co_return co_await inner.read(key); }
    // A coroutine, so the refusal reaches the caller when the write is awaited, as a failure of a
    // real storage would.
    vq::Task<> write(QString key, QString value) override
    {
        // The refused key throws before the inner storage is touched, so neither the values nor
        // the log of inner shows the attempt.
        if (key == refused)
            throw SecureStorageException(QStringLiteral("refused"), true);
        co_await inner.write(key, value);
    }
    // Removing is not refused, even for the refused key. That lets the controller clear an old
    // token whose replacement it cannot write.
    vq::Task<> remove(QString key) override { co_await inner.remove(key); }

    // Public so that tests can seed values and read the log directly, past the refusal: an old
    // access token can be in place although writing that key is refused.
    testing::FakeSecureStorage inner;
    // Compared on each write, so a test can clear it midway and the next write of the key goes
    // through.
    QString refused;
};

// Gives null when the state holds another alternative. The pointer aims into the variant passed
// in, so use it only while that state object lives and has not been replaced by a later change.
template <typename T> const T *as(const AuthState &state) { return std::get_if<T>(&state); }

} // namespace

// One simulator serves the whole run, while each test builds its own AuthTestWorld. Storage, clock
// and controller therefore start fresh, and the simulator is the one thing to put back between
// tests.
class AuthControllerTest : public QObject {
    Q_OBJECT
    PbxSimFixture sim;

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        // A failure here makes Qt Test skip the test functions, so a simulator that does not start
        // shows up once, with its own error text.
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    // Qt Test calls this before each test function and before each row of a data table.
    // Expectations such as exactly one pairing request count from this point.
    void init() { QVERIFY(sim.reset()); }

    // The tries fall at 0, 2, 4 and 6 s of fake time. The first three fail and the fourth finds
    // the session, so the user is signed in without doing anything.
    void threeUnavailableReadsThenSignsIn()
    {
        AuthTestWorld world;
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        world.fake->failReads(3);
        // Asking for the controller builds it, and it begins restoring the session by itself.
        // Stored values and planned failures must be in place before this line, or the first try
        // would miss them.
        auto &auth = world.auth();
        QCoreApplication::processEvents();
        QCOMPARE(attempts(*world.fake), 1);

        world.clock->advance(2s);
        world.clock->advance(2s);
        // Compared without waiting: advancing the fake clock runs the due retry before it returns.
        QCOMPARE(attempts(*world.fake), 3);
        // One millisecond short of the pause nothing may happen; the last millisecond then brings
        // the fourth try. Together the two steps fix the pause at exactly 2 s.
        world.clock->advance(1999ms);
        QCOMPARE(attempts(*world.fake), 3);
        QVERIFY(std::holds_alternative<AuthLoading>(auth.state()));
        world.clock->advance(1ms);
        QCOMPARE(attempts(*world.fake), 4);

        // Only the storage retries run on the fake clock. The identity request goes over a real
        // connection to the simulator, so this has to wait in real time.
        QTRY_VERIFY(isSignedIn(auth.state()));
        const auto *in = as<AuthSignedIn>(auth.state());
        QCOMPARE(in->identity.primaryNumber, sim.number());
        QCOMPARE(in->session.apiUrl, sim.apiUrl());
        QCOMPARE(in->trust->tlsPin, sim.pin());
        // The fetched identity is cached for the next start.
        QTRY_VERIFY(world.fake->values.contains(SecureSessionStore::identityKey));
    }

    void sixtyUnavailableReadsGoOffline()
    {
        AuthTestWorld world;
        AuthTestWorld::storeSession(*world.fake, sim, QStringLiteral("kept"));
        // Far more failures than the controller has tries, so the storage does not recover during
        // the test.
        world.fake->failReads(1000);
        auto &auth = world.auth();
        QCoreApplication::processEvents();
        // The first try needs no pause, so 58 pauses make 59 tries: with a limit of 60 the loop
        // runs from 1 to 58. The last pause is left for the step below, where the state must
        // change.
        for (int pause = 1; pause < kSecureStorageReadAttempts - 1; ++pause)
            world.clock->advance(2s);
        QCOMPARE(attempts(*world.fake), 59);
        QVERIFY(std::holds_alternative<AuthLoading>(auth.state()));
        world.clock->advance(2s);
        QCOMPARE(attempts(*world.fake), 60);
        QCOMPARE(auth.state(), AuthState(AuthOffline{}));
        // Giving up is final until someone asks again: an hour later no further try has been made.
        world.clock->advance(1h);
        QCOMPARE(attempts(*world.fake), 60);
        // Going offline because the storage could not be read must not cost the user the session,
        // so the token is still there for a later restore.
        QCOMPARE(world.fake->values.value(SecureSessionStore::accessTokenKey), QStringLiteral("kept"));
    }

    // No secret store in the session at all: no retries (nothing will unlock), offline at once with the
    // mark the offline page reads; trying again reads once more.
    void missingSecretStoreGoesOfflineAtOnce()
    {
        AuthTestWorld world;
        world.fake->missing = true;
        auto &auth = world.auth();
        QTRY_COMPARE(auth.state(), AuthState(AuthOffline{std::nullopt, true}));
        QCOMPARE(attempts(*world.fake), 1);
        world.clock->advance(1h);
        // A locked storage would have been read again after 2 s. An unchanged count after an hour
        // shows that no retry is pending.
        QCOMPARE(attempts(*world.fake), 1);

        // A restore asked for by hand makes one read, taking the count from 1 to 2, and ends
        // offline again because the store is still missing.
        testing::waitFor(auth.restore());
        QCOMPARE(auth.state(), AuthState(AuthOffline{std::nullopt, true}));
        QCOMPARE(attempts(*world.fake), 2);
        world.fake->missing = false;
        testing::waitFor(auth.restore());
        // The store is there now but holds no session. The false says that the user is simply
        // signed out, not that the PBX ended a session.
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
    }

    void rejectedSessionSignsOutAndWipes()
    {
        AuthTestWorld world;
        const QString token = sim.issueSession(sim.number());
        AuthTestWorld::storeSession(*world.fake, sim, token);
        // Revoked before the controller exists, so the first identity request already meets the
        // rejection.
        QVERIFY(sim.revokeSession(token));
        auto &auth = world.auth();
        // Connected before the event loop runs again. The outcome depends on a network answer, so
        // the change to signed out cannot slip past the spy.
        QSignalSpy changes(&auth, &AuthController::stateChanged);
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{true}));
        QCOMPARE(AuthTestWorld::sessionKeys(*world.fake), QStringList());
        QCOMPARE(world.wipes, 1);
        // A rejection is an answer, not an outage: the request is not repeated.
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/session"), QStringLiteral("GET")).size(), 1);
        // The state goes straight from loading to signed out, so listeners are told once and see
        // no signed-in moment in between.
        QCOMPARE(changes.count(), 1);
    }

    void cachedIdentityKeepsUserSignedInWhilePbxIsUnreachable_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("cached identity") << true;
        QTest::newRow("no cached identity") << false;
    }
    void cachedIdentityKeepsUserSignedInWhilePbxIsUnreachable()
    {
        QFETCH(bool, cached);
        // The link's own TLS, through a transport that tells when the request ended.
        auto network = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()));
        // This transport replaces the link's own for the PBX clients, so it has to bring the
        // simulator's pinned TLS settings with it.
        AuthTestWorld world({}, network);
        AuthTestWorld::storeSession(*world.fake, sim, QStringLiteral("token"));
        // A port nobody serves on the same private host.
        world.fake->values.insert(SecureSessionStore::apiUrlKey, QStringLiteral("https://127.0.0.1:1/api"));
        if (cached) {
            world.fake->values.insert(
                SecureSessionStore::identityKey,
                QStringLiteral(R"({"subscriber": {"id": "s1", "label": "Anna", "primaryNumber": "201"}})"));
        }
        auto &auth = world.auth();
        QSignalSpy changes(&auth, &AuthController::stateChanged);
        if (cached) {
            // The cached identity is enough to sign in. The request that fails against the dead
            // port comes on top and must not undo it.
            QTRY_VERIFY(isSignedIn(auth.state()));
            QCOMPARE(as<AuthSignedIn>(auth.state())->identity.label, QStringLiteral("Anna"));
            // The identity request fails; the state stays.
            QTRY_COMPARE(network->finished(), 1);
            // One more pass of the event loop lets anything posted by the failed request run
            // before the state is checked again.
            QCoreApplication::processEvents();
            QVERIFY(isSignedIn(auth.state()));
            QCOMPARE(changes.count(), 1);
        } else {
            // Without a cached identity there is nobody to show, so the state is offline. It
            // carries no link failure, because an unreachable PBX says nothing against the stored
            // trust.
            QTRY_COMPARE(auth.state(), AuthState(AuthOffline{}));
        }
        // Holds for both rows: a PBX that cannot be reached is no reason to drop the stored token.
        QCOMPARE(world.fake->values.value(SecureSessionStore::accessTokenKey), QStringLiteral("token"));
    }

    void storedTrustIsCheckedAgainstThePbx_data()
    {
        QTest::addColumn<bool>("authorityStored");
        QTest::addColumn<bool>("otherPin");
        QTest::addColumn<bool>("otherAuthorityServed");
        QTest::addColumn<bool>("cached");
        // "in", or the offline failure ("none", "certificateChanged", "certificateRejected").
        QTest::addColumn<QString>("outcome");
        QTest::newRow("pin only: authority fetched and stored") << false << false << false << false << "in";
        QTest::newRow("pin only, PBX now has another authority")
            << false << true << false << false << "certificateChanged";
        // The cached identity gives way: a workspace that cannot reach its PBX would be a dead end.
        QTest::newRow("other server certificate, cached identity")
            << true << false << true << true << "certificateRejected";
        // The same outcome as the row before, which shows that a cached identity makes no
        // difference once the certificate is rejected.
        QTest::newRow("other server certificate, no cache") << true << false << true << false << "certificateRejected";
    }
    void storedTrustIsCheckedAgainstThePbx()
    {
        QFETCH(bool, authorityStored);
        QFETCH(bool, otherPin);
        QFETCH(bool, otherAuthorityServed);
        QFETCH(bool, cached);
        QFETCH(QString, outcome);
        auto requests = std::make_shared<testing::WatchedTransport::Counts>();
        // The transport argument stays empty and the counters are passed instead. A transport
        // given there would take the place of the link's own, and the stored pin and authority
        // would no longer decide the outcome.
        AuthTestWorld world({}, {}, requests);
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        if (!authorityStored)
            world.fake->values.remove(SecureSessionStore::tlsAuthorityKey);
        // Gives 64 hex digits that do not match the simulator's pin. With the authority removed as
        // well, the one fetched from the PBX has to be measured against this pin.
        if (otherPin)
            world.fake->values.insert(SecureSessionStore::tlsPinKey, QStringLiteral("ef").repeated(32));
        if (cached) {
            world.fake->values.insert(
                SecureSessionStore::identityKey,
                QStringLiteral(R"({"subscriber": {"id": "s1", "label": "Anna", "primaryNumber": "201"}})"));
        }
        // Set before the controller is built, because its first request already needs to meet the
        // certificate of this row.
        QVERIFY(sim.useOtherAuthority(otherAuthorityServed));
        auto &auth = world.auth();
        // With a cached identity the state settles before the identity request ends: wait for both.
        QTRY_VERIFY(!std::holds_alternative<AuthLoading>(auth.state()) && requests->finished == requests->sent);
        // Switched back before the checks, since a failed QVERIFY leaves the function at once and
        // would skip a line further down.
        QVERIFY(sim.useOtherAuthority(false));
        if (outcome == QLatin1String("in")) {
            QVERIFY(isSignedIn(auth.state()));
            // Matters most for the row without a stored authority: the value was removed above, so
            // a certificate found here was fetched from the PBX and written back.
            QVERIFY(
                world.fake->values.value(SecureSessionStore::tlsAuthorityKey).contains(QStringLiteral("CERTIFICATE")));
        } else {
            // Any outcome other than "in" and "certificateChanged" is taken as a rejected
            // certificate, so a new kind of row needs a case of its own here.
            const auto failure = outcome == QLatin1String("certificateChanged") ? PbxLinkFailure::certificateChanged
                                                                                : PbxLinkFailure::certificateRejected;
            // Waits, because the row with a cached identity may still be signed in when the
            // request ends and goes offline only after that.
            QTRY_COMPARE(auth.state(), AuthState(AuthOffline{failure}));
            // A certificate problem blocks the connection but does not end the session, so the
            // token stays stored.
            QVERIFY(world.fake->values.contains(SecureSessionStore::accessTokenKey));
        }
    }

    void signInWithNumberAndPassword()
    {
        AuthTestWorld world;
        auto &auth = world.auth();
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        auto &resolver = world.scope->read(pbxLinkResolverProvider);
        // Resolved without an expected pin, so the certificate is accepted on first use. That is
        // why the first-use mark is stored as "true" below, while pairing with a pin stores
        // "false".
        const PbxLink link = testing::waitFor(resolver.resolve(sim.apiUrl(), std::nullopt));
        try {
            testing::waitFor(auth.login(link, sim.number(), QStringLiteral("wrong")));
            // Reached only when the login did not throw. QFAIL records the failure and returns, so
            // the catch below cannot hide it.
            QFAIL("signed in");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), 401);
        }
        // A 401 for a wrong password must not be mistaken for a session the PBX ended, so the
        // state keeps its false and nothing is stored.
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        QCOMPARE(AuthTestWorld::sessionKeys(*world.fake), QStringList());

        testing::waitFor(auth.login(link, sim.number(), sim.appPassword()));
        QVERIFY(isSignedIn(auth.state()));
        QCOMPARE(world.fake->values.value(SecureSessionStore::tlsFirstUseKey), QStringLiteral("true"));
        // The rejected try was recorded too, so the successful login is the last of the recorded
        // requests, not the first.
        const auto body = sim.requests(QStringLiteral("/api/v1/mobile/login"), QStringLiteral("POST"))
                              .last()
                              .toObject()
                              .value(QStringLiteral("json"))
                              .toObject();
        QCOMPARE(body.value(QStringLiteral("number")).toString(), sim.number());
        QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
    }

    void newAvailabilityKeepsTheSessionClient()
    {
        AuthTestWorld world;
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        auto &auth = world.auth();
        auto &session = world.scope->read(authenticatedClientProvider);
        QTRY_VERIFY(isSignedIn(auth.state()));
        // Watches only from here on, so the client built by signing in does not count as a
        // rebuild.
        QSignalSpy rebuilt(&session, &AuthenticatedClient::changed);
        AccountApi api(*session.client());
        const auto identity = testing::waitFor(api.setAvailability(EmployeeAvailability::onBreak));
        QCOMPARE(identity.person->availability, EmployeeAvailability::onBreak);
        // Changes the identity but neither the token nor the trust. The session client depends on
        // those two, so requests already using it can go on undisturbed.
        auth.updateIdentity(identity);
        QCOMPARE(std::get<AuthSignedIn>(auth.state()).identity.person->availability, EmployeeAvailability::onBreak);
        QCOMPARE(rebuilt.count(), 0);
        // The availability onBreak is stored as "break". The quotes in the search keep it from
        // matching part of a longer word, and the wait is there because the cache is written after
        // updateIdentity has returned.
        QTRY_VERIFY(world.fake->values.value(SecureSessionStore::identityKey).contains(QStringLiteral("\"break\"")));
    }

    void answersOfTheWrongShapeAreInvalid_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("runtime with webRtcUrl")
            << "GET"
            << "/api/v1/runtime" << QJsonValue(QJsonObject{{"webRtcUrl", "wss://pbx/ws"}}) << true;
        QTest::newRow("runtime without webRtcUrl") << "GET"
                                                   << "/api/v1/runtime" << QJsonValue(QJsonObject{}) << false;
        QTest::newRow("runtime with a number")
            << "GET"
            << "/api/v1/runtime" << QJsonValue(QJsonObject{{"webRtcUrl", 5}}) << false;
        // Token and subscriber are complete, so the missing device alone has to make the answer
        // invalid.
        QTest::newRow("pairing answer without device")
            << "POST"
            << "/api/v1/mobile/pair"
            << QJsonValue(
                   QJsonObject{{"accessToken", "t"},
                               {"subscriber", QJsonObject{{"id", "s"}, {"label", "l"}, {"primaryNumber", "201"}}}})
            << false;
        QTest::newRow("devices not a list") << "GET"
                                            << "/api/v1/mobile/devices" << QJsonValue(QJsonObject{}) << false;
    }
    void answersOfTheWrongShapeAreInvalid()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QJsonValue, answer);
        QFETCH(bool, accepted);
        AuthTestWorld world;
        auto &resolver = world.scope->read(pbxLinkResolverProvider);
        const PbxLink link = testing::waitFor(resolver.resolve(sim.apiUrl(), std::nullopt));
        // The simulator answers with status 200 and the JSON of the row, so the request itself
        // succeeds and only the shape of the answer can be at fault.
        QVERIFY(sim.fail({{"method", method}, {"path", path}, {"status", 200}, {"json", answer}}));
        // The lambda is a coroutine that captures by reference. It has a name so that the closure
        // outlives the task waitFor runs; called as a temporary, it would leave the suspended task
        // with dangling captures.
        const auto call = [&]() -> vq::Task<> {
            ConnectApi connect = world.scope->read(connectApiFactoryProvider)(link);
            // The end of the path picks the call. A new row with any other path lands in the last
            // branch and asks for the device list.
            if (path.endsWith(QLatin1String("runtime"))) {
                co_await connect.checkReachable();
            } else if (path.endsWith(QLatin1String("pair"))) {
                const DeviceIdentity device{QStringLiteral("PC"), DevicePlatform::windows, QStringLiteral("1")};
                co_await connect.pair(QStringLiteral("x"), device, std::nullopt);
            } else {
                // The token is made up. It does no harm, as the prepared answer is given whatever
                // the request carries.
                AccountApi api(linkClient(*world.scope, link, QStringLiteral("t")));
                co_await api.devices();
            }
        };
        try {
            testing::waitFor(call());
            QVERIFY(accepted);
        } catch (const ApiException &e) {
            QVERIFY(!accepted);
            QCOMPARE(e.code(), ApiException::responseInvalid);
            // The exception keeps the HTTP status, so an unusable answer can show a status of 200;
            // callers have to go by the code to recognise it.
            QCOMPARE(e.statusCode(), 200);
        }
    }

    void pairingStoresTheSessionAndForgetsThePushMarks()
    {
        AuthTestWorld world;
        // Both marks belong to an earlier session. If they survived the pairing, push would count
        // as already registered for a session the PBX has just created.
        world.fake->values.insert(kPushSyncedTokenKey, QStringLiteral("x"));
        world.fake->values.insert(chatPushSyncedKey, QStringLiteral("y"));
        auto &auth = world.auth();
        // Lets the restore started by the controller finish first, so that it cannot interfere
        // with the pairing.
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));

        const auto code = sim.newPairingCode(sim.number());
        testing::waitFor(auth.pair(sim.apiUrl(), code.value(QStringLiteral("token")).toString(), sim.pin()));
        QVERIFY(isSignedIn(auth.state()));
        const auto *in = as<AuthSignedIn>(auth.state());
        QCOMPARE(in->identity.primaryNumber, sim.number());
        QVERIFY(in->identity.device);
        // The pin came with the pairing code, so the certificate was checked against it and not
        // merely accepted on first sight.
        QCOMPARE(in->trust->firstUse, false);

        const auto &values = world.fake->values;
        QCOMPARE(values.value(SecureSessionStore::apiUrlKey), sim.apiUrl());
        QCOMPARE(values.value(SecureSessionStore::accessTokenKey), in->session.accessToken);
        QCOMPARE(values.value(SecureSessionStore::tlsPinKey), sim.pin());
        QVERIFY(values.value(SecureSessionStore::tlsAuthorityKey).contains(QStringLiteral("BEGIN CERTIFICATE")));
        QCOMPARE(values.value(SecureSessionStore::tlsFirstUseKey), QStringLiteral("false"));
        QVERIFY(!values.contains(kPushSyncedTokenKey));
        QVERIFY(!values.contains(chatPushSyncedKey));
        // The wipe runs although no session was stored before: data left by an earlier user must
        // not reach the new one.
        QCOMPARE(world.wipes, 1);

        const auto pairs = sim.requests(QStringLiteral("/api/v1/mobile/pair"), QStringLiteral("POST"));
        QCOMPARE(pairs.size(), 1);
        const auto body = pairs.first().toObject().value(QStringLiteral("json")).toObject();
        QVERIFY(!body.contains(QStringLiteral("previousAccessToken")));
        QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
    }

    void previousTokenGoesOnlyToTheSamePinnedPbx_data()
    {
        QTest::addColumn<QString>("storedAddress");
        QTest::addColumn<bool>("storedPinMatches");
        QTest::addColumn<bool>("codeHasPin");
        QTest::addColumn<bool>("sent");
        QTest::newRow("same address, same pin") << "" << true << true << true;
        // Without a pin in the code the certificate is learned anew. It turns out equal to the
        // stored pin, so the token still goes to the PBX that issued it.
        QTest::newRow("same address, pin learned again") << "" << true << false << true;
        QTest::newRow("same address, other stored pin") << "" << false << false << false;
        // The %1 takes the simulator's port. Only the host is written differently, which is enough
        // to count as another address and hold the token back.
        QTest::newRow("other address") << "https://localhost:%1/api" << true << true << false;
    }
    void previousTokenGoesOnlyToTheSamePinnedPbx()
    {
        QFETCH(QString, storedAddress);
        QFETCH(bool, storedPinMatches);
        QFETCH(bool, codeHasPin);
        QFETCH(bool, sent);
        AuthTestWorld world;
        const QString oldToken = sim.issueSession(sim.number());
        AuthTestWorld::storeSession(*world.fake, sim, oldToken);
        if (!storedAddress.isEmpty())
            world.fake->values.insert(SecureSessionStore::apiUrlKey, storedAddress.arg(sim.port()));
        if (!storedPinMatches)
            world.fake->values.insert(SecureSessionStore::tlsPinKey, QStringLiteral("ab").repeated(32));
        auto &auth = world.auth();
        // The rows end the restore in different states, so this waits only for loading to be over.
        QTRY_VERIFY(!std::holds_alternative<AuthLoading>(auth.state()));

        const auto code = sim.newPairingCode(sim.number(), codeHasPin);
        const std::optional<QString> pin = codeHasPin ? std::optional(sim.pin()) : std::nullopt;
        QVERIFY(sim.clearRequests());
        testing::waitFor(auth.pair(sim.apiUrl(), code.value(QStringLiteral("token")).toString(), pin));
        QVERIFY(isSignedIn(auth.state()));
        const auto body = sim.requests(QStringLiteral("/api/v1/mobile/pair"), QStringLiteral("POST"))
                              .first()
                              .toObject()
                              .value(QStringLiteral("json"))
                              .toObject();
        // A missing field reads as an empty string, which is what the rows without a previous
        // token expect.
        QCOMPARE(body.value(QStringLiteral("previousAccessToken")).toString(), sent ? oldToken : QString());
    }

    void pinMismatchChangesNothing()
    {
        AuthTestWorld world;
        auto &auth = world.auth();
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        const auto code = sim.newPairingCode(sim.number());
        try {
            testing::waitFor(auth.pair(sim.apiUrl(), code.value(QStringLiteral("token")).toString(),
                                       QStringLiteral("ab").repeated(32)));
            QFAIL("paired");
        } catch (const PbxLinkException &e) {
            QCOMPARE(e.failure(), PbxLinkFailure::certificateChanged);
        }
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        QCOMPARE(AuthTestWorld::sessionKeys(*world.fake), QStringList());
        // The pin is checked before anything is posted, so the pairing code is not spent and can
        // be used again.
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/pair")).size(), 0);
    }

    // The storage refuses the probe written before anything is sent: the code is not spent, the
    // state and the store are as they were, and the storage's words reach the caller.
    void refusingStoreSendsNothing()
    {
        auto storage = std::make_shared<RefusingStorage>(SecureSessionStore::probeKey);
        // With a storage passed in, the world makes no fake of its own and world.fake stays null.
        // Values and log have to be reached through storage->inner.
        AuthTestWorld world(storage);
        auto &auth = world.auth();
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        const auto code = sim.newPairingCode(sim.number());
        // Announces a warning the controller is bound to print. Qt Test also fails the test when
        // the announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Secure storage refuses to write: ")));
        try {
            testing::waitFor(auth.pair(sim.apiUrl(), code.value(QStringLiteral("token")).toString(), sim.pin()));
            QFAIL("paired");
        } catch (const SessionStorageException &e) {
            QCOMPARE(e.reason(), QStringLiteral("refused"));
        }
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/pair")).size(), 0);
        QCOMPARE(AuthTestWorld::sessionKeys(storage->inner), QStringList());
        // There is an unsaved reason only while a session is in use that could not be stored; here
        // none was begun.
        QVERIFY(!auth.unsavedReason());
    }

    // The storage takes the probe but refuses the session the PBX gave: signed in for this run, told
    // why, no old token beside the new trust; stored on the first retry after the storage takes it.
    void failedStoreKeepsTheSessionForThisRun()
    {
        // Only the token is refused. The probe goes through, so the pairing code is spent and the
        // PBX has created the session before the storage fails.
        auto storage = std::make_shared<RefusingStorage>(SecureSessionStore::accessTokenKey);
        AuthTestWorld world(storage);
        // An older session of another PBX with its own pin.
        storage->inner.values.insert(SecureSessionStore::apiUrlKey, QStringLiteral("https://10.1.1.1/api"));
        storage->inner.values.insert(SecureSessionStore::accessTokenKey, QStringLiteral("old-token"));
        storage->inner.values.insert(SecureSessionStore::tlsPinKey, QStringLiteral("cd").repeated(32));
        auto &auth = world.auth();
        QTRY_VERIFY(!std::holds_alternative<AuthLoading>(auth.state()));
        QSignalSpy told(&auth, &AuthController::unsavedReasonChanged);

        const auto code = sim.newPairingCode(sim.number());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storing the new session failed: ")));
        testing::waitFor(auth.pair(sim.apiUrl(), code.value(QStringLiteral("token")).toString(), sim.pin()));
        QVERIFY(isSignedIn(auth.state()));
        QCOMPARE(auth.unsavedReason(), std::optional(QStringLiteral("refused")));
        QCOMPARE(told.size(), 1);
        // Neither the old token nor parts of the new session may remain. An old token next to the
        // new address would be sent to the wrong PBX on the next start.
        QCOMPARE(AuthTestWorld::sessionKeys(storage->inner), QStringList());
        // A copy, since the state may be replaced while the retries run, and the values stored in
        // the end are compared with it.
        const StoredSession session = as<AuthSignedIn>(auth.state())->session;

        // Still refused 15 s later: kept, tried again later.
        world.clock->advance(AuthController::kStoreRetryInterval);
        QTRY_VERIFY(storage->inner.log.contains(QStringLiteral("write ") + SecureSessionStore::tlsPinKey));
        QCOMPARE(auth.unsavedReason(), std::optional(QStringLiteral("refused")));
        QCOMPARE(AuthTestWorld::sessionKeys(storage->inner).contains(SecureSessionStore::accessTokenKey), false);

        storage->refused.clear();
        world.clock->advance(AuthController::kStoreRetryInterval);
        QTRY_VERIFY(!auth.unsavedReason());
        QCOMPARE(storage->inner.values.value(SecureSessionStore::accessTokenKey), session.accessToken);
        QCOMPARE(storage->inner.values.value(SecureSessionStore::apiUrlKey), session.apiUrl);
        QCOMPARE(storage->inner.values.value(SecureSessionStore::tlsPinKey), sim.pin());
        QTRY_VERIFY(storage->inner.values.contains(SecureSessionStore::identityKey));
        // One signal when the reason appeared and one when it went away. The retry that failed in
        // between left the reason unchanged and told nobody.
        QCOMPARE(told.size(), 2);
    }

    // Signing out while the session is kept only for this run ends the retries with it.
    void signOutEndsTheRetries()
    {
        auto storage = std::make_shared<RefusingStorage>(SecureSessionStore::accessTokenKey);
        AuthTestWorld world(storage);
        auto &auth = world.auth();
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        const auto code = sim.newPairingCode(sim.number());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storing the new session failed: ")));
        testing::waitFor(auth.pair(sim.apiUrl(), code.value(QStringLiteral("token")).toString(), sim.pin()));
        QVERIFY(auth.unsavedReason());
        testing::waitFor(auth.logout());
        QVERIFY(!auth.unsavedReason());
        // The storage takes the token from here on, so a retry that outlived the sign-out would
        // succeed and leave its trace in the store and the log.
        storage->refused.clear();
        const qsizetype before = storage->inner.log.size();
        world.clock->advance(AuthController::kStoreRetryInterval * 2);
        // Real time for the event loop, in case the advanced clock set off work that finishes
        // later.
        QTest::qWait(100);
        // The log has not grown at all: no write was tried, not even one that failed.
        QCOMPARE(storage->inner.log.size(), before);
        QCOMPARE(AuthTestWorld::sessionKeys(storage->inner), QStringList());
    }

    void logoutSignsOutEvenWhenThePbxIsGone()
    {
        AuthTestWorld world;
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        auto &auth = world.auth();
        QTRY_VERIFY(isSignedIn(auth.state()));
        // The logout request now has nobody to answer it. Signing out must still finish and must
        // not throw.
        sim.stop();
        testing::waitFor(auth.logout());
        // Started again before the checks, so the tests that follow have a simulator even when one
        // of the checks fails.
        QVERIFY(sim.start());
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        QCOMPARE(AuthTestWorld::sessionKeys(*world.fake), QStringList());
        QCOMPARE(world.wipes, 1);
    }

    void unauthorizedSessionClientSignsOutOnce()
    {
        AuthTestWorld world;
        const QString token = sim.issueSession(sim.number());
        AuthTestWorld::storeSession(*world.fake, sim, token);
        auto &auth = world.auth();
        auto &session = world.scope->read(authenticatedClientProvider);
        QTRY_VERIFY(isSignedIn(auth.state()));
        QVERIFY(session.client());

        QVERIFY(sim.revokeSession(token));
        QSignalSpy changes(&auth, &AuthController::stateChanged);
        AccountApi first(*session.client());
        AccountApi second(*session.client());
        // Both requests are under way before either is waited for, so two rejections of the same
        // token reach the controller.
        auto a = first.devices();
        auto b = second.devices();
        QVERIFY_THROWS_EXCEPTION(ApiException, testing::waitFor(std::move(a)));
        QVERIFY_THROWS_EXCEPTION(ApiException, testing::waitFor(std::move(b)));
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{true}));
        // Both reports were posted when the requests failed, so the wait above has run them both.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(world.wipes, 1);
        // Once signed out there is no session client, so code that uses it has to check before
        // dereferencing.
        QVERIFY(!session.client());
    }

    // The PBX rejects the session's other requests once the user's sign-out has revoked it; that
    // never shows, even for a moment, as a session the PBX ended.
    void signOutByTheUserNeverReadsAsEnded()
    {
        AuthTestWorld world;
        const QString token = sim.issueSession(sim.number());
        AuthTestWorld::storeSession(*world.fake, sim, token);
        auto &auth = world.auth();
        auto &session = world.scope->read(authenticatedClientProvider);
        QTRY_VERIFY(isSignedIn(auth.state()));
        QList<AuthState> seen;
        // Records the states themselves and not just a count, so a passing "ended by the PBX"
        // would be caught even if the final state were right.
        connect(&auth, &AuthController::stateChanged, this, [&] { seen.append(auth.state()); });

        // Holds the logout answer back for 400 ms. The other request has to be rejected within
        // that time, while the sign-out is still running.
        QVERIFY(sim.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/logout"), 400));
        bool done = false;
        // The controller and the flag are passed as parameters, not captured: the closure is a
        // temporary that is gone after this statement, while the suspended coroutine keeps its
        // parameters.
        runDetached(
            [](AuthController &auth, bool &done) -> Task<> {
                co_await auth.logout();
                done = true;
            }(auth, done),
            "Signing out");
        QVERIFY(sim.revokeSession(token));
        AccountApi other(*session.client());
        QVERIFY_THROWS_EXCEPTION(ApiException, testing::waitFor(other.devices()));
        QTRY_VERIFY(done);
        QCOMPARE(seen.size(), 1);
        // The false is the point here: the rejection of the other request arrived first, yet the
        // sign-out counts as the user's own.
        QCOMPARE(seen.first(), AuthState(AuthSignedOut{false}));
        QCOMPARE(world.wipes, 1);
    }

    // The rejection is held back while the disconnect runs. If the disconnect succeeds it is
    // dropped; if it fails it takes effect and reads as a session the PBX ended, and without one
    // the user stays signed in.
    void disconnectByTheUserHoldsRejections_data()
    {
        QTest::addColumn<bool>("revokeFails");
        QTest::addColumn<bool>("rejectedMeanwhile");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<bool>("sessionEnded");
        QTest::newRow("revoked, rejected meanwhile") << false << true << true << false;
        QTest::newRow("revoked") << false << false << true << false;
        // The session stays when the PBX did not end it; a rejection of its own then counts.
        QTest::newRow("refused, rejected meanwhile") << true << true << true << true;
        QTest::newRow("refused") << true << false << false << false;
    }

    void disconnectByTheUserHoldsRejections()
    {
        QFETCH(bool, revokeFails);
        QFETCH(bool, rejectedMeanwhile);
        QFETCH(bool, signedOut);
        QFETCH(bool, sessionEnded);
        AuthTestWorld world;
        const QString token = sim.issueSession(sim.number());
        AuthTestWorld::storeSession(*world.fake, sim, token);
        auto &auth = world.auth();
        auto &session = world.scope->read(authenticatedClientProvider);
        QTRY_VERIFY(isSignedIn(auth.state()));
        const AuthState signedIn = auth.state();
        QList<AuthState> seen;
        connect(&auth, &AuthController::stateChanged, this, [&] { seen.append(auth.state()); });

        // The PBX revokes the session first, so another request of it is rejected while the
        // disconnect still waits for its answer.
        const ApiClient client = *session.client();
        bool otherRejected = false;
        // The client is copied into the closure, the rest is captured by reference. The closure is
        // a named local, so it outlives the tasks that waitFor runs with it.
        auto revoke = [&, client]() -> Task<> {
            if (rejectedMeanwhile) {
                if (sim.revokeSession(token)) {
                    AccountApi other(client);
                    try {
                        co_await other.devices();
                    } catch (const ApiException &e) {
                        otherRejected = e.statusCode() == 401;
                    }
                    // The session client reports the rejection in a posted call: it reaches the
                    // controller while the disconnect still runs.
                    QCoreApplication::sendPostedEvents();
                }
            }
            // Thrown after the rejection above, so in the row with both flags the controller
            // already holds a 401 when it learns that the disconnect itself failed with 503.
            if (revokeFails)
                throw ApiException(503, QStringLiteral("unavailable"), QStringLiteral("Try later."));
        };
        if (revokeFails)
            QVERIFY_THROWS_EXCEPTION(ApiException, testing::waitFor(auth.disconnectByUser(revoke)));
        else
            testing::waitFor(auth.disconnectByUser(revoke));
        // Makes sure the row tested what it says: without a real 401 in between, the checks below
        // could pass for the wrong reason.
        QCOMPARE(otherRejected, rejectedMeanwhile);

        if (!signedOut) {
            // The disconnect failed and nothing was rejected, so the state equals the one before
            // and no signal was sent.
            QCOMPARE(auth.state(), signedIn);
            QVERIFY(seen.isEmpty());
            return;
        }
        const AuthState after = AuthSignedOut{sessionEnded};
        QCOMPARE(auth.state(), after);
        // Holds also when a rejection was held back: listeners see one change, straight to the
        // final state.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), after);
    }

    void laterRestoreWins()
    {
        auto network = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()));
        AuthTestWorld world({}, network);
        AuthTestWorld::storeSession(*world.fake, sim, sim.issueSession(sim.number()));
        // The delay keeps the first restore waiting for its identity long enough for the second to
        // start and finish.
        QVERIFY(sim.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/session"), 400));
        auto &auth = world.auth();
        QCoreApplication::processEvents();
        // The first restore now waits for the identity; the second replaces it.
        world.fake->values.remove(SecureSessionStore::accessTokenKey);
        // With the token gone, this restore ends signed out without a request of its own. The one
        // finished request counted below is therefore that of the first restore.
        testing::waitFor(auth.restore());
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        // The first restore's late answer arrives and changes nothing.
        QTRY_COMPARE(network->finished(), 1);
        QCoreApplication::processEvents();
        // The session was valid, so the late answer would have signed the user in if the
        // controller had still listened to the first restore.
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
    }
};

// A QCoreApplication is enough: the tests need an event loop for the network, timers and posted
// calls, but no window.
QTEST_GUILESS_MAIN(AuthControllerTest)
#include "test_auth_controller.moc"
