// The real clock's timers: what a cancelled timer must never do, whatever drives the event loop.
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "core/clock.h"

using namespace std::chrono_literals;

class SystemClockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A page renderer or a test drives the loop with processEvents(), which fires due timers but
    // leaves deferred deletes for later: a timer cancelled after its time came must still not fire.
    void cancelledTimerDoesNotFireWhenDue()
    {
        vq::SystemClock clock;
        int fired = 0;
        const auto id = clock.schedule(1ms, [&] { ++fired; });
        const auto kept = clock.schedule(1ms, [&] { fired += 10; });
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 20)
            QThread::msleep(5);
        clock.cancel(id);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(fired, 10);
        clock.cancel(kept);
    }
};

QTEST_GUILESS_MAIN(SystemClockTest)
#include "test_system_clock.moc"
