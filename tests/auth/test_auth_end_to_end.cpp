// The whole road of a pairing link: the app pairs with the simulated PBX over pinned TLS, keeps the
// session in the real Secret Service, and a new start of the controller restores it.

#include "pbx_sim_fixture.h"

#include "app/root/composition.h"
#include "core/keychain_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/account/paired_devices.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/connect/pairing_payload.h"

#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

// Reads one entry through a KeychainStorage of its own, apart from the controller's, so the checks
// see what reached the storage and not a value held in app memory. The callers take an empty
// optional as "no entry under this key".
std::optional<QString> stored(const QString &key)
{
    KeychainStorage keychain;
    return testing::waitFor(keychain.read(key));
}

} // namespace

class AuthEndToEndTest : public QObject {
    Q_OBJECT
    PbxSimFixture sim;

private Q_SLOTS:
    // Runs once before the test slot. If the simulator does not start, QTest skips that slot
    // instead of letting it fail later on a dead connection.
    void initTestCase()
    {
        // The pair request is later expected to carry this same version, so it is set before a
        // controller exists.
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }

    void pairsKeepsAndRestoresTheSession()
    {
        // Copies that outlive the first scope. The restarted half compares against them after the
        // state they came from is gone.
        MobileIdentity identity;
        StoredSession session;
        {
            // The inner block ends this scope before the second one is built, so the restart has
            // only the storage to start from.
            Scope scope(withApplicationBindings());
            auto &auth = scope.read(authControllerProvider);
            QTRY_COMPARE(auth.state(), AuthState(AuthSignedOut{false}));

            const auto link = readPairingLink(sim.pairingLink());
            const auto *valid = std::get_if<PairingLinkValid>(&link);
            QVERIFY(valid);
            // The pin of the link goes straight into pair(), so it has to be the simulator's own
            // before the connection is tried.
            QCOMPARE(valid->payload.tlsPin, sim.pin());
            testing::waitFor(auth.pair(valid->payload.apiUrl, valid->payload.token, valid->payload.tlsPin));

            // Read without polling: the signed-in state must be in place once the future of pair()
            // has finished.
            const auto *in = std::get_if<AuthSignedIn>(&auth.state());
            QVERIFY(in);
            identity = in->identity;
            session = in->session;
            QCOMPARE(session.apiUrl, sim.apiUrl());
            QCOMPARE(identity.primaryNumber, sim.number());

            const auto pairs = sim.requests(QStringLiteral("/api/v1/mobile/pair"), QStringLiteral("POST"));
            QCOMPARE(pairs.size(), 1);
            const auto body = pairs.first().toObject().value(QStringLiteral("json")).toObject();
            QCOMPARE(body.value(QStringLiteral("token")).toString(), valid->payload.token);
            QVERIFY(!body.value(QStringLiteral("deviceName")).toString().isEmpty());
            QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
            QCOMPARE(body.value(QStringLiteral("appVersion")).toString(), QStringLiteral("0.1.0"));

            // The session client reaches the PBX over the pinned link: this device is in the list.
            auto devices = scope.watch(pairedDevicesProvider);
            QTRY_COMPARE(devices->status(), PairedDevicesList::Status::ready);
            QVERIFY(std::any_of(devices->devices().cbegin(), devices->devices().cend(),
                                [](const PairedDevice &d) { return d.current; }));

            // The identity is awaited while the scope still lives. The entries compared after the
            // block are read just once, so they count on being written by then.
            QTRY_VERIFY(stored(SecureSessionStore::identityKey).has_value());
        }

        QCOMPARE(stored(SecureSessionStore::apiUrlKey), sim.apiUrl());
        QCOMPARE(stored(SecureSessionStore::accessTokenKey), session.accessToken);
        QCOMPARE(stored(SecureSessionStore::tlsPinKey), sim.pin());
        QCOMPARE(stored(SecureSessionStore::tlsFirstUseKey), QStringLiteral("false"));

        // Drops the requests of the first run, so that the counts of exactly one below belong to
        // the restart alone.
        QVERIFY(sim.clearRequests());
        {
            Scope restarted(withApplicationBindings());
            auto &auth = restarted.read(authControllerProvider);
            QTRY_VERIFY(isSignedIn(auth.state()));
            // Not null, because isSignedIn has just passed. The pointer is used only before the
            // next QTRY wait, which runs the event loop and may replace the state.
            const auto *in = std::get_if<AuthSignedIn>(&auth.state());
            QCOMPARE(in->session, session);
            QCOMPARE(in->identity.id, identity.id);
            QCOMPARE(in->trust->tlsPin, sim.pin());
            // The identity is fetched again over the pinned link with the stored token.
            QTRY_COMPARE(sim.requests(QStringLiteral("/api/v1/mobile/session"), QStringLiteral("GET")).size(), 1);
            const auto headers = sim.requests(QStringLiteral("/api/v1/mobile/session"), QStringLiteral("GET"))
                                     .first()
                                     .toObject()
                                     .value(QStringLiteral("headers"))
                                     .toObject();
            // The token comes from the first run, so a match shows that it went through the
            // storage and back.
            QCOMPARE(headers.value(QStringLiteral("authorization")).toString(),
                     QStringLiteral("Bearer ") + session.accessToken);

            testing::waitFor(auth.logout());
            QCOMPARE(auth.state(), AuthState(AuthSignedOut{false}));
        }
        // The keys must be gone, not merely blank: a stored empty string would still give a filled
        // optional.
        QVERIFY(!stored(SecureSessionStore::accessTokenKey));
        QVERIFY(!stored(SecureSessionStore::tlsPinKey));
        QCOMPARE(sim.requests(QStringLiteral("/api/v1/mobile/logout"), QStringLiteral("POST")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(AuthEndToEndTest)
#include "test_auth_end_to_end.moc"
