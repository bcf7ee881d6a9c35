// The real root as the entry point starts it: the window, the first pages, when the window shows, and
// "--background".
#include "app/root/app_routing.h"
#include "app/root/velloquin_application.h"
#include "app/theme/pbx_icons.h"
#include "core/clock.h"
#include "core/secure_key_value_storage.h"
#include "core/testing/fake_secure_storage.h"
#include "desktop/url_scheme/url_scheme_registry.h"
#include "desktop/window/desktop_window.h"
#include "features/auth/auth_controller.h"
#include "features/chat/sync/chat_message_listener.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vq;

class VelloquinRootTest : public QObject {
    Q_OBJECT

    // A desktop with or without a notification area, where the tray icon brings a hidden window back
    // (the offscreen platform of the tests has none).
    static Scope::Overrides withTray(bool tray)
    {
        Scope::Overrides overrides;
        overrides.addValue(desktopTrayAvailabilityProvider,
                           std::make_shared<DesktopTrayAvailability>(DesktopTrayAvailability{[tray] { return tray; }}));
        return overrides;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void startsOnTheSplashThenConnect()
    {
        VelloquinApplication app({});
        QQuickView &window = app.window();
        QVERIFY(!app.failed());
        QCOMPARE(window.title(), QStringLiteral("Velloquin"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));

        // The one override of the application's scope.
        QVERIFY(dynamic_cast<NativeChatMessageListener *>(&app.scope().read(chatMessageListenerProvider)));

        AppRouter &router = app.scope().read(appRouterProvider);
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QVERIFY(router.pageUrl().toString().endsWith(QLatin1String("/SplashScreen.qml")));
        // The window waits for the first page, so its first frame is not the splash.
        QVERIFY(!window.isVisible());
        // The root is made once its types are loaded on the engine's loader thread, while the event
        // loop reads the stored session.
        QTRY_VERIFY(app.root());

        // Nothing is stored: once the session store has been read the user is signed out, and the
        // window shows.
        QTRY_COMPARE(router.location(), QStringLiteral("/connect"));
        QCOMPARE(router.page(), QStringLiteral("DesktopFirstRunScreen"));
        QVERIFY(window.isVisible());

        // The page is drawn inside the desktop frame, below its title bar.
        const auto *page = app.root()->findChild<QQuickItem *>(QStringLiteral("routedPage"));
        QVERIFY(page);
        QCOMPARE(page->mapToScene(QPointF(0, 0)), QPointF(0, 40));
        QCOMPARE(page->height(), 760.0);
    }

    // A session read that takes its time (a keyring not yet unlocked) shows the splash after a short
    // wait; the page follows when the read succeeds.
    void slowSessionReadShowsTheSplash()
    {
        auto clock = std::make_shared<FakeClock>();
        auto storage = std::make_shared<testing::FakeSecureStorage>();
        // Reads fail (a locked keyring) until the test unlocks it; the session is read again after a
        // pause on the clock.
        storage->failReads(1000);
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::shared_ptr<Clock>(clock));
        overrides.addValue(secureKeyValueStorageProvider, std::shared_ptr<SecureKeyValueStorage>(storage));
        VelloquinApplication app({}, nullptr, std::move(overrides));
        QQuickView &window = app.window();
        AppRouter &router = app.scope().read(appRouterProvider);
        QTRY_VERIFY(storage->reads > 0);
        QCoreApplication::processEvents();
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QVERIFY(!window.isVisible());

        clock->advance(splashWait - std::chrono::milliseconds(1));
        QVERIFY(!window.isVisible());
        clock->advance(std::chrono::milliseconds(1));
        // At once, or as soon as the root's types are in (loaded on the engine's loader thread).
        QTRY_VERIFY(window.isVisible());
        QVERIFY(app.root());
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        storage->failReads(0);
        clock->advance(app.scope().read(secureStorageRetryDelayProvider));
        QTRY_COMPARE(router.location(), QStringLiteral("/connect"));
        QVERIFY(window.isVisible());
    }

    // Keeping in the background is the default: closing the idle window hides it and the program runs on
    // (the tray brings it back).
    void closingTheWindowHidesIt()
    {
        VelloquinApplication app({}, nullptr, withTray(true));
        QQuickView &window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // As the title bar's close button does: a close event through the platform window.
        window.close();
        QTRY_VERIFY(!window.isVisible());
    }

    // Without a notification area nothing would bring a hidden window back: closing the idle window
    // ends the program (its event loop with 0) in spite of the preference.
    void closingTheWindowWithoutATrayQuits()
    {
        VelloquinApplication app({}, nullptr, withTray(false));
        QQuickView &window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&window] { window.close(); });
        QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        QVERIFY(!window.isVisible());
    }

    // Started in the background on a desktop without a notification area, the window shows all the
    // same: there is no icon to bring it.
    void backgroundWithoutATrayShowsTheWindow()
    {
        QTemporaryDir folder;
        FileUserRegistry registry(folder.filePath(QStringLiteral("registry.json")));
        VelloquinApplication app({QStringLiteral("--background")}, &registry, withTray(false));
        QVERIFY(app.startedInBackground());
        QTRY_VERIFY(app.window().isVisible());
    }

    void backgroundPreparesWithoutShowing()
    {
        QTemporaryDir folder;
        FileUserRegistry registry(folder.filePath(QStringLiteral("registry.json")));
        VelloquinApplication app({QStringLiteral("--background")}, &registry, withTray(true));
        QVERIFY(app.startedInBackground());
        // The URL scheme is registered all the same.
        QCOMPARE(registry.readString(QStringLiteral("Software\\Classes\\velloquin"), QStringLiteral("URL Protocol")),
                 std::optional<QString>(QString()));
        QCOMPARE(registry.readString(QStringLiteral("Software\\Classes\\velloquin"), QString()),
                 std::optional<QString>(QStringLiteral("URL:Velloquin")));
        QQuickView &window = app.window();
        QTRY_VERIFY(app.root());
        QCOMPARE(window.title(), QStringLiteral("Velloquin"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(VelloquinRootTest)
#include "test_velloquin_root.moc"
