// The desktop settings screen in the application's root, signed in against the simulated PBX over
// real TLS with the real Secret Service and the registry stand-in in a file: the layout at both sides
// of its breakpoint, the account section with the number's devices, the general section, and
// do-not-disturb on the injected desktop clock (31 January, 14:05 in Warsaw). A QML warning fails
// the test.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/text/locale_controller.h"
#include "app/theme/pbx_icons.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/system/user_registry.h"
#include "desktop/system/windows_desktop_system.h"
#include "features/auth/auth_controller.h"
#include "pbx_sim_fixture.h"
#include "testsupport.h"

#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <ctime>

using namespace vq;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace {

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

// The rail beside the settings.
constexpr int railWidth = 84;

// Signed in on the simulator as number (a session of its own), at /account.
struct SettingsScene {
    test::PbxSimFixture &sim;
    std::shared_ptr<FileUserRegistry> registry;
    std::shared_ptr<LocalDateTime> now = std::make_shared<LocalDateTime>(localDateTime(2027, 1, 31, 14, 5));
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<KitScene> scene;

    SettingsScene(test::PbxSimFixture &s, const QString &registryPath, const QString &number, int settingsWidth = 1196,
                  int height = 800, const QString &token = {})
        : sim(s)
        , registry(std::make_shared<FileUserRegistry>(registryPath))
    {
        KitSceneOptions options;
        options.os = AppOs::windows;
        options.size = QSize(railWidth + settingsWidth, height);
        options.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(userRegistryProvider, std::static_pointer_cast<UserRegistry>(registry));
            const auto clock = now;
            overrides.addValue(desktopClockProvider,
                               std::make_shared<DesktopClock>(DesktopClock{[clock] { return *clock; }}));
        };
        options.prepare = [this, number, token](Scope &scope) {
            auto &store = scope.read(secureSessionStoreProvider);
            testing::waitFor(store.clear());
            const QString access = token.isEmpty() ? sim.issueSession(number, "Office PC") : token;
            testing::waitFor(store.write(StoredSession{sim.apiUrl(), access}));
            testing::waitFor(store.writeTrust(PbxTrust{sim.pin(), std::nullopt, false, std::nullopt}));
            scope.read(appRouterProvider);
        };
        scene = std::make_unique<KitScene>("VelloquinApp { anchors.fill: parent }", options);
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    AuthController &auth() { return scene->scope.read(authControllerProvider); }
    DesktopPreferencesController &preferences() { return scene->scope.read(desktopPreferencesProvider); }
    QQuickItem *find(const QString &name) { return itemNamed(scene->view.contentItem(), name); }
    bool shown(const QString &name) { return find(name) != nullptr; }
    void click(const QString &name)
    {
        QTRY_VERIFY2(find(name), qPrintable(name));
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        clickItem(item);
    }
    void clickItem(QQuickItem *item)
    {
        QTRY_VERIFY(item->isEnabled());
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centre.toPoint());
    }
    QString textOf(const QString &name)
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void openSettings()
    {
        QTRY_COMPARE(router().location(), QStringLiteral("/history"));
        router().go(QStringLiteral("/account"));
        QTRY_VERIFY(shown(QStringLiteral("desktopSettingsScreen")));
    }
    QStringList deviceStatuses()
    {
        QStringList lines;
        for (QQuickItem *status : itemsNamed(scene->view.contentItem(), QStringLiteral("deviceStatus")))
            lines << status->property("text").toString();
        return lines;
    }
    QString launchValue()
    {
        return registry->readString(launchAtLoginKey, launchAtLoginValue).value_or(QStringLiteral("<none>"));
    }
};

} // namespace

class DesktopSettingsTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture sim;
    QTemporaryDir folder;

    QString registryPath() const { return folder.filePath(QStringLiteral("user-registry.json")); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Warsaw");
        tzset();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    void init()
    {
        vq::test::failOnWarnings();
        QVERIFY(sim.reset());
        QFile::remove(registryPath());
    }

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
        QTRY_COMPARE(root.find(QStringLiteral("desktopSettingsScreen"))->width(), qreal(width));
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

    void accountComesFirstOnEveryOpening()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("desktopAccountSection")));
        root.click(QStringLiteral("sectionItem_general"));
        QTRY_VERIFY(root.shown(QStringLiteral("generalSection")));
        QVERIFY(!root.shown(QStringLiteral("desktopAccountSection")));
        root.router().go(QStringLiteral("/history"));
        QTRY_VERIFY(!root.shown(QStringLiteral("desktopSettingsScreen")));
        root.router().go(QStringLiteral("/account"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopAccountSection")));
        QVERIFY(!root.shown(QStringLiteral("generalSection")));
    }

    void accountWithoutAPersonOnLimitedAccess()
    {
        sim.putEmployee(
            {{"number", "105"}, {"displayName", "Reception"}, {"appPassword", "pw-105"}, {"person", false}});
        sim.addDevice({{"number", "105"}, {"name", "Old phone"}, {"contentAccess", "limited"}});
        // This computer on limited access.
        const QString token =
            sim.control("POST", QStringLiteral("/_sim/sessions"),
                        {{"number", "105"}, {"deviceName", "Office PC"}, {"contentAccess", "limited"}})
                .json()
                .toObject()
                .value(QStringLiteral("accessToken"))
                .toString();
        QVERIFY(!token.isEmpty());
        SettingsScene root(sim, registryPath(), QStringLiteral("105"), 1196, 800, token);
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("devicesCard")));
        QVERIFY(root.find(QStringLiteral("accountSectionAvatar"))->property("square").toBool());
        QVERIFY(!root.shown(QStringLiteral("availabilityCard")));
        QTRY_VERIFY(root.deviceStatuses().contains(QStringLiteral("Chat and files since pairing")));
        QVERIFY(!root.shown(QStringLiteral("deviceConfirmButton")));
        // The current device: active now with its version, no action.
        QTRY_VERIFY(root.deviceStatuses().filter(QStringLiteral("Active now, version ")).size() == 1);
    }

    void fullAccessConfirmsANewPhone()
    {
        const QJsonObject phone = sim.addDevice(
            {{"number", sim.number()}, {"name", "New phone"}, {"platform", "android"}, {"contentAccess", "limited"}});
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("deviceConfirmButton")));
        const QStringList statuses = root.deviceStatuses();
        // Waiting for confirmation comes last.
        QVERIFY2(statuses.last().contains(QStringLiteral("New phone was added to your number."))
                     || statuses.last().startsWith(QStringLiteral("Added ")),
                 qPrintable(statuses.join(u'|')));
        QVERIFY(sim.clearRequests());
        root.click(QStringLiteral("deviceConfirmButton"));
        const QString confirm =
            QStringLiteral("/api/v1/mobile/devices/%1/confirm").arg(phone.value(QStringLiteral("id")).toString());
        QTRY_COMPARE(sim.requests(confirm, QStringLiteral("POST")).size(), 1);
        QTRY_VERIFY(!root.shown(QStringLiteral("deviceConfirmButton")));
    }

    void disconnectThisComputer()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QTRY_VERIFY(root.shown(QStringLiteral("disconnectThisButton")));
        QVERIFY(sim.clearRequests());

        // Cancelled: nothing changes.
        root.click(QStringLiteral("disconnectThisButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("cancelButton")));
        root.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(!root.shown(QStringLiteral("cancelButton")));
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
        QVERIFY(isSignedIn(root.auth().state()));

        // Accepted: the connect page, without the session-ended notice.
        root.click(QStringLiteral("disconnectThisButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("confirmButton")));
        root.click(QStringLiteral("confirmButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
        QVERIFY(!root.shown(QStringLiteral("sessionEndedNotice")));
    }

    void signOutWithThePbxUnreachable()
    {
        SettingsScene root(sim, registryPath(), sim.number());
        root.openSettings();
        QVERIFY(sim.fail({{"method", "POST"}, {"path", "/api/v1/mobile/logout"}, {"drop", true}}));
        root.click(QStringLiteral("signOutButton"));
        QTRY_VERIFY(root.shown(QStringLiteral("desktopFirstRunScreen")));
        QCOMPARE(root.auth().state(), AuthState(AuthSignedOut{false}));
    }

    void generalSection()
    {
        sim.putEmployee({{"number", "101"}, {"displayName", "Ada Desk"}, {"appPassword", "pw-101"}});
        FileUserRegistry(registryPath()).writeString(launchAtLoginKey, launchAtLoginValue, QStringLiteral("\"old\""));
        SettingsScene root(sim, registryPath(), QStringLiteral("101"));
        root.openSettings();
        root.click(QStringLiteral("sectionItem_general"));
        QTRY_VERIFY(root.shown(QStringLiteral("generalSection")));
        QCOMPARE(root.textOf(QStringLiteral("thisComputerNumber")), QStringLiteral("101"));
        QCOMPARE(root.textOf(QStringLiteral("thisComputerHost")), QStringLiteral("127.0.0.1"));
        QVERIFY(sim.apiUrl().contains(QStringLiteral(":%1").arg(sim.port())));

        // The start switch shows what the stand-in holds; switched off, it is removed and read again.
        QQuickItem *launch = root.find(QStringLiteral("launchSwitchRow"));
        QTRY_VERIFY(launch->isEnabled());
        QTRY_VERIFY(launch->property("value").toBool());
        root.clickItem(launch);
        QTRY_COMPARE(root.launchValue(), QStringLiteral("<none>"));
        QTRY_VERIFY(!launch->property("value").toBool());
        root.clickItem(launch);
        QTRY_COMPARE(root.launchValue(), launchAtLoginCommand(QCoreApplication::applicationFilePath()));
        QTRY_VERIFY(launch->property("value").toBool());

        // "System default" chooses no locale.
        auto &locale = root.scene->scope.read(localeControllerProvider);
        testing::waitFor(locale.select(QStringLiteral("en")));
        QTRY_COMPARE(root.find(QStringLiteral("languageSelect"))->property("value").toString(), QStringLiteral("en"));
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
        testing::waitFor(root.preferences().quietUntil(localDateTime(2027, 1, 31, 14, 0)));
        QTRY_COMPARE(root.textOf(QStringLiteral("quietTitle")), QStringLiteral("Do not disturb is off"));
        QVERIFY(!root.shown(QStringLiteral("quietOffButton")));

        // The decline switch writes its preference.
        root.click(QStringLiteral("declineSwitchRow"));
        QTRY_VERIFY(root.preferences().state().declineCallsWhenQuiet);
    }
};

QTEST_MAIN(DesktopSettingsTest)
#include "test_desktop_settings.moc"
