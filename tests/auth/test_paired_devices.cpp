// The paired-devices list and the content trust derived from it, with the session client against the
// simulated PBX.

#include "auth_test_world.h"

#include "core/scope/observable.h"
#include "core/testing/wait_for.h"
#include "features/account/paired_devices.h"
#include "core/app_foreground.h"

#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

// The name repeats the id, and fields not set here keep their defaults, so rows differ just in
// what the trust rules look at.
PairedDevice device(const char *id, bool current, ContentAccess access)
{
    PairedDevice d;
    d.id = QString::fromLatin1(id);
    d.name = d.id;
    d.current = current;
    d.contentAccess = access;
    return d;
}

// Keeps the list's order, so comparisons with it check the order of the devices as well as which
// ones are there.
QStringList ids(const QList<PairedDevice> &devices)
{
    QStringList list;
    for (const auto &d : devices)
        list << d.id;
    return list;
}

} // namespace

// One simulator serves the whole class: initTestCase starts it, init resets it before each test or
// data row, and tests that need a session get their own world from signedIn().
class PairedDevicesTest : public QObject {
    Q_OBJECT
    PbxSimFixture sim;
    // Signed in as a fresh device of the simulator's employee, with the foreground flag in the test's hand.
    std::unique_ptr<AuthTestWorld> signedIn()
    {
        auto world = std::make_unique<AuthTestWorld>();
        // The session is put in storage before anyone reads the auth controller, so the caller
        // gets a world whose restore will sign in.
        AuthTestWorld::storeSession(*world->fake, sim, sim.issueSession(sim.number()));
        return world;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        // A failure here makes Qt Test skip the remaining tests, and the simulator's own message
        // says why.
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init() { QVERIFY(sim.reset()); }

    void trustFollowsTheListOnceLoaded_data()
    {
        QTest::addColumn<std::optional<PairedDevice>>("identityDevice");
        QTest::addColumn<QList<PairedDevice>>("list");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QStringList>("pending");

        const auto full = device("me", true, ContentAccess::full);
        const auto limited = device("me", true, ContentAccess::limited);
        // Two limited devices around a full one: the pending list has to come out as a, c, with b
        // left out and the order kept.
        const QList<PairedDevice> others{device("a", false, ContentAccess::limited), device("b", false, ContentAccess::full),
                                         device("c", false, ContentAccess::limited)};
        QTest::newRow("signed out") << std::optional<PairedDevice>() << QList<PairedDevice>() << true << QString()
                                    << false << QStringList();
        // The limited devices are in the row's list, but loaded is false, so the function gets no
        // list at all and must report nothing pending.
        QTest::newRow("list loading: identity decides, nothing pending")
            << std::optional(full) << (QList<PairedDevice>{full} + others) << false << "me" << false << QStringList();
        QTest::newRow("full device sees limited others")
            << std::optional(full) << (QList<PairedDevice>{full} + others) << true << "me" << false
            << QStringList{QStringLiteral("a"), QStringLiteral("c")};
        // The identity says full while the loaded list says limited. The list wins, so limited is
        // true, and a and c are not offered although they are limited.
        QTest::newRow("limited device lists nobody")
            << std::optional(full) << (QList<PairedDevice>{limited} + others) << true << "me" << true << QStringList();
        // Both entries claim to be current. Taking "me" would give a full device, so the expected
        // "me2" and true show that the later one was chosen.
        QTest::newRow("last current entry wins")
            << std::optional<PairedDevice>() << QList<PairedDevice>{full, device("me2", true, ContentAccess::limited)}
            << true << "me2" << true << QStringList();
    }
    void trustFollowsTheListOnceLoaded()
    {
        QFETCH(std::optional<PairedDevice>, identityDevice);
        QFETCH(QList<PairedDevice>, list);
        QFETCH(bool, loaded);
        QFETCH(QString, deviceId);
        QFETCH(bool, limited);
        QFETCH(QStringList, pending);
        // A list not yet loaded is passed as nullopt, which is different from a loaded list that
        // is empty.
        const auto trust = deriveContentTrust(identityDevice, loaded ? std::optional(list) : std::nullopt);
        QCOMPARE(trust.device ? trust.device->id : QString(), deviceId);
        QCOMPARE(trust.limited(), limited);
        QCOMPARE(ids(trust.pending), pending);
    }

    // Walks one session through the list's life: first load, confirming a device, a refused
    // revoke, return to the foreground and sign-out. The steps build on each other, so their order
    // matters.
    void listConfirmRevokeAndForegroundReturn()
    {
        auto world = signedIn();
        auto &auth = world->auth();
        QTRY_VERIFY(isSignedIn(auth.state()));
        // Added before the list is first watched, so the first load already contains it.
        const auto waiting = sim.addDevice(
            {{"number", sim.number()}, {"name", "New phone"}, {"contentAccess", "limited"}, {"contentConfirmation", "phone"}});
        const QString waitingId = waiting.value(QStringLiteral("id")).toString();

        auto trust = world->scope->watch(contentTrustProvider);
        auto list = world->scope->watch(pairedDevicesProvider);
        QTRY_COMPARE(list->status(), PairedDevicesList::Status::ready);
        // The trust is derived from the list and may follow it a moment later, so it is polled
        // rather than compared at once.
        QTRY_COMPARE(ids(trust->value().pending), QStringList{waitingId});
        QVERIFY(trust->value().canManageOthers());

        testing::waitFor(confirmPairedDevice(*world->scope, trust->value().pending.first()));
        QTRY_VERIFY(trust->value().pending.isEmpty());

        // Another device disconnected it meanwhile: the PBX's code comes back and the list is read again.
        const int reads = sim.requests(QStringLiteral("/api/v1/mobile/devices"), QStringLiteral("GET")).size();
        // The slash and the space make the id unknown to the PBX and also test the path: they must
        // arrive as %2F and %20, since a bare slash would split the id into two path segments.
        PairedDevice gone;
        gone.id = QStringLiteral("no/such device");
        try {
            testing::waitFor(revokePairedDevice(*world->scope, gone));
            QFAIL("revoked");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("MOBILE_DEVICE_NOT_FOUND"));
        }
        // Asks for more reads than before, not for an exact number, so an additional refresh does
        // not fail the test.
        QTRY_VERIFY(sim.requests(QStringLiteral("/api/v1/mobile/devices"), QStringLiteral("GET")).size() > reads);
        // The reload after the failed revoke uses GET, so the latest POST is still the revoke.
        const auto revoke = sim.requests(QString(), QStringLiteral("POST")).last().toObject();
        QCOMPARE(revoke.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/api/v1/mobile/devices/no%2Fsuch%20device/revoke"));

        // Back from the background: read again.
        auto &foreground = world->scope->read(appForegroundProvider);
        // Lets the reload from the failed revoke finish before the next count is taken; otherwise
        // it could pass for the one caused by the return.
        QTRY_COMPARE(list->status(), PairedDevicesList::Status::ready);
        const int readsBeforeReturn = sim.requests(QStringLiteral("/api/v1/mobile/devices"), QStringLiteral("GET")).size();
        // The flag has to go down first, because coming back is a change from false to true.
        foreground.set(false);
        foreground.set(true);
        QTRY_VERIFY(sim.requests(QStringLiteral("/api/v1/mobile/devices"), QStringLiteral("GET")).size() > readsBeforeReturn);

        // Signed out: nothing listed, nothing trusted.
        testing::waitFor(auth.logout());
        // Both watched values must empty themselves on sign-out, without being read anew from the
        // scope.
        QTRY_VERIFY(list->devices().isEmpty());
        QVERIFY(!trust->value().device);
    }
};

QTEST_GUILESS_MAIN(PairedDevicesTest)
#include "test_paired_devices.moc"
