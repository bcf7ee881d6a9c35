// The sign-in, pairing, offline and account screens in the application's root, headless: against the
// simulated PBX over real TLS with the real Secret Service, the fake clock, a fake SIP engine, the
// desktop route table of this host and the phone's under an injected phone platform. Every screen is
// also drawn at both sizes in both themes and languages, and a QML warning fails the test.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/theme/pbx_icons.h"
#include "core/app_foreground.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/connect/pairing_link_controller.h"
#include "features/session_views/scan_model.h"
#include "page_renderer.h"
#include "pbx_sim_fixture.h"
#include "testsupport.h"

#include <QQuickStyle>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace {

// The first shown item of that name under top, by the item tree (a repeater's delegates have no
// QObject parent to find them by, and a closed form may linger until it is deleted).
QQuickItem *itemNamed(QQuickItem *top, const QString &name)
{
    // The search goes depth first and tests a child before its descendants. An item's visibility
    // includes that of its ancestors, so nothing inside a hidden page can match.
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The application's root against the simulator: fresh secure storage (or a session of the simulator's
// employee), the SIP side faked.
struct RootScene {
    // Held by reference: the simulator belongs to the test class and outlives the scenes made in
    // the test methods.
    test::PbxSimFixture &sim;
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    // Declared after the engine, so the scene and its scope are destroyed while this struct still
    // holds the engine.
    std::unique_ptr<KitScene> scene;

    // signedIn stores a session together with the simulator's own certificate pin. otherPin stores
    // the same session with a pin that does not match, which sends the start to the offline page.
    enum class Start { signedOut, signedIn, otherPin };

    RootScene(test::PbxSimFixture &s, Start start, AppOs os = AppOs::windows, QSize size = QSize(1280, 800),
              std::function<void(Scope::Overrides &)> more = {})
        : sim(s)
    {
        KitSceneOptions options;
        options.os = os;
        options.size = size;
        // The callbacks capture this, so a RootScene must not be moved. The extra overrides run
        // after the engine is bound.
        options.configure = [this, more](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            if (more)
                more(overrides);
        };
        options.prepare = [this, start](Scope &scope) {
            // The store is emptied first, so a session left by an earlier test cannot decide where
            // this one starts.
            auto &store = scope.read(secureSessionStoreProvider);
            testing::waitFor(store.clear());
            if (start != Start::signedOut) {
                // The session is issued by the simulator, so its server side knows it and accepts
                // its requests. It also puts a device named Office PC in the employee's list.
                testing::waitFor(store.write(StoredSession{sim.apiUrl(), sim.issueSession(sim.number(), "Office PC")}));
                // Repeating the two characters 32 times gives 64.
                const QString pin = start == Start::otherPin ? QStringLiteral("ef").repeated(32) : sim.pin();
                testing::waitFor(store.writeTrust(PbxTrust{pin, std::nullopt, false, std::nullopt}));
            }
            // The router is created last, when the store already holds what the test wants it to
            // start from.
            scope.read(appRouterProvider);
        };
        scene = std::make_unique<KitScene>("VelloquinApp { anchors.fill: parent }", options);
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    AuthController &auth() { return scene->scope.read(authControllerProvider); }
    // Shown items come first. The scene's own search is a fallback and can return a hidden item,
    // or nothing, so callers that care about visibility check it themselves.
    QQuickItem *find(const QString &name)
    {
        if (QQuickItem *item = itemNamed(scene->view.contentItem(), name))
            return item;
        return scene->find(name);
    }
    // The item is looked up once, without waiting, so the caller must first wait for its page. A
    // failed check leaves only this function: the test is marked failed, but its next lines still
    // run.
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        // A button can exist before it can be used, for example while a form is still busy, and a
        // click sent then would be lost.
        QTRY_VERIFY(item->isVisible() && item->isEnabled());
        // Where the item is once the window has laid out what changed last.
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        // The click goes to a window position, not to the item. A button of 100 by 40 is hit at
        // (50, 20) from its own corner, so something lying over it would take the click, as it
        // would for a user.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    // Sets the property directly, replacing the whole text. No focus is needed and no key events
    // are sent, so this does not test the keyboard input of the field.
    void type(const QString &name, const QString &text)
    {
        QQuickItem *field = find(name);
        QVERIFY2(field, qPrintable(name));
        field->setProperty("text", text);
    }
    // A missing item and an empty text both give an empty string. Compare with the expected text;
    // an empty result does not prove that the item is there.
    QString textOf(const QString &name)
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
};

} // namespace

// One simulator serves all the tests and is reset before each of them, while the scene is built
// anew inside the test. State that must not carry over belongs in the scene or in what the reset
// covers.
class SessionScreensTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture sim;

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first Qt Quick Controls are loaded; later calls
        // have no effect.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init()
    {
        // Set again for each test, because Qt Test applies it only to the test function that is
        // running.
        vq::test::failOnWarnings();
        QVERIFY(sim.reset());
    }

    void addressOpensSignInAndBackKeepsIt()
    {
        RootScene root(sim, RootScene::Start::signedOut);
        // The start is asynchronous: the router settles on a page only after the store has been
        // read, so the test waits before it navigates.
        QTRY_COMPARE(root.router().location(), QStringLiteral("/connect"));
        root.router().push(QStringLiteral("/connect/address"));
        QTRY_VERIFY(root.find(QStringLiteral("addressScreen")));
        // In the desktop's sign-in frame, with its brand panel on a wide window.
        QVERIFY(root.find(QStringLiteral("desktopAuthFrame")));
        QVERIFY(root.find(QStringLiteral("authFramePanel"))->isVisible());
        const QString address = sim.baseUrl().toString();
        root.type(QStringLiteral("addressField"), address);
        root.click(QStringLiteral("checkButton"));
        // Read as the visible location because the sign-in page is pushed on top of the address
        // page, which stays underneath for the way back.
        QTRY_COMPARE(root.router().visibleLocation(), QStringLiteral("/login"));
        // The checked address travels to the sign-in page as the route's extra value, not in its
        // path.
        QVERIFY(root.router().extra().canConvert<PbxLink>());
        root.router().pop();
        QTRY_VERIFY(root.find(QStringLiteral("addressScreen")));
        // The typed address must survive the round trip, and the button must have left its busy
        // text.
        QCOMPARE(root.textOf(QStringLiteral("addressField")), address);
        QCOMPARE(root.textOf(QStringLiteral("checkButton")), QStringLiteral("Check address"));
    }

    void pairingLinkPairsAndShowsHistory()
    {
        RootScene root(sim, RootScene::Start::signedOut);
        QTRY_COMPARE(root.router().location(), QStringLiteral("/connect"));
        // The link enters through the same source a link opened by the system would, so the
        // routing is tested along with the page.
        Q_EMIT root.scene->scope.read(pairingLinkSourceProvider).links(sim.pairingLink());
        QTRY_COMPARE(root.router().location(), QStringLiteral("/pair-link"));
        QTRY_VERIFY(root.find(QStringLiteral("pairingFacts")));
        const QVariantList facts = root.find(QStringLiteral("pairingFacts"))->property("facts").toList();
        // The facts are read by position: the address with its port first, then the number.
        QCOMPARE(facts[0].toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("127.0.0.1:%1").arg(sim.port()));
        QCOMPARE(facts[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("201"));
        QVERIFY(root.find(QStringLiteral("fromPortalLine"))->isVisible());
        root.click(QStringLiteral("pairButton"));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        // Pairing has to leave a signed-in session behind as well as the right page.
        QVERIFY(isSignedIn(root.auth().state()));
    }

    void rejectedLinkClosesToHistory()
    {
        RootScene root(sim, RootScene::Start::signedIn);
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        auto &source = root.scene->scope.read(pairingLinkSourceProvider);
        // The scheme and path are those of a pairing link but the payload is not a valid one, so
        // the link is recognised and then rejected.
        Q_EMIT source.links(QStringLiteral("velloquin://pair?p=broken"));
        QTRY_VERIFY(root.find(QStringLiteral("pairingLinkRejected")));
        // A valid link replaces the rejected page.
        Q_EMIT source.links(sim.pairingLink());
        QTRY_VERIFY(root.find(QStringLiteral("confirmPairingScreen")));
        // Waiting for the old page to go matters: the next wait looks for the same name, and would
        // pass at once on a page still being removed.
        QTRY_VERIFY(!root.find(QStringLiteral("pairingLinkRejected")));
        Q_EMIT source.links(QStringLiteral("velloquin://pair?p=broken"));
        QTRY_VERIFY(root.find(QStringLiteral("pairingLinkRejected")));
        root.click(QStringLiteral("closeButton"));
        // The session was not touched by the bad link, so closing leads to the history and not to
        // the start page.
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
    }

    void offlineRetriesThroughTheSplash()
    {
        RootScene root(sim, RootScene::Start::otherPin);
        QTRY_COMPARE(root.router().location(), QStringLiteral("/offline"));
        QTRY_VERIFY(root.find(QStringLiteral("offlineScreen")));
        QCOMPARE(root.find(QStringLiteral("offlineScreen"))->property("title").toString(),
                 QStringLiteral("The PBX certificate has changed"));
        // The PBX's own pin again: Try again restores through the splash.
        auto &store = root.scene->scope.read(secureSessionStoreProvider);
        // The pin is corrected in the store behind the page's back. Only a fresh read by Try again
        // can find it.
        testing::waitFor(store.writeTrust(PbxTrust{sim.pin(), std::nullopt, false, std::nullopt}));
        // The splash may come and go between two polls of the final location, so the changes are
        // recorded as they happen, and the recording starts before the click.
        QStringList seen;
        connect(&root.router(), &AppRouter::locationChanged, root.scene->root.get(),
                [&] { seen << root.router().location(); });
        root.click(QStringLiteral("retryButton"));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        QVERIFY2(seen.contains(QStringLiteral("/splash")), qPrintable(seen.join(u' ')));
    }

    // A desktop session without any secret store: at once the page that says so, with only Try again
    // (there is no session to sign out of).
    void withoutASecretStoreThePageSaysSo()
    {
        auto storage = std::make_shared<testing::FakeSecureStorage>();
        // The test keeps its own pointer to this storage, so it can make the store appear later
        // while the scene is running.
        storage->missing = true;
        RootScene root(
            sim, RootScene::Start::signedOut, AppOs::windows, QSize(1280, 800), [storage](Scope::Overrides &o) {
                o.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
            });
        QTRY_COMPARE(root.router().location(), QStringLiteral("/offline"));
        QTRY_VERIFY(root.find(QStringLiteral("offlineScreen")));
        QCOMPARE(root.find(QStringLiteral("offlineScreen"))->property("title").toString(),
                 QStringLiteral("The system's secret store is missing"));
        QCOMPARE(root.find(QStringLiteral("offlineStep"))->property("text").toString(),
                 QStringLiteral("Start a secret store in this session, for example GNOME Keyring or KWallet, then "
                                "choose Try again."));
        QVERIFY(root.find(QStringLiteral("retryButton"))->isVisible());
        // The button may be absent or just hidden; both mean that the user is not offered it.
        const QQuickItem *signOut = root.find(QStringLiteral("signOutButton"));
        QVERIFY(!signOut || !signOut->isVisible());
        // The store appears: Try again reads it and finds nobody signed in.
        storage->missing = false;
        root.click(QStringLiteral("retryButton"));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/connect"));
    }

    void offlineSignOutSendsNothing()
    {
        RootScene root(sim, RootScene::Start::otherPin, AppOs::android, QSize(360, 640));
        QTRY_VERIFY(root.find(QStringLiteral("offlineScreen")));
        // Cleared only once the offline page is up, so that the requests made while starting do
        // not count.
        QVERIFY(sim.clearRequests());
        root.click(QStringLiteral("signOutButton"));
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
        // This notice is for a session the PBX has ended. Signing out by one's own choice must not
        // show it.
        QVERIFY(!root.find(QStringLiteral("sessionEndedNotice"))->isVisible());
        // Checked after the start page has appeared, when the sign-out has finished and would have
        // sent what it sends.
        QVERIFY(sim.requests().isEmpty());
    }

    void phoneSignsInWithTheAddress()
    {
        RootScene root(sim, RootScene::Start::signedOut, AppOs::android, QSize(360, 640));
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
        root.click(QStringLiteral("addressButton"));
        QTRY_VERIFY(root.find(QStringLiteral("addressScreen")));
        QCOMPARE(root.textOf(QStringLiteral("codeHintButton")), QStringLiteral("Scan the code"));
        root.type(QStringLiteral("addressField"), sim.baseUrl().toString());
        root.click(QStringLiteral("checkButton"));
        QTRY_VERIFY(root.find(QStringLiteral("loginScreen")));
        // Nothing is pinned yet on a fresh store, so the page shows the fingerprint for the user
        // to compare before trusting it.
        QVERIFY(root.find(QStringLiteral("firstUseBox"))->isVisible());
        QVERIFY(
            root.textOf(QStringLiteral("fingerprintLine")).startsWith(QStringLiteral("PBX certificate fingerprint: ")));
        // A single digit is refused by the form itself, with the message on the field.
        root.type(QStringLiteral("numberField"), QStringLiteral("7"));
        root.click(QStringLiteral("signInButton"));
        QTRY_COMPARE(root.find(QStringLiteral("numberField"))->property("errorText").toString(),
                     QStringLiteral("Enter the internal number, digits only."));
        // The spaces around the number are on purpose: sign-in must succeed despite them.
        root.type(QStringLiteral("numberField"), QStringLiteral(" 201 "));
        root.type(QStringLiteral("passwordField"), sim.appPassword());
        root.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(isSignedIn(root.auth().state()));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));

        // The PBX ends the session: the start page says so.
        testing::waitFor(root.auth().sessionRejected());
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
        QTRY_VERIFY(root.find(QStringLiteral("sessionEndedNotice"))->isVisible());
    }

    void phoneScanWithoutACameraLeadsToTheAddress()
    {
        RootScene root(sim, RootScene::Start::signedOut, AppOs::android, QSize(360, 640));
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
        root.click(QStringLiteral("scanButton"));
        QTRY_VERIFY(root.find(QStringLiteral("scanScreen")));
        // This host has no camera.
        QTRY_COMPARE(root.find(QStringLiteral("scanStatusNotice"))->property("message").toString(),
                     QStringLiteral("The camera could not start. Enter the PBX address."));
        const QQuickItem *torch = root.find(QStringLiteral("torchButton"));
        QVERIFY(!torch || !torch->isVisible());
        // The address replaces the scanner: Back leads to the start page.
        root.click(QStringLiteral("scanAddressButton"));
        QTRY_VERIFY(root.find(QStringLiteral("addressScreen")));
        QCOMPARE(root.router().visibleLocation(), QStringLiteral("/connect/address"));
        root.router().pop();
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
    }

    void phoneScanAllowedOnResumeTakesOneCode()
    {
        // The camera is refused at first; the preview runs at once and the test shows it codes.
        auto granted = std::make_shared<bool>(false);
        auto foreground = std::make_shared<Observable<bool>>(true);
        auto callbacks = std::make_shared<QrPreviewCallbacks>();
        auto previews = std::make_shared<int>(0);
        RootScene root(
            sim, RootScene::Start::signedOut, AppOs::android, QSize(360, 640), [=](Scope::Overrides &overrides) {
                overrides.addValue(appForegroundProvider, foreground);
                overrides.addValue(cameraAccessProvider,
                                   std::make_shared<ScanCameraAccess>(
                                       ScanCameraAccess{[granted]() -> Task<bool> { co_return *granted; }}));
                overrides.addValue(
                    qrPreviewProvider,
                    std::make_shared<QrPreviewFactory>([callbacks, previews](QrTorch &, QrPreviewCallbacks given) {
                        ++*previews;
                        *callbacks = given;
                        // Reported from the event loop and not inside the factory, so that the
                        // model has received its preview before it hears that the camera runs.
                        QTimer::singleShot(0, [given] { given.onRunning(); });
                        // The base class is enough, since this preview draws nothing.
                        return std::make_unique<QrPreview>();
                    }));
            });
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
        root.click(QStringLiteral("scanButton"));
        QTRY_VERIFY(root.find(QStringLiteral("scanDenied")) && root.find(QStringLiteral("scanDenied"))->isVisible());
        QVERIFY(!root.find(QStringLiteral("scanCamera"))->isVisible());
        QVERIFY(root.find(QStringLiteral("openSettingsButton"))->isVisible());

        // Allowed in the settings: back in the foreground, the scanner starts by itself.
        *granted = true;
        // The foreground must first turn false, since it is the change back to true that makes the
        // scanner ask.
        foreground->set(false);
        foreground->set(true);
        QTRY_VERIFY(root.find(QStringLiteral("scanCamera"))->isVisible());
        // Exactly one preview: none was made while access was denied, and the return made only
        // one.
        QCOMPARE(*previews, 1);
        QTRY_VERIFY(!root.find(QStringLiteral("scanStatus"))->isVisible());

        callbacks->onCode(QStringLiteral("https://www.example.com/"));
        QTRY_COMPARE(root.find(QStringLiteral("scanRejection"))->property("message").toString(),
                     QStringLiteral("This is not a Velloquin pairing code."));
        // The refused code must leave the user on the scanner.
        QCOMPARE(root.router().visibleLocation(), QStringLiteral("/connect/scan"));

        const QString code = sim.pairingCode();
        // Four frames with the same code must open one confirmation page. A second one on the
        // stack would show when going back below.
        for (int frame = 0; frame < 4; ++frame)
            callbacks->onCode(code);
        QTRY_VERIFY(root.find(QStringLiteral("confirmPairingScreen")));
        QCOMPARE(root.router().visibleLocation(), QStringLiteral("/connect/confirm"));
        // The decoded payload is handed over as the route's extra value, which the confirmation
        // page shows.
        QVERIFY(root.router().extra().canConvert<PairingPayload>());
        // The scanner replaced itself: Back leads to the start page.
        root.router().pop();
        QTRY_VERIFY(root.find(QStringLiteral("connectScreen")));
    }

    void accountPageRevokesAfterConfirmation()
    {
        // Both devices exist before the scene is built, so the first load of the list already
        // contains them.
        const auto phone = sim.addDevice({{"number", sim.number()}, {"name", "Pixel"}, {"platform", "android"}});
        sim.addDevice({{"number", sim.number()}, {"name", "New laptop"}, {"contentAccess", "limited"}});
        // A narrow desktop window: the settings show the account page as the first of their sections.
        RootScene root(sim, RootScene::Start::signedIn, AppOs::windows, QSize(700, 900));
        QTRY_COMPARE(root.router().location(), QStringLiteral("/history"));
        root.router().go(QStringLiteral("/account"));
        QTRY_VERIFY(root.find(QStringLiteral("accountScreen")));
        QTRY_VERIFY(root.textOf(QStringLiteral("devicesCount")).endsWith(QStringLiteral(" devices")));
        const int count = root.textOf(QStringLiteral("devicesCount")).split(u' ').first().toInt();
        // At least the two devices added above and the Office PC of the stored session. The number
        // is read from the page, so further devices do not break the test.
        QVERIFY(count >= 3);
        QTRY_VERIFY(root.find(QStringLiteral("pendingPhoneBanner")));
        QCOMPARE(root.textOf(QStringLiteral("accountName")), QStringLiteral("Test Employee"));

        // Dismissing the confirmation sends nothing.
        QVERIFY(sim.clearRequests());
        root.click(QStringLiteral("deviceDisconnectButton"));
        // Once the cancel button has the focus, the dialog is open and the Escape key reaches it.
        QTRY_VERIFY(root.find(QStringLiteral("cancelButton"))
                    && root.find(QStringLiteral("cancelButton"))->hasActiveFocus());
        root.scene->key(Qt::Key_Escape);
        QTRY_VERIFY(!root.find(QStringLiteral("cancelButton"))
                    || !root.find(QStringLiteral("cancelButton"))->isVisible());
        // Gives a wrongly queued request the chance to go out before the check that there was
        // none.
        QCoreApplication::processEvents();
        // Only POST requests are looked at, so a page that reads its list again does not fail the
        // test.
        QVERIFY(sim.requests(QString(), QStringLiteral("POST")).isEmpty());

        // Confirmed: the revoke is posted and its outcome shown as a snack message.
        root.click(QStringLiteral("deviceDisconnectButton"));
        QTRY_VERIFY(root.find(QStringLiteral("cancelButton"))
                    && root.find(QStringLiteral("cancelButton"))->hasActiveFocus());
        // The focus starts on the cancel button, so the revoke needs a deliberate click on the
        // other one.
        root.click(QStringLiteral("confirmButton"));
        const QString revoke =
            QStringLiteral("/api/v1/mobile/devices/%1/revoke").arg(phone.value(QStringLiteral("id")).toString());
        // The path carries the id of the phone added above, so revoking another device would not
        // pass.
        QTRY_COMPARE(sim.requests(revoke, QStringLiteral("POST")).size(), 1);
        // The count must fall by one without reloading the page by hand, for example from 3 to 2.
        // As it was at least 3, the plural wording still fits.
        QTRY_COMPARE(root.textOf(QStringLiteral("devicesCount")), QStringLiteral("%1 devices").arg(count - 1));
    }

    void everyScreenDraws_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("auth");
        // The columns are the location, whether the phone's routes apply, the kind of pairing link
        // and the sign-in state. Add a row here for a new screen; the 11 rows are drawn in four
        // looks each, 44 pictures in all.
        const QList<std::tuple<const char *, bool, const char *, const char *>> screens{
            {"/connect/address", false, "", "out"},
            {"/connect/confirm", false, "", "out"},
            {"/pair-link", false, "valid", "out"},
            {"/pair-link", false, "rejected", "in"},
            {"/offline", false, "", "offline"},
            {"/account", false, "", "in"},
            // The phone's.
            {"/connect", true, "", "out"},
            {"/connect/scan", true, "", "out"},
            {"/connect/address", true, "", "out"},
            {"/login", true, "", "out"},
            {"/account", true, "", "in"},
        };
        for (const auto &[location, phone, link, auth] : screens) {
            // The row name is built from the parts that are set, for example "/connect/scan phone"
            // or "/pair-link valid", which keeps the rows with the same location apart.
            QTest::addRow("%s%s%s%s", location, phone ? " phone" : "", *link ? " " : "", link)
                << QString::fromLatin1(location) << phone << QString::fromLatin1(link) << QString::fromLatin1(auth);
        }
    }
    void everyScreenDraws()
    {
        QFETCH(QString, location);
        QFETCH(bool, phone);
        QFETCH(QString, link);
        QFETCH(QString, auth);
        // Both sizes, each in both themes and both languages between them.
        const QList<std::tuple<QSize, bool, const char *>> looks{{QSize(1280, 800), false, "en"},
                                                                 {QSize(1280, 800), true, "pl"},
                                                                 {QSize(360, 480), false, "pl"},
                                                                 {QSize(360, 480), true, "en"}};
        for (const auto &[size, dark, language] : looks) {
            render::RenderOptions options;
            options.location = location;
            options.size = size;
            options.dark = dark;
            options.phone = phone;
            options.language = QString::fromLatin1(language);
            options.sample = true;
            options.link = link;
            // Anything other than out and offline counts as signed in, so a misspelt state in the
            // table would go unnoticed here.
            options.states.auth = auth == QLatin1String("out") ? RedirectAuth::SignedOut
                : auth == QLatin1String("offline")             ? RedirectAuth::Offline
                                                               : RedirectAuth::SignedIn;
            // A rejected link counts as pending too, because its page also waits for the user to
            // close it.
            options.states.pairingLinkPending = !link.isEmpty();
            const render::Rendered drawn = render::renderPage(options);
            // The errors are checked first, as their text says more than a wrong location or an
            // empty picture would.
            QVERIFY2(drawn.errors.isEmpty(), qPrintable(drawn.errors));
            // The redirects run for the given states. Ending elsewhere means that the row's state
            // does not allow its screen, and the picture would show another page.
            QCOMPARE(drawn.location, location);
            QVERIFY(!drawn.image.isNull());
        }
    }
};

QTEST_MAIN(SessionScreensTest)
#include "test_session_screens.moc"
