// The auth controller's rules on canned PBX answers instead of the simulator: restore, rejection,
// an unreachable PBX with and without a cached identity, and sign-in, in milliseconds each. The
// simulator tests (test_auth_controller) stay as the end-to-end checks.

#include "app/root/composition.h"
#include "core/pbx_tls.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_wipe.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vq;
using testing::CannedAnswer;

namespace {

const QString apiUrl = QStringLiteral("https://10.0.0.5/api");
const QString identityPath = QStringLiteral("/api/v1/mobile/session");
// Only its pin matters to the link; the canned transport performs no TLS.
const QString authority = QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n");
// Serves as the PBX's answer body, as the cached identity in storage and, copied and extended, as
// the sign-in answer. The tests compare the label with a literal, so a change here has to be made
// there too.
const QJsonObject identity{
    {"subscriber", QJsonObject{{"id", "s1"}, {"label", "Anna Nowak"}, {"primaryNumber", "201"}}}};

// One world per test: a fake clock, canned PBX, in-memory storage and the application scope built
// over them. The scope is declared last, so it is destroyed first, while the fakes and the wipe
// counter it uses still exist. The wipe override holds this object's address, so a world must stay
// where it was built.
struct CannedWorld {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<testing::CannedTransport> pbx = std::make_shared<testing::CannedTransport>();
    std::shared_ptr<testing::FakeSecureStorage> storage = std::make_shared<testing::FakeSecureStorage>();
    int wipes = 0;
    std::unique_ptr<Scope> scope;

    CannedWorld()
    {
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
        // The provider's value is itself a shared pointer to the transport, hence the pointer to a
        // pointer here. The world keeps the inner one as well, to set answers and read what was
        // sent.
        overrides.addValue(
            httpClientAdapterProvider,
            std::make_shared<std::shared_ptr<HttpTransport>>(std::static_pointer_cast<HttpTransport>(pbx)));
        // Counts wipe requests in place of the real wipe, so a test can tell one wipe from none or
        // two.
        overrides.add(collaborationWipeProvider, [this](Scope &) {
            return std::make_shared<CollaborationWipe>([this]() -> QCoro::Task<> {
                ++wipes;
                co_return;
            });
        });
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
    }

    // The pin is computed from the authority, so what storeSession writes and what the tests
    // expect cannot drift apart. The optional is dereferenced unchecked, which relies on
    // certificatePin accepting the constant above.
    PbxTrust trust() const { return PbxTrust{*certificatePin(authority), authority, false, std::nullopt}; }
    // Writes the stored form of a session straight into the fake storage. Tests call it before the
    // first auth(), so that the restore finds the entries.
    void storeSession(const std::optional<QJsonObject> &cachedIdentity = std::nullopt)
    {
        storage->values.insert(SecureSessionStore::apiUrlKey, apiUrl);
        storage->values.insert(SecureSessionStore::accessTokenKey, QStringLiteral("token"));
        storage->values.insert(SecureSessionStore::tlsPinKey, trust().tlsPin);
        storage->values.insert(SecureSessionStore::tlsAuthorityKey, authority);
        // Stored as text, and in step with the false that trust() puts in its third field.
        storage->values.insert(SecureSessionStore::tlsFirstUseKey, QStringLiteral("false"));
        // Without a cached identity the key is left out altogether, which is how the two rows of
        // unreachablePbx differ.
        if (cachedIdentity)
            storage->values.insert(SecureSessionStore::identityKey,
                                   QString::fromUtf8(QJsonDocument(*cachedIdentity).toJson(QJsonDocument::Compact)));
    }
    // Picks keys by the session store's prefix, so entries other parts of the application put in
    // the same storage do not disturb the "nothing is left" checks.
    QStringList sessionKeys() const
    {
        QStringList keys;
        for (const auto &key : storage->values.keys()) {
            if (key.startsWith(SecureSessionStore::prefix))
                keys << key;
        }
        return keys;
    }
    // Reading the provider is enough to set the restore going: the tests call nothing else and
    // then wait for the state. Storage and canned answers therefore have to be ready first.
    AuthController &auth() { return scope->read(authControllerProvider); }
    // Lets the client go on with an answer the transport has just delivered.
    static void settle() { QCoreApplication::processEvents(); }
};

} // namespace

