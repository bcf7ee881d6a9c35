// The push ports of the desktop build: inert gateways, and a registration that only forgets its mark
// (in the real Secret Service).

#include "core/keychain_storage.h"
#include "core/testing/wait_for.h"
#include "features/phone/push/lock_screen_gateway.h"
#include "features/phone/push/push_registration.h"
#include "features/phone/push/push_wake_gateway.h"

#include <QTest>

using namespace vq;

// Waits for each asynchronous call before the next, so the steps on the shared keychain entry run
// strictly in order.
class PushPortsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gatewaysAreInert()
    {
        Scope scope;
        QVERIFY(testing::waitFor(scope.read(pushWakeGatewayProvider).takePending()).isEmpty());
        QVERIFY(testing::waitFor(scope.read(lockScreenGatewayProvider).requestUnlock()));
    }

    // The first forget() also clears a mark left by an earlier run, as the store outlives the
    // process.
    void forgetDeletesTheMarkWhetherOrNotItExists()
    {
        Scope scope;
        auto &registration = scope.read(pushRegistrationProvider);
        KeychainStorage keychain;
        testing::waitFor(registration.forget());
        testing::waitFor(keychain.write(kPushSyncedTokenKey, QStringLiteral("token-1")));
        // sync() must leave the mark as it is; the read after it proves that the later absence
        // comes from the second forget() alone.
        testing::waitFor(registration.sync());
        QCOMPARE(testing::waitFor(keychain.read(kPushSyncedTokenKey)), QStringLiteral("token-1"));
        testing::waitFor(registration.forget());
        QVERIFY(!testing::waitFor(keychain.read(kPushSyncedTokenKey)));
    }
};

QTEST_GUILESS_MAIN(PushPortsTest)
#include "test_push_ports.moc"
