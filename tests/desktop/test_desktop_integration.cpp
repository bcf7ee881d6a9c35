// The main window of the desktop edition: prepared at start, closed only by request.
#include "core/detached_task.h"
#include "core/testing/wait_for.h"
#include "desktop/window/desktop_window.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

using namespace vq;

namespace {

// Counts the close requests alone, because the same signal also reports focus and blur, which the
// window system may send at any time. The size of the spy would therefore be no reliable count.
int closeEvents(const QSignalSpy &events)
{
    int count = 0;
    for (const QList<QVariant> &event : events)
        count += event.at(0).value<DesktopWindowEvent>() == DesktopWindowEvent::closeRequested ? 1 : 0;
    return count;
}

// The area without task bars and panels, in whose corners the compact windows are expected.
QRect availableArea(const QWindow &window) { return window.screen()->availableGeometry(); }

} // namespace

// Drives a real QWindow through the desktop wrapper. Each window test first prepares its own
// window, then puts a QtDesktopWindow around it and runs the wrapper's tasks to their end with
// waitFor before looking at the window. No window outlives its test, so the order of the tests
// does not matter to them.
class DesktopIntegrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void background_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("background");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("alone") << QStringList{QStringLiteral("--background")} << true;
        // The switch counts at any position, here behind a link that started the program.
        QTest::newRow("after a link") << QStringList{QStringLiteral("velloquin://pair?p=x"),
                                                     QStringLiteral("--background")}
                                      << true;
        // The whole argument has to match: a longer word with the same beginning does not count,
        // nor does a single dash.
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
        // Preparing also registers the window as the main one. The wrapper below is built without
        // an argument and is expected to find it that way, so preparation has to come first.
        QCOMPARE(mainDesktopWindow(), &window);
        QtDesktopWindow desktopWindow;
        QCOMPARE(desktopWindow.window(), &window);

        QCOMPARE(window.title(), QStringLiteral("Velloquin"));
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(360, 480));
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
        // Centres are whole pixels, so halving the sizes can shift them slightly. A combined
        // distance of two pixels is let through.
        const QPoint offCentre = window.geometry().center() - window.screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the screen");
        QCOMPARE(window.isVisible(), !background);

        // Closing is only a request.
        QSignalSpy events(&desktopWindow, &DesktopWindow::windowEvent);
        // The background row has left the window hidden. It is shown here so that still being
        // visible after close() means something in both rows.
        window.show();
        // QWindow::close() returns false when the close event was not accepted, so the window
        // stays and a request goes out instead.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(closeEvents(events), 1);
        testing::waitFor(desktopWindow.requestClose());
        QVERIFY(window.isVisible());
        // The spy is not cleared in between, so the count is a running total: one from close() and
        // one from requestClose().
        QCOMPARE(closeEvents(events), 2);

        // Back from the tray and from the task bar.
        window.hide();
        testing::waitFor(desktopWindow.bringToFront());
        QVERIFY(window.isVisible());
        window.showMinimized();
        testing::waitFor(desktopWindow.bringToFront());
        // A minimised window can still report itself visible, so the state flag is what shows that
        // it came back.
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
    }

    void compactModes()
    {
        QWindow window;
        // Prepared for the background, the window is hidden, so entering the compact mode has to
        // show it as well.
        prepareDesktopWindow(window, true);
        QtDesktopWindow desktopWindow(&window);
        // Bounds unlike the prepared 1280 by 800, so that a later return to them cannot be
        // mistaken for the default size.
        window.setGeometry(QRect(40, 30, 900, 640));
        const QRect normal = window.geometry();

        // Started in the background, a ringing call shows the card without taking the focus.
        testing::waitFor(desktopWindow.enterCompact(incomingCardSize, Qt::AlignTop | Qt::AlignRight));
        QVERIFY(window.isVisible());
        QCOMPARE(window.size(), incomingCardSize);
        // The minimum follows the compact size, because the 360 by 480 of the main window could
        // otherwise keep a smaller card from getting its size.
        QCOMPARE(window.minimumSize(), incomingCardSize);
        QCOMPARE(window.geometry().topRight(), availableArea(window).topRight());
        QVERIFY(window.flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(desktopWindow.savedBounds(), std::optional(normal));

        // Answered: the mini call window, the first bounds still kept.
        testing::waitFor(desktopWindow.enterCompact(miniCallWindowSize, Qt::AlignBottom | Qt::AlignRight));
        QCOMPARE(window.size(), miniCallWindowSize);
        QCOMPARE(window.geometry().bottomRight(), availableArea(window).bottomRight());
        // A second compact mode without leaving the first must not save again. Saving now would
        // store the bounds of the incoming card, and leaving would bring back the card's place
        // instead of the main window's.
        QCOMPARE(desktopWindow.savedBounds(), std::optional(normal));

        testing::waitFor(desktopWindow.leaveCompact());
        QCOMPARE(window.geometry(), normal);
        QCOMPARE(window.minimumSize(), desktopWindowMinimumSize);
        QVERIFY(!window.flags().testFlag(Qt::WindowStaysOnTopHint));
        // Emptied on leaving, so that the next compact mode can save the bounds of its own time.
        QCOMPARE(desktopWindow.savedBounds(), std::optional<QRect>());
        QVERIFY(window.isVisible());
    }

    // Leaving without having entered: there are no saved bounds, so the geometry stays, while the
    // flag and the minimum size are put right all the same.
    void leaveCompactAlone()
    {
        QWindow window;
        prepareDesktopWindow(window, false);
        QtDesktopWindow desktopWindow(&window);
        window.setFlag(Qt::WindowStaysOnTopHint, true);
        window.setMinimumSize(QSize(100, 100));
        // Larger than the 360 by 480 that preparation sets, so restoring the minimum does not
        // force a resize and the bounds can be compared exactly.
        window.setGeometry(QRect(10, 20, 700, 500));
        testing::waitFor(desktopWindow.leaveCompact());
        QVERIFY(!window.flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.minimumSize(), desktopWindowMinimumSize);
        QCOMPARE(window.geometry(), QRect(10, 20, 700, 500));
        QVERIFY(window.isVisible());
    }

    void compactFromMinimised()
    {
        QWindow window;
        prepareDesktopWindow(window, false);
        QtDesktopWindow desktopWindow(&window);
        window.showMinimized();
        testing::waitFor(desktopWindow.enterCompact(incomingCardSize, Qt::AlignTop | Qt::AlignRight));
        // The compact mode has to undo the minimised state too, as a ringing call shown in a
        // minimised window would not be seen.
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());
    }

    void minimizeAndMaximize()
    {
        QWindow window;
        prepareDesktopWindow(window, false);
        QtDesktopWindow desktopWindow(&window);
        testing::waitFor(desktopWindow.toggleMaximize());
        QVERIFY(window.windowStates() & Qt::WindowMaximized);
        testing::waitFor(desktopWindow.toggleMaximize());
        QVERIFY(!(window.windowStates() & Qt::WindowMaximized));
        testing::waitFor(desktopWindow.minimize());
        QVERIFY(window.windowStates() & Qt::WindowMinimized);
        testing::waitFor(desktopWindow.hide());
        QVERIFY(!desktopWindow.isVisible());
    }

    void focusAndBlur()
    {
        QWindow window;
        prepareDesktopWindow(window, false);
        QtDesktopWindow desktopWindow(&window);
        QSignalSpy events(&desktopWindow, &DesktopWindow::windowEvent);
        window.requestActivate();
        // Activation is granted by the window system and arrives through the event loop, so the
        // test keeps trying instead of checking once.
        QTRY_VERIFY(desktopWindow.isFocused());
        // last() must not be called on an empty list, hence this check before it.
        QVERIFY(events.size() >= 1);
        QCOMPARE(events.last().at(0).value<DesktopWindowEvent>(), DesktopWindowEvent::focused);
        // Focus leaves the first window because this one asks for it. It has to live until the
        // blur has been seen.
        QWindow other;
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!desktopWindow.isFocused());
        QCOMPARE(events.last().at(0).value<DesktopWindowEvent>(), DesktopWindowEvent::blurred);
    }

    // The store closes first; one that fails to close does not keep the program running.
    void quitEndsTheEventLoop_data()
    {
        QTest::addColumn<bool>("closeFails");
        QTest::newRow("closed") << false;
        QTest::newRow("close fails") << true;
    }
    void quitEndsTheEventLoop()
    {
        QFETCH(bool, closeFails);
        QWindow window;
        prepareDesktopWindow(window, false);
        bool storeClosed = false;
        // Notes the call before it may throw, so the check at the end can show for both rows that
        // closing was attempted.
        QtDesktopWindow desktopWindow(&window, [&storeClosed, closeFails]() -> Task<> {
            storeClosed = true;
            if (closeFails)
                throw std::runtime_error("disk gone");
            co_return;
        });
        // Has to be announced before the message appears. QTest also fails the test if the warning
        // never comes, so the row proves that the failure is logged.
        if (closeFails)
            QTest::ignoreMessage(QtWarningMsg, "Closing before quitting failed: disk gone");
        // Leaving an event loop that is not running has no effect, so quitting is put off until
        // exec() handles its first events. The timer cannot await the task, which is why it runs
        // detached.
        QTimer::singleShot(0, &desktopWindow, [&desktopWindow] { runDetached(desktopWindow.quit(), "Quitting"); });
        // If quitting never ends the loop, this timer does so after ten seconds with code 1. The
        // comparison with 0 then fails instead of the test hanging.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(storeClosed);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(DesktopIntegrationTest)
#include "test_desktop_integration.moc"