// Every test builds its own CannedWorld, so stored keys, canned answers and wipe counts do not
// carry over between tests or data rows.
class TestAuthRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0")); }

    void restoreSignsInAndCachesTheIdentity()
    {
        CannedWorld world;
        world.storeSession();
        world.pbx->on("GET", identityPath, CannedAnswer::json(200, identity));
        auto &auth = world.auth();
        // Runs the event loop until the state arrives or the timeout passes; the std::get below
        // would throw on any other state.
        QTRY_VERIFY(isSignedIn(auth.state()));
        const auto &in = std::get<AuthSignedIn>(auth.state());
        QCOMPARE(in.identity.label, QStringLiteral("Anna Nowak"));
        QCOMPARE(in.session.apiUrl, apiUrl);
        QCOMPARE(in.trust->tlsPin, world.trust().tlsPin);
        QCOMPARE(world.pbx->sent("GET", identityPath).size(), 1);
        // Shows that the token from storage, not just some token, went out with the request.
        QVERIFY(world.pbx->sent("GET", identityPath).first().headers.contains({"authorization", "Bearer token"}));
        // Polled, because the identity may be written after the state has changed. storeSession
        // left this key out, so its presence comes from the restore.
        QTRY_VERIFY(world.storage->values.contains(SecureSessionStore::identityKey));
    }

    void rejectedSessionSignsOutAndWipes()
    {
        CannedWorld world;
        world.storeSession();
        world.pbx->on("GET", identityPath, CannedAnswer::error(401, QStringLiteral("MOBILE_SESSION_INVALID")));
        auto &auth = world.auth();
        // The spy is attached after the controller exists, so it counts the changes that come from
        // the event loop afterwards.
        QSignalSpy changes(&auth, &AuthController::stateChanged);
        // The flag is true when a stored session was turned down; signInWithNumberAndPassword
        // starts with nothing stored and gets false.
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{true}));
        QCOMPARE(world.sessionKeys(), QStringList());
        QCOMPARE(world.wipes, 1);
        QCOMPARE(world.pbx->sent("GET", identityPath).size(), 1);
        // One signal means the controller went straight to signed out, with no other state
        // announced on the way.
        QCOMPARE(changes.count(), 1);
    }

    void unreachablePbx_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("cached identity: stays signed in") << true;
        QTest::newRow("no cache: offline") << false;
    }
    // A PBX that does not answer must not cost the user the session, unlike the 401 above: with a
    // cached identity the user is signed in from it, without one the state is offline.
    void unreachablePbx()
    {
        QFETCH(bool, cached);
        CannedWorld world;
        world.storeSession(cached ? std::optional(identity) : std::nullopt);
        world.pbx->on("GET", identityPath, CannedAnswer::noAnswer());
        auto &auth = world.auth();
        QSignalSpy changes(&auth, &AuthController::stateChanged);
        // The count shows that the transport has given its answer, not that the client has acted
        // on it; settle() lets the client catch up before the state is read.
        QTRY_COMPARE(world.pbx->answered(), 1);
        world.settle();
        if (cached) {
            QVERIFY(isSignedIn(auth.state()));
            QCOMPARE(std::get<AuthSignedIn>(auth.state()).identity.label, QStringLiteral("Anna Nowak"));
            // The cached identity causes the one change, and the failed request adds no second
            // one.
            QCOMPARE(changes.count(), 1);
        } else {
            QCOMPARE(auth.state(), AuthState(AuthOffline{}));
        }
        // Asked once, and the session is kept for a later try.
        QCOMPARE(world.pbx->sent("GET", identityPath).size(), 1);
        QCOMPARE(world.storage->values.value(SecureSessionStore::accessTokenKey), QStringLiteral("token"));
    }

    void signInWithNumberAndPassword()
    {
        CannedWorld world;
        auto &auth = world.auth();
        // Waits until the restore has found no session, so that it cannot overlap with the sign-in
        // below.
        QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        const QString loginPath = QStringLiteral("/api/v1/mobile/login");
        // Used up by the first login; the second one falls through to the lasting answer set with
        // on() below.
        world.pbx->once("POST", loginPath, CannedAnswer::error(401, QStringLiteral("MOBILE_INVALID_CREDENTIALS")));
        QJsonObject accepted = identity;
        accepted.insert("accessToken", "new-token");
        accepted.insert("device",
                        QJsonObject{{"id", "d1"},
                                    {"name", "Desk"},
                                    {"platform", "windows"},
                                    {"appVersion", "0.1.0"},
                                    {"lastSeenAt", "2026-01-05T09:00:00Z"},
                                    {"current", true}});
        world.pbx->on("POST", loginPath, CannedAnswer::json(200, accepted));
        const PbxLink link{apiUrl, world.trust()};
        try {
            // Runs the event loop until the task ends and rethrows its exception here. Reaching
            // QFAIL means that the wrong password was accepted.
            testing::waitFor(auth.login(link, QStringLiteral("201"), QStringLiteral("wrong")));
            QFAIL("signed in");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), 401);
            QCOMPARE(e.code(), QStringLiteral("MOBILE_INVALID_CREDENTIALS"));
        }
        QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        // A failed sign-in leaves nothing in storage, not even the address or pin of the link it
        // tried.
        QCOMPARE(world.sessionKeys(), QStringList());

        testing::waitFor(auth.login(link, QStringLiteral("201"), QStringLiteral("secret")));
        QVERIFY(isSignedIn(auth.state()));
        QCOMPARE(std::get<AuthSignedIn>(auth.state()).session.accessToken, QStringLiteral("new-token"));
        QCOMPARE(world.storage->values.value(SecureSessionStore::accessTokenKey), QStringLiteral("new-token"));
        const auto logins = world.pbx->sent("POST", loginPath);
        QCOMPARE(logins.size(), 2);
        // The last of the two logins is the accepted one, so its body must carry "secret" and not
        // "wrong".
        const QJsonObject body = QJsonDocument::fromJson(*logins.last().body).object();
        QCOMPARE(body.value("number").toString(), QStringLiteral("201"));
        QCOMPARE(body.value("password").toString(), QStringLiteral("secret"));
        QCOMPARE(body.value("platform").toString(), QStringLiteral("windows"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestAuthRules)
#include "test_auth_rules.moc"
