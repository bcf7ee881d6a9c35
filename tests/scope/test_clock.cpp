/*
 * Steps a fake clock by hand through timers, a cancellation, a timer set from inside a callback
 * and a coroutine sleep, and checks what has run after each step, so no test waits for real
 * seconds.
 */
#include "core/clock.h"

#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

class ClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fakeClockFiresInDueOrder()
    {
        FakeClock clock;
        QStringList fired;
        const auto start = clock.now();
        clock.schedule(3s, [&] { fired << QStringLiteral("3s@%1").arg(start.secsTo(clock.now())); });
        const auto cancelled = clock.schedule(2s, [&] { fired << QStringLiteral("cancelled"); });
        clock.schedule(1s, [&] {
            fired << QStringLiteral("1s");
            clock.schedule(1500ms, [&] { fired << QStringLiteral("chained"); });
        });
        clock.cancel(cancelled);
        clock.advance(2s);
        QCOMPARE(fired, QStringList({QStringLiteral("1s")}));
        // The chained timer is set at 1 s for 1500 ms later, so it is due at 2.5 s, 500 ms past
        // the 2 s reached.
        QCOMPARE(clock.nextDue(), 500ms);
        clock.advance(5s);
        // One advance runs both timers, and "3s@3" shows that a callback sees its own due time,
        // not the 7 s at which the advance ends.
        QCOMPARE(fired, QStringList({QStringLiteral("1s"), QStringLiteral("chained"), QStringLiteral("3s@3")}));
        QCOMPARE(start.secsTo(clock.now()), 7);
    }

    void sleepResumesWhenAdvanced()
    {
        FakeClock clock;
        bool done = false;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto taskBody = [&]() -> vq::Task<> {
            co_await clock.sleep(2s);
            done = true;
        };
        auto task = taskBody();
        clock.advance(1999ms);
        QVERIFY(!done);
        clock.advance(1ms);
        // A turn of the event loop comes before the check, so a resumption that is posted rather
        // than immediate passes too.
        QCoreApplication::processEvents();
        QVERIFY(done);
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "test_clock.moc"
