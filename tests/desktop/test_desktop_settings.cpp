// The desktop settings screen in the application's root, signed in against the simulated PBX over
// real TLS with the real Secret Service, the registry stand-in in a file and a sound server of the
// test's own (PulseAudio with a null sink): the layout at both sides of its breakpoint, the account
// section with the number's devices, the general section with its macOS wording, the test sound,
// the call dock during a call, and do-not-disturb on the injected desktop clock (31 January, 14:05 in
// Warsaw) with the call it declines. A QML warning fails the test.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/text/locale_controller.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/sound/ringtone.h"
#include "desktop/system/mac_desktop_system.h"
#include "desktop/system/user_registry.h"
#include "desktop/system/windows_desktop_system.h"
#include "desktop/updates/mac_desktop_updater.h"
#include "features/auth/auth_controller.h"
#include "features/phone/phone_controller.h"
#include "features/sound/sound.h"
#include "pbx_sim_fixture.h"
#include "sound_server.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <ctime>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

using vq::test::sinksPlayedInto;

namespace {

// Searches depth first below top, never testing top itself. isVisible() also takes hidden
// ancestors into account, so an item inside a hidden page is passed over and the search goes on to
// a visible one of the same name. Returns null when there is none.
QQuickItem *itemNamed(QQuickItem *top, const QString &name)
{
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The same walk as itemNamed, but it goes on below and beyond each match, so the list holds
// parents before their children and siblings in the order of childItems().
QList<QQuickItem *> itemsNamed(QQuickItem *top, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name && child->isVisible())
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

// The native side of the macOS edition, answering nothing.
class SilentChannel final : public NativeChannel {
public:
    // The parameters are taken by value because a coroutine keeps its own copies of them;
    // references could dangle once it is suspended.
    Task<QVariant> invoke(QString, QVariant) override { co_return QVariant(); }
};

// The rail beside the settings.
constexpr int railWidth = 84;

// Signed in on the simulator as number (a session of its own), at /account.
struct SettingsScene {
    // Held by reference: the fixture has to outlive the scene, which talks to it until it is
    // destroyed.
    test::PbxSimFixture &sim;
    // Shared with the scope's override, so that launchValue() reads the same store the application
    // writes to.
    std::shared_ptr<FileUserRegistry> registry;
    // Tests move the clock by assigning through this pointer. Replacing the pointer itself would
    // leave the application on the old time.
    std::shared_ptr<LocalDateTime> now = std::make_shared<LocalDateTime>(localDateTime(2027, 1, 31, 14, 5));
    // Kept under its fake type so that tests can emit calls and look at starts and terminated; the
    // application gets the same object as a PhoneEngine.
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    // Declared last, so it is destroyed first, while the engine, the registry and the clock are
    // still held here.
    std::unique_ptr<KitScene> scene;

    // startsAtSignIn: the system starts programs at sign-in (the registry is the file stand-in either way).
    SettingsScene(test::PbxSimFixture &s, const QString &registryPath, const QString &number, int settingsWidth = 1196,
                  int height = 800, const QString &token = {}, AppOs os = AppOs::windows, bool startsAtSignIn = true)
        : sim(s)
        , registry(std::make_shared<FileUserRegistry>(registryPath))
    {
        KitSceneOptions options;
        options.os = os;
        // settingsWidth is the width of the settings alone, so the rail is added to the window:
        // the default 1196 gives 1196 + 84 = 1280.
        options.size = QSize(railWidth + settingsWidth, height);
        // Both callbacks capture this, so the SettingsScene has to stay at its address while they
        // can still be called.
        options.configure = [this, startsAtSignIn](Scope::Overrides &overrides) {
            overrides.addValue(launchAtLoginSupportProvider,
                               std::make_shared<LaunchAtLoginSupport>(LaunchAtLoginSupport{startsAtSignIn}));
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(userRegistryProvider, std::static_pointer_cast<UserRegistry>(registry));
            // The clock's function shares ownership of the time and reads it on each call, so a
            // later assignment to *now takes effect without rebuilding the scope.
            const auto clock = now;
            overrides.addValue(desktopClockProvider,
                               std::make_shared<DesktopClock>(DesktopClock{[clock] { return *clock; }}));
            overrides.addValue(nativeChannelProvider,
                               std::static_pointer_cast<NativeChannel>(std::make_shared<SilentChannel>()));
            overrides.addValue(nativeUpdatesChannelProvider,
                               std::static_pointer_cast<NativeChannel>(std::make_shared<SilentChannel>()));
        };
        // Order matters: the store is emptied of any earlier session, then gets the new session
        // and its trust, and only then is the router read, so whatever that first read starts
        // finds them in place.
        options.prepare = [this, number, token](Scope &scope) {
            auto &store = scope.read(secureSessionStoreProvider);
            testing::waitFor(store.clear());
            // A test passes a token when its session needs particular properties, such as limited
            // access. An empty one means an ordinary session issued for number.
            const QString access = token.isEmpty() ? sim.issueSession(number, "Office PC") : token;
            testing::waitFor(store.write(StoredSession{sim.apiUrl(), access}));
            testing::waitFor(store.writeTrust(PbxTrust{sim.pin(), std::nullopt, false, std::nullopt}));
            scope.read(appRouterProvider);
        };
        // Built at the end of the constructor, because the callbacks above use the members
        // initialised before it.
        scene = std::make_unique<KitScene>("VelloquinApp { anchors.fill: parent }", options);
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    AuthController &auth() { return scene->scope.read(authControllerProvider); }
    DesktopPreferencesController &preferences() { return scene->scope.read(desktopPreferencesProvider); }
    QQuickItem *find(const QString &name) { return itemNamed(scene->view.contentItem(), name); }
    bool shown(const QString &name) { return find(name) != nullptr; }
    // Waits for the item to be there and visible, then looks it up again, since the waiting macro
    // keeps no pointer. A failed check returns from this helper only: the failure is recorded, but
    // the calling test goes on with its next line.
    void click(const QString &name)
    {
        QTRY_VERIFY2(find(name), qPrintable(name));
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        clickItem(item);
    }
    // For a caller that already holds the item. The same rule as in click() applies to a failed
    // check.
    void clickItem(QQuickItem *item)
    {
        QTRY_VERIFY(item->isEnabled());
        // Until pending polish is done the layout may still move the item, and a centre worked out
        // too early would send the click somewhere else.
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        // The mouse event needs window coordinates, so the item's own centre is mapped through all
        // its ancestors.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    // Gives an empty string when the item is not shown, so a comparison with the expected text
    // fails, or is retried, instead of dereferencing null.
    QString textOf(const QString &name)
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void openSettings()
    {
        // Arriving at /history shows that the start-up navigation is over. Going to /account
        // before that could be undone by the application's own move to its first page.
        QTRY_COMPARE(router().location(), QStringLiteral("/history"));
        router().go(QStringLiteral("/account"));
        QTRY_VERIFY(shown(QStringLiteral("desktopSettingsScreen")));
    }
    // One status line for each visible device row, in the order of the item tree, so the position
    // in the list can be checked too.
    QStringList deviceStatuses()
    {
        QStringList lines;
        for (QQuickItem *status : itemsNamed(scene->view.contentItem(), QStringLiteral("deviceStatus")))
            lines << status->property("text").toString();
        return lines;
    }
    QString launchValue()
    {
        // The marker keeps a removed value apart from one that is present but empty.
        return registry->readString(launchAtLoginKey, launchAtLoginValue).value_or(QStringLiteral("<none>"));
    }
};

} // namespace

class DesktopSettingsTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture sim;
    // One folder for the whole run; the registry file inside it is removed before each test by
    // init().
    QTemporaryDir folder;
    // The server's one sink is called speaker, the name testSoundPlaysOnce expects to see played
    // into.
    test::SoundServer soundServer{{QStringLiteral("sink_name=speaker")}};

    QString registryPath() const { return folder.filePath(QStringLiteral("user-registry.json")); }

private Q_SLOTS:
    void initTestCase()
    {
        // The zone is set before any scene exists, so the local times in the tests, such as 14:05
        // on 31 January, mean Warsaw time on every machine.
        qputenv("TZ", "Europe/Warsaw");
        // Makes the C library take up the changed TZ.
        tzset();
        // Qt Quick Controls takes its style when it is first loaded, so this has to come before
        // the first scene.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));

        QVERIFY(soundServer.start());
    }
    void cleanupTestCase() { soundServer.stop(); }
    // The simulator and the registry file are shared by all tests, so both are put back before
    // each one. The desktop preferences are not, which is why quietTimeDeclinesACall looks at the
    // decline switch before pressing it.
    void init()
    {
        vq::test::failOnWarnings();
        QVERIFY(sim.reset());
        QFile::remove(registryPath());
    }
    // The scene is gone; its aborted requests end over the next turns of the event loop.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000); }

    // These are widths of the settings, not of the window, which is 84 wider: 803 and 804.
    void layoutAtItsBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("719") << 719;
        QTest::newRow("720") << 720;
    }
    void layoutAtItsBreakpoint()
    {
        QFETCH(int, width);
        SettingsScene root(sim, registryPath(), sim.number(), width, 700);
        root.openSettings();
        // The exact width is awaited first, so the checks below look at the layout for this width
        // and not at one from an earlier pass.
        QTRY_COMPARE(root.find(QStringLiteral("desktopSettingsScreen"))->width(), qreal(width));
        // 720 itself belongs to the wide layout. In both branches something present is awaited
        // before something absent is checked, because on a screen still being built the absence
        // alone would prove nothing.
        if (width < 720) {
            QTRY_VERIFY(root.shown(QStringLiteral("settingsSingleList")));
            QVERIFY(!root.shown(QStringLiteral("settingsSectionColumn")));
            QTRY_VERIFY(root.shown(QStringLiteral("accountScreen")));
            QVERIFY(!root.shown(QStringLiteral("desktopAccountSection")));
        } else {
            QTRY_VERIFY(root.shown(QStringLiteral("settingsSectionColumn")));
            QTRY_VERIFY(root.shown(QStringLiteral("desktopAccountSection")));
            QVERIFY(!root.shown(QStringLiteral("accountScreen")));
        }
    }

    // The single list made below the breakpoint ends with the screen when the width passes it: nothing
    // of the scene is left to the application object, where it would outlive the engine and be
    // destroyed with the application (after its fonts are gone) at exit.
    void singleListEndsWithItsScene()
    {
        // On the heap so that the test can end the scene itself and look at what is left.
        auto root = std::make_unique<SettingsScene>(sim, registryPath(), sim.number(), 719, 700);
        root->openSettings();
        QTRY_VERIFY(root->shown(QStringLiteral("settingsSingleList")));
        QTRY_VERIFY(root->shown(QStringLiteral("accountScreen")));
        // Widened past the breakpoint and ended before the event loop turns again, as a window closed
        // right after a resize.
        QQuickItem *screen = root->find(QStringLiteral("desktopSettingsScreen"));
        // Set on the item directly, not by resizing the window, so the change happens at once and
        // no event loop turn can tidy up behind it.
        screen->setWidth(800);
        // The binding has already followed: 800 is past 720, so the single list has been given up
        // by now.
        QVERIFY(screen->property("wide").toBool());
        root.reset();
        QStringList left;
        // Looked at before any deferred deletion is delivered; an item merely waiting for deletion
        // under the application object still counts as left behind.
        for (QObject *child : QCoreApplication::instance()->children()) {
            if (qobject_cast<QQuickItem *>(child))
                left << QString::fromLatin1(child->metaObject()->className());
        }
        // Deletes leftovers now, so that a failing run does not carry them to the exit. The list
        // holds class names and no pointers, so it can still be printed afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // Leaves the settings while on the general section and comes back: the chosen section must not
    // be remembered between openings.
    void accountComesFirstOnEveryOpening()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("desktopAccountSection")));
        root.click(QStringLiteral("sectionItem_general"));
        QTRY_VERIFY(root.shown(QStringLiteral("generalSection")));
        QVERIFY(!root.shown(QStringLiteral("desktopAccountSection")));
        root.router().go(QStringLiteral("/history"));
        // The old screen has to be gone first, or the checks after the second opening could be met
        // by the earlier one.
        QTRY_VERIFY(!root.shown(QStringLiteral("desktopSettingsScreen")));
        root.router().go(QStringLiteral("/account"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopAccountSection")));
        QVERIFY(!root.shown(QStringLiteral("generalSection")));
    }

    void accountWithoutAPersonOnLimitedAccess()
    {
        // The number has no person behind it, which is what the square avatar and the missing
        // availability card below depend on.
        sim.putEmployee(
            {{"number", "105"}, {"displayName", "Reception"}, {"appPassword", "pw-105"}, {"person", false}});
        // A second device on limited access, which would be a candidate for confirmation if this
        // computer had full access.
        sim.addDevice({{"number", "105"}, {"name", "Old phone"}, {"contentAccess", "limited"}});
        // This computer on limited access.
        const QString token =
            sim.control("POST", QStringLiteral("/_sim/sessions"),
                        {{"number", "105"}, {"deviceName", "Office PC"}, {"contentAccess", "limited"}})
                .json()
                .toObject()
                .value(QStringLiteral("accessToken"))
                .toString();
        // An empty token would make SettingsScene issue an ordinary session, and the test would no
        // longer be about limited access.
        QVERIFY(!token.isEmpty());
        SettingsScene root(sim, registryPath(), QStringLiteral("105"), 1196, 800, token);
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("devicesCard")));
        QVERIFY(root.find(QStringLiteral("accountSectionAvatar"))->property("square").toBool());
        QVERIFY(!root.shown(QStringLiteral("availabilityCard")));
        // Waits for the device rows to be loaded, so that the missing confirm button checked next
        // means something.
        QTRY_VERIFY(root.deviceStatuses().contains(QStringLiteral("Chat and files since pairing")));
        QVERIFY(!root.shown(QStringLiteral("deviceConfirmButton")));
        // The current device: active now with its version, no action.
        QTRY_VERIFY(root.deviceStatuses().filter(QStringLiteral("Active now, version ")).size() == 1);
    }

    void fullAccessConfirmsANewPhone()
    {
        // Added before the scene signs in, so the phone is already in the list when the settings
        // first open. Its id is needed below for the path of the confirm request.
        const QJsonObject phone = sim.addDevice(
            {{"number", sim.number()}, {"name", "New phone"}, {"platform", "android"}, {"contentAccess", "limited"}});
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("deviceConfirmButton")));
        // Taken once, so the check and its failure message speak of the same state.
        const QStringList statuses = root.deviceStatuses();
        // Waiting for confirmation comes last.
        QVERIFY2(statuses.last().contains(QStringLiteral("New phone was added to your number."))
                     || statuses.last().startsWith(QStringLiteral("Added ")),
                 qPrintable(statuses.join(u'|')));
        // Forgets the requests made so far, so the count below covers only what the press causes.
        QVERIFY(sim.clearRequests());
        root.click(QStringLiteral("deviceConfirmButton"));
        const QString confirm =
            QStringLiteral("/api/v1/mobile/devices/%1/confirm").arg(phone.value(QStringLiteral("id")).toString());
        // Exactly one request for this phone's id.
        QTRY_COMPARE(sim.requests(confirm, QStringLiteral("POST")).size(), 1);
        // The button goes away once the confirmation has been taken in, with no reopening of the
        // settings.
        QTRY_VERIFY(!root.shown(QStringLiteral("deviceConfirmButton")));
    }

    // Three attempts in one scene. The first two have to leave the session as it was, since each
    // later attempt starts from the same signed-in screen.
    void disconnectThisComputer()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("disconnectThisButton")));
        // From here on, any logout request in the record was caused by the dialog.
        QVERIFY(sim.clearRequests());

        // Cancelled: nothing changes.
        root.click(QStringLiteral("disconnectThisButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("cancelButton")));
        root.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(!root.shown(QStringLiteral("cancelButton")));
        // Looked at after the dialog has closed: cancelling sends nothing to the PBX.
        QVERIFY(sim.requests(QStringLiteral("/api/v1/mobile/logout"), QStringLiteral("POST")).isEmpty());

        // Refused by the PBX: the notice, still signed in.
        QVERIFY(sim.failWithCode(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/logout"), 503,
                                 QStringLiteral("MOBILE_UNAVAILABLE"), QStringLiteral("Busy.")));
        root.click(QStringLiteral("disconnectThisButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("confirmButton")));
        root.click(QStringLiteral("confirmButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("disconnectFailedNotice")));
        QCOMPARE(root.find(QStringLiteral("disconnectFailedNotice"))->property("message").toString(),
                 QStringLiteral("Could not disconnect this computer. Try again."));
        // A refused logout must not sign the user out locally, or the PBX would keep a session
        // that this computer has forgotten.
        QVERIFY(isSignedIn(root.auth().state()));

        // Accepted: the connect page, without the session-ended notice.
        root.click(QStringLiteral("disconnectThisButton"));
        // The failure set above is not taken back here; this attempt relies on it having been used
        // up by the previous one.
        QTRY_VERIFY(root.shown(QStringLiteral("confirmButton")));
        root.click(QStringLiteral("confirmButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
        QVERIFY(!root.shown(QStringLiteral("sessionEndedNotice")));
    }

    // Differs from disconnecting this computer: the logout request is dropped without an answer,
    // and the user still ends up signed out. There is no confirmation step either, the one press
    // is enough.
    void signOutWithThePbxUnreachable()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        // Set after the settings have opened, and for the logout path only, so that the screen
        // itself loads normally.
        QVERIFY(sim.fail({{"method", "POST"}, {"path", "/api/v1/mobile/logout"}, {"drop", true}}));
        root.click(QStringLiteral("signOutButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
    }

    void generalSection()
    {
        sim.putEmployee({{"number", "101"}, {"displayName", "Ada Desk"}, {"appPassword", "pw-101"}});
        // Written before the scene starts and different from the command the application would
        // write, so the switch has to show on for whatever value is there.
        FileUserRegistry(registryPath()).writeString(launchAtLoginKey, launchAtLoginValue, QStringLiteral("\"old\""));
        SettingsScene root(sim, registryPath(), QStringLiteral("101"));
        root.openSettings();
        root.click(QStringLiteral("sectionItem_general"));
        QTRY_VERIFY(root.shown(QStringLiteral("generalSection")));
        QCOMPARE(root.textOf(QStringLiteral("thisComputerNumber")), QStringLiteral("101"));
        QCOMPARE(root.textOf(QStringLiteral("thisComputerHost")), QStringLiteral("127.0.0.1"));
        // The address of the simulator does carry a port, which shows that the host row above
        // leaves it out.
        QVERIFY(sim.apiUrl().contains(QStringLiteral(":%1").arg(sim.port())));

        // The start switch shows what the stand-in holds; switched off, it is removed and read again.
        QQuickItem *launch = root.find(QStringLiteral("launchSwitchRow"));
        // The row can be used only once its value has been read.
        QTRY_VERIFY(launch->isEnabled());
        QTRY_VERIFY(launch->property("value").toBool());
        // Each press is followed by two waits: one for the value in the store, and one for the
        // switch to show what was read back.
        root.clickItem(launch);
        QTRY_COMPARE(root.launchValue(), QStringLiteral("<none>"));
        QTRY_VERIFY(!launch->property("value").toBool());
        root.clickItem(launch);
        // Switching on again writes the command for the running executable; the earlier "old" does
        // not come back.
        QTRY_COMPARE(root.launchValue(), launchAtLoginCommand(QCoreApplication::applicationFilePath()));
        QTRY_VERIFY(launch->property("value").toBool());

        // "System default" chooses no locale.
        auto &locale = root.scene->scope.read(localeControllerProvider);
        // A language is chosen first, so that going back to the system default is a change that
        // can be seen.
        testing::waitFor(locale.select(QStringLiteral("en")));
        QTRY_COMPARE(root.find(QStringLiteral("languageSelect"))->property("value").toString(), QStringLiteral("en"));
        // Raises the select's own signal in place of opening its list and picking an entry.
        QMetaObject::invokeMethod(root.find(QStringLiteral("languageSelect")), "changed", Q_ARG(QVariant, QString()));
        QTRY_VERIFY(!locale.state().chosen.has_value());
        QTRY_COMPARE(root.find(QStringLiteral("languageSelect"))->property("currentLabel").toString(),
                     QStringLiteral("System default"));
    }

    void doNotDisturb()
    {
        sim.putEmployee({{"number", "101"}, {"displayName", "Ada Desk"}, {"appPassword", "pw-101"}});
        SettingsScene root(sim, registryPath(), QStringLiteral("101"));
        root.openSettings();
        root.click(QStringLiteral("sectionItem_notifications"));
        QTRY_VERIFY(root.shown(QStringLiteral("quietBox")));
        QCOMPARE(root.textOf(QStringLiteral("quietTitle")), QStringLiteral("Do not disturb is off"));
        QVERIFY(!root.shown(QStringLiteral("quietOffButton")));

        // The clock stands at 14:05, so one hour gives 15:05.
        root.click(QStringLiteral("quietHourChip"));
        QTRY_COMPARE(root.preferences().state().doNotDisturbUntil, std::optional(localDateTime(2027, 1, 31, 15, 5)));
        QTRY_COMPARE(root.textOf(QStringLiteral("quietTitle")), QStringLiteral("Do not disturb until 15:05"));
        QCOMPARE(root.textOf(QStringLiteral("quietText")),
                 QStringLiteral("Chat is quiet. Calls to number 101 still ring."));
        QVERIFY(root.shown(QStringLiteral("quietOffButton")));

        // Pressed at half past midnight: 08:00 of the next day.
        *root.now = localDateTime(2027, 1, 31, 0, 30);
        root.click(QStringLiteral("quietTomorrowChip"));
        QTRY_COMPARE(root.preferences().state().doNotDisturbUntil, std::optional(localDateTime(2027, 2, 1, 8, 0)));
        QTRY_COMPARE(root.textOf(QStringLiteral("quietTitle")), QStringLiteral("Do not disturb until 08:00"));

        root.click(QStringLiteral("quietOffButton"));
        QTRY_VERIFY(!root.preferences().state().doNotDisturbUntil);
        QTRY_COMPARE(root.textOf(QStringLiteral("quietTitle")), QStringLiteral("Do not disturb is off"));
        QVERIFY(!root.shown(QStringLiteral("quietOffButton")));

        // A past end counts as off.
        *root.now = localDateTime(2027, 1, 31, 14, 5);
        // Written through the controller, because the chips used here only give times ahead of the
        // clock.
        testing::waitFor(root.preferences().quietUntil(localDateTime(2027, 1, 31, 14, 0)));
        QTRY_COMPARE(root.textOf(QStringLiteral("quietTitle")), QStringLiteral("Do not disturb is off"));
        QVERIFY(!root.shown(QStringLiteral("quietOffButton")));

        // The decline switch writes its preference.
        root.click(QStringLiteral("declineSwitchRow"));
        // The preference is stored beyond this scene, so later tests may find it switched on.
        QTRY_VERIFY(root.preferences().state().declineCallsWhenQuiet);
    }

    // Where the system starts no programs at sign-in, the general section offers no start switch and
    // reads nothing for it.
    void noStartSwitchWhereTheSystemHasNone()
    {
        // A value is present on purpose: with nothing stored, the final check could not tell an
        // untouched registry from a removed value.
        FileUserRegistry(registryPath()).writeString(launchAtLoginKey, launchAtLoginValue, QStringLiteral("\"old\""));
        SettingsScene root(sim, registryPath(), sim.number(), 1196, 800, {}, AppOs::windows, false);
        root.openSettings();
        root.click(QStringLiteral("sectionItem_general"));
        QTRY_VERIFY(root.shown(QStringLiteral("generalSection")));
        // This neighbouring switch shows that the section has been filled, so the missing start
        // switch is not merely late.
        QVERIFY(root.shown(QStringLiteral("keepSwitchRow")));
        QVERIFY(!root.shown(QStringLiteral("launchSwitchRow")));
        // Opening the section has neither removed nor rewritten the stored command.
        QCOMPARE(root.launchValue(), QStringLiteral("\"old\""));
    }

    // The general section's wording of the system, in both languages, and the shortcut keys by their
    // macOS names.
    void systemWording_data()
    {
        // Chooses the AppOs for the scene; the other columns are the language and the texts
        // expected for that pair.
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("launchTitle");
        QTest::addColumn<QString>("launchBody");
        QTest::addColumn<QString>("keepTitle");
        QTest::addColumn<QString>("searchKeys");
        QTest::newRow("Windows") << false << "en"
                                 << "Open at sign-in to Windows"
                                 << "Velloquin starts in the notification area and takes calls right away."
                                 << "Keep Velloquin in the notification area when the window closes"
                                 << "Ctrl K";
        QTest::newRow("macOS") << true << "en"
                               << "Open at login to macOS"
                               << "Velloquin starts with the system and takes calls right away."
                               << "Keep Velloquin in the menu bar when the window closes"
                               << "⌘ K";
        QTest::newRow("macOS, Polish") << true << "pl"
                                       << "Uruchamiaj po zalogowaniu do macOS"
                                       << "Velloquin startuje razem z systemem i od razu odbiera połączenia."
                                       << "Po zamknięciu okna zostaw Velloquin na pasku menu"
                                       << "⌘ K";
    }
    void systemWording()
    {
        QFETCH(bool, mac);
        QFETCH(QString, language);
        QFETCH(QString, launchTitle);
        QFETCH(QString, launchBody);
        QFETCH(QString, keepTitle);
        QFETCH(QString, searchKeys);
        SettingsScene root(sim, registryPath(), sim.number(), 1196, 800, {}, mac ? AppOs::macos : AppOs::windows);
        // Also done for the English rows, so the result depends neither on the machine's language
        // nor on a choice made by an earlier test.
        testing::waitFor(root.scene->scope.read(localeControllerProvider).select(language));
        root.openSettings();
        root.click(QStringLiteral("sectionItem_general"));
        QTRY_VERIFY(root.shown(QStringLiteral("generalSection")));
        QCOMPARE(root.find(QStringLiteral("launchSwitchRow"))->property("title").toString(), launchTitle);
        QCOMPARE(root.find(QStringLiteral("launchSwitchRow"))->property("body").toString(), launchBody);
        QCOMPARE(root.find(QStringLiteral("keepSwitchRow"))->property("title").toString(), keepTitle);

        root.click(QStringLiteral("sectionItem_shortcuts"));
        QTRY_VERIFY(root.shown(QStringLiteral("shortcut:shortcutSearch")));
        // The keys are read from the row's model data as a list and joined with a space, so "Ctrl"
        // and "K" compare as "Ctrl K".
        const QVariantMap row = root.find(QStringLiteral("shortcut:shortcutSearch"))->property("modelData").toMap();
        QCOMPARE(row.value(QStringLiteral("keys")).toStringList().join(u' '), searchKeys);
    }

    // Two quick presses of the test sound play it once, into the system's speaker (the null sink).
    void testSoundPlaysOnce()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        root.click(QStringLiteral("sectionItem_sound"));
        QTRY_VERIFY(root.shown(QStringLiteral("testSoundButton")));
        QQuickItem *button = root.find(QStringLiteral("testSoundButton"));
        QVERIFY(QQuickTest::qWaitForPolish(&root.scene->view));
        // Worked out once for both presses. clickItem() would wait for the button between them,
        // and the second press has to follow the first without a pause.
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(&root.scene->view, Qt::LeftButton, {}, centre);
        QTest::mouseClick(&root.scene->view, Qt::LeftButton, {}, centre);

        // The cast gives access to the player, which the provider's interface does not offer here,
        // and yields null if another implementation is in place.
        auto *sound = dynamic_cast<GeneratedTestSound *>(&root.scene->scope.read(desktopTestSoundProvider));
        QVERIFY(sound);
        // The player may not exist yet right after the presses, so it is tested for null on every
        // try.
        QTRY_VERIFY_WITH_TIMEOUT(sound->player() && sound->player()->status().playing, 20000);
        // One entry means one stream: a second press that played as well would be expected to show
        // as a second speaker.
        QTRY_COMPARE_WITH_TIMEOUT(sinksPlayedInto(), QStringList{QStringLiteral("speaker")}, 20000);
        QCOMPARE(sound->player()->status().loops, 1);
        // Ends the sound early and then waits until the server reports no stream, so nothing is
        // still playing when the scene goes away.
        sound->player()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(sinksPlayedInto(), QStringList(), 10000);
    }

    // A call from the peer: the call dock at the foot of the section column, and gone after the call.
    void callDockInTheSectionColumn()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        // The engine has to have been started by the application before the fake reports anything
        // on its behalf.
        QTRY_COMPARE(root.engine->starts.size(), 1);
        root.engine->emitRegistered();
        // The slot is there without a call too, so it can be held across the whole call while the
        // dock inside it comes and goes.
        QQuickItem *slot = root.find(QStringLiteral("settingsDockSlot"));
        QVERIFY(slot);
        QVERIFY(!itemNamed(slot, QStringLiteral("desktopCallDock")));

        root.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        // Searched below the slot and not in the whole window, so a dock shown elsewhere would not
        // satisfy it.
        QTRY_VERIFY(itemNamed(slot, QStringLiteral("desktopDockIncoming")));
        QVERIFY(QQuickTest::qWaitForPolish(&root.scene->view));
        const QQuickItem *column = root.find(QStringLiteral("settingsSectionColumn"));
        // Mapped into the column's coordinates, so the slot's lower edge can be compared with the
        // column's height directly.
        const QRectF dock = slot->mapRectToItem(column, QRectF(0, 0, slot->width(), slot->height()));
        // An empty slot of height 0 at the foot would pass the next check as well.
        QVERIFY(dock.height() > 0);
        QCOMPARE(dock.bottom(), column->height());
        // The call leaves the open section as it was.
        QVERIFY(root.shown(QStringLiteral("desktopAccountSection")));

        root.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_VERIFY(!itemNamed(slot, QStringLiteral("desktopCallDock")));
    }

    // Do-not-disturb in force with declining chosen: a call from the peer is declined at once (busy),
    // without ringing, a notice or the incoming card; once it is over the next call rings.
    void quietTimeDeclinesACall()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        auto &presenter = root.scene->scope.read(desktopCallPresenterProvider);
        const auto notices = root.scene->scope.share(callNoticeCountProvider);
        root.openSettings();
        // Waits for the application to start the engine, then registers it, so the calls below
        // arrive on a phone that is ready.
        QTRY_COMPARE(root.engine->starts.size(), 1);
        root.engine->emitRegistered();
        root.click(QStringLiteral("sectionItem_notifications"));
        root.click(QStringLiteral("quietHourChip"));
        // The end of the quiet time is 15:05, an hour after the clock's 14:05; the second half of
        // the test relies on it.
        QTRY_VERIFY(root.preferences().state().doNotDisturbUntil.has_value());
        // The preferences outlive the scene: an earlier test may have switched declining on.
        if (!root.preferences().state().declineCallsWhenQuiet)
            root.click(QStringLiteral("declineSwitchRow"));
        // Both conditions have to be in force before the call starts, since the call is declined
        // as it arrives.
        QTRY_VERIFY(root.preferences().state().declineCallsWhenQuiet);

        root.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        // Waiting for the termination first gives the checks for a notice and for the window's
        // mode a point in time at which the call has been dealt with.
        QTRY_COMPARE(root.engine->terminated.size(), 1);
        QCOMPARE(root.engine->terminated.first(), std::make_pair(QStringLiteral("c1"), true));
        // Ringing and the call notice go together; neither happened.
        QCOMPARE(notices->value, 0);
        QCOMPARE(presenter.mode(), DesktopWindowMode::normal);
        // The fake reports the end of a call only when told to. Waiting for Ready keeps the
        // declined call from overlapping the next one.
        root.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_COMPARE(root.scene->scope.read(phoneControllerProvider).state().status, PhoneStatus::Ready);

        // An hour later do-not-disturb is over: the next call rings.
        *root.now = localDateTime(2027, 1, 31, 15, 6);
        root.engine->emitCallStarted(QStringLiteral("c2"), true, QStringLiteral("202"));
        QTRY_COMPARE(notices->value, 1);
        // Still the one from c1: the second call was not terminated.
        QCOMPARE(root.engine->terminated.size(), 1);
        root.engine->emitCallEnded(QStringLiteral("c2"), CallEndReason::Normal);
        // The scene ends with no call in progress.
        QTRY_COMPARE(root.scene->scope.read(phoneControllerProvider).state().status, PhoneStatus::Ready);
    }
};

// The scenes need a GUI application for their windows, unlike a test that could run on a
// QCoreApplication.
QTEST_MAIN(DesktopSettingsTest)
#include "test_desktop_settings.moc"
