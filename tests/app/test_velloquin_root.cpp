// The real root as the entry point starts it: the window, the first pages, and "--background".
#include "app/root/app_routing.h"
#include "app/root/velloquin_application.h"
#include "app/theme/pbx_icons.h"
#include "desktop/url_scheme/url_scheme_registry.h"
#include "features/chat/chat_message_listener.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vq;

class VelloquinRootTest : public QObject {
    Q_OBJECT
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
        QVERIFY(app.root());
        QCOMPARE(window.title(), QStringLiteral("Velloquin"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.isVisible());

        // The one override of the application's scope.
        QVERIFY(dynamic_cast<NativeChatMessageListener *>(&app.scope().read(chatMessageListenerProvider)));

        AppRouter &router = app.scope().read(appRouterProvider);
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QVERIFY(router.pageUrl().toString().endsWith(QLatin1String("/SplashScreen.qml")));

        // Nothing is stored: once the session store has been read the user is signed out.
        QTRY_COMPARE(router.location(), QStringLiteral("/connect"));
        QCOMPARE(router.page(), QStringLiteral("DesktopFirstRunScreen"));

        // The page is drawn inside the desktop frame, below its title bar.
        const auto *page = app.root()->findChild<QQuickItem *>(QStringLiteral("routedPage"));
        QVERIFY(page);
        QCOMPARE(page->mapToScene(QPointF(0, 0)), QPointF(0, 40));
        QCOMPARE(page->height(), 760.0);
    }

    // Keeping in the background is the default: closing the idle window hides it and the program runs on
    // (the tray brings it back).
    void closingTheWindowHidesIt()
    {
        VelloquinApplication app({});
        QQuickView &window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // As the title bar's close button does: a close event through the platform window.
        window.close();
        QTRY_VERIFY(!window.isVisible());
    }

    void backgroundPreparesWithoutShowing()
    {
        QTemporaryDir folder;
        FileUserRegistry registry(folder.filePath(QStringLiteral("registry.json")));
        VelloquinApplication app({QStringLiteral("--background")}, &registry);
        QVERIFY(app.startedInBackground());
        // The URL scheme is registered all the same.
        QCOMPARE(registry.readString(QStringLiteral("Software\\Classes\\velloquin"), QStringLiteral("URL Protocol")),
                 std::optional<QString>(QString()));
        QCOMPARE(registry.readString(QStringLiteral("Software\\Classes\\velloquin"), QString()),
                 std::optional<QString>(QStringLiteral("URL:Velloquin")));
        QQuickView &window = app.window();
        QVERIFY(app.root());
        QCOMPARE(window.title(), QStringLiteral("Velloquin"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(VelloquinRootTest)
#include "test_velloquin_root.moc"
