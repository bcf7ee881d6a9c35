// The desktop services the entry point and the root use: the main window, the URL scheme values and
// the theme preference.
#include "core/keychain_storage.h"
#include "core/testing/wait_for.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/url_scheme/url_scheme_registry.h"
#include "desktop/window/desktop_window.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace vq;

class DesktopIntegrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void background_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("background");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("alone") << QStringList{QStringLiteral("--background")} << true;
        QTest::newRow("after a link") << QStringList{QStringLiteral("velloquin://pair?p=x"), QStringLiteral("--background")} << true;
        QTest::newRow("other switch") << QStringList{QStringLiteral("--backgrounds")} << false;
        QTest::newRow("single dash") << QStringList{QStringLiteral("-background")} << false;
    }
    void background()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, background);
        QCOMPARE(startedInBackground(args), background);
    }

    void windowPrepared_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("shown") << false;
        QTest::newRow("background") << true;
    }
    void windowPrepared()
    {
        QFETCH(bool, background);
        QWindow window;
        prepareDesktopWindow(window, background);
        QCOMPARE(mainDesktopWindow(), &window);
        QtDesktopWindow desktopWindow;
        QCOMPARE(desktopWindow.window(), &window);

        QCOMPARE(window.title(), QStringLiteral("Velloquin"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
        const QPoint offCentre = window.geometry().center() - window.screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the screen");
        QCOMPARE(window.isVisible(), !background);

        // Closing is only a request.
        QSignalSpy closeRequested(&desktopWindow, &DesktopWindow::closeRequested);
        window.show();
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(closeRequested.count(), 1);

        // Back from the tray and from the task bar.
        window.hide();
        testing::waitFor(desktopWindow.bringToFront());
        QVERIFY(window.isVisible());
        window.showMinimized();
        testing::waitFor(desktopWindow.bringToFront());
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
    }

    void urlSchemeWrittenOnlyWhenDifferent()
    {
        RecordingRegistry registry;
        const QString exe = QStringLiteral("C:/Program Files/Velloquin/Velloquin.exe");
        registerWindowsUrlScheme(registry, exe);
        const std::vector<RecordingRegistry::Write> expected{
            {QStringLiteral("Software\\Classes\\velloquin"), QString(), QStringLiteral("URL:Velloquin")},
            {QStringLiteral("Software\\Classes\\velloquin"), QStringLiteral("URL Protocol"), QString()},
            {QStringLiteral("Software\\Classes\\velloquin\\shell\\open\\command"), QString(),
             QStringLiteral("\"C:\\Program Files\\Velloquin\\Velloquin.exe\" \"%1\"")},
        };
        QVERIFY(registry.writes() == expected);

        // Nothing changed: nothing written.
        registerWindowsUrlScheme(registry, exe);
        QCOMPARE(registry.writes().size(), size_t(3));

        // The program moved: only the command is written again.
        registerWindowsUrlScheme(registry, QStringLiteral("D:/Apps/Velloquin.exe"));
        QCOMPARE(registry.writes().size(), size_t(4));
        QCOMPARE(registry.writes().back().value, QStringLiteral("\"D:\\Apps\\Velloquin.exe\" \"%1\""));
    }

    void urlSchemeStopsAtTheFirstError()
    {
        RecordingRegistry registry;
        registry.failNextWrite();
        registerWindowsUrlScheme(registry, QStringLiteral("C:/Velloquin.exe"));
        QVERIFY(registry.writes().empty());
        QCOMPARE(registry.readString(QStringLiteral("Software\\Classes\\velloquin"), QStringLiteral("URL Protocol")),
                 std::optional<QString>());
    }

    void themeModeRestoredAndStored()
    {
        KeychainStorage storage;
        testing::waitFor(storage.write(desktopPreferencesKey, QStringLiteral(R"({"themeMode":"dark","keepInBackground":false})")));
        {
            Scope scope;
            auto &preferences = scope.read(desktopPreferencesProvider);
            QCOMPARE(preferences.themeMode(), ThemeMode::system);
            QSignalSpy themeChanged(&preferences, &DesktopPreferencesController::themeModeChanged);
            testing::waitFor(preferences.restored());
            QCOMPARE(preferences.themeMode(), ThemeMode::dark);
            QCOMPARE(themeChanged.count(), 1);

            testing::waitFor(preferences.setThemeMode(ThemeMode::light));
            QCOMPARE(themeChanged.count(), 2);
            testing::waitFor(preferences.setThemeMode(ThemeMode::light));
            QCOMPARE(themeChanged.count(), 2);
        }
        const QJsonObject stored = QJsonDocument::fromJson(testing::waitFor(storage.read(desktopPreferencesKey))->toUtf8()).object();
        QCOMPARE(stored.value(QStringLiteral("themeMode")).toString(), QStringLiteral("light"));
        // What this build does not know is kept.
        QCOMPARE(stored.value(QStringLiteral("keepInBackground")).toBool(true), false);
    }

    void unknownThemeModeFallsBackToSystem()
    {
        KeychainStorage storage;
        testing::waitFor(storage.write(desktopPreferencesKey, QStringLiteral(R"({"themeMode":"sepia"})")));
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        testing::waitFor(preferences.restored());
        QCOMPARE(preferences.themeMode(), ThemeMode::system);
    }

    void choiceDuringRestoreWins()
    {
        KeychainStorage storage;
        testing::waitFor(storage.write(desktopPreferencesKey, QStringLiteral(R"({"themeMode":"dark"})")));
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        auto choice = preferences.setThemeMode(ThemeMode::light);
        testing::waitFor(preferences.restored());
        testing::waitFor(std::move(choice));
        QCOMPARE(preferences.themeMode(), ThemeMode::light);
    }
};

QTEST_MAIN(DesktopIntegrationTest)
#include "test_desktop_integration.moc"
