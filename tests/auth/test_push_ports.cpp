// The push ports of the desktop build: inert gateways, and a registration that only forgets its mark
// (in the real Secret Service).

#include "await_task.h"

#include "core/keychain_storage.h"
#include "features/phone/push/lock_screen_gateway.h"
#include "features/phone/push/push_registration.h"
#include "features/phone/push/push_wake_gateway.h"

#include <QTest>

using namespace vq;
using namespace vq::test;

class PushPortsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gatewaysAreInert()
    {
        Scope scope;
        QVERIFY(await(scope.read(pushWakeGatewayProvider).takePending()).isEmpty());
        QVERIFY(await(scope.read(lockScreenGatewayProvider).requestUnlock()));
    }

    void forgetDeletesTheMarkWhetherOrNotItExists()
    {
        Scope scope;
        auto &registration = scope.read(pushRegistrationProvider);
        KeychainStorage keychain;
        await(registration.forget());
        await(keychain.write(kPushSyncedTokenKey, QStringLiteral("token-1")));
        await(registration.sync());
        QCOMPARE(await(keychain.read(kPushSyncedTokenKey)), QStringLiteral("token-1"));
        await(registration.forget());
        QVERIFY(!await(keychain.read(kPushSyncedTokenKey)));
    }
};

QTEST_GUILESS_MAIN(PushPortsTest)
#include "test_push_ports.moc"
