// The receive path's playout delay: what the measured jitter calls for, and how the delay in use
// moves towards it.

#include "features/phone/media/playout_delay.h"

#include <QTest>

using namespace vq::media;
using namespace std::chrono_literals;

class TestPlayoutDelay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void delayForJitter_data()
    {
        QTest::addColumn<int>("jitterUs");
        QTest::addColumn<int>("delayMs");
        // A clean network sits on the floor.
        QTest::newRow("no jitter") << 0 << 40;
        QTest::newRow("a loaded machine's wobble") << 3000 << 40;
        QTest::newRow("just over the floor") << 5100 << 50;
        QTest::newRow("whole step") << 10000 << 60;
        // A spread of ±30 ms measures about 20 ms: 100 ms keeps its latest packets.
        QTest::newRow("thirty either way") << 20000 << 100;
        QTest::newRow("thirty measured") << 30000 << 140;
        QTest::newRow("a bad line hits the cap") << 90000 << 300;
        QTest::newRow("a measure gone wrong") << -5000 << 40;
    }
    void delayForJitter()
    {
        QFETCH(int, jitterUs);
        QFETCH(int, delayMs);
        QCOMPARE(playoutDelayFor(std::chrono::microseconds(jitterUs)).count(), delayMs);
    }

    void nextDelay_data()
    {
        QTest::addColumn<int>("currentMs");
        QTest::addColumn<int>("jitterUs");
        QTest::addColumn<int>("nextMs");
        QTest::newRow("start, clean network: one step down") << 60 << 1000 << 50;
        QTest::newRow("then to the floor") << 50 << 1000 << 40;
        QTest::newRow("floor stays") << 40 << 0 << 40;
        // More jitter raises it at once, up to four steps at a time.
        QTest::newRow("jitter appears") << 40 << 20000 << 80;
        QTest::newRow("and stays") << 80 << 20000 << 100;
        QTest::newRow("a stalled burst") << 60 << 128000 << 100;
        QTest::newRow("a little more") << 100 << 21000 << 110;
        // Less jitter lowers it only when it is two steps below, and a step at a time.
        QTest::newRow("one step less: kept") << 110 << 19000 << 110;
        QTest::newRow("two steps less: one down") << 110 << 15000 << 100;
        QTest::newRow("jitter gone: one down") << 300 << 0 << 290;
        // A delay set elsewhere, out of bounds, goes to what the jitter wants.
        QTest::newRow("the transport's default") << 400 << 0 << 40;
        QTest::newRow("none") << 0 << 20000 << 100;
    }
    void nextDelay()
    {
        QFETCH(int, currentMs);
        QFETCH(int, jitterUs);
        QFETCH(int, nextMs);
        QCOMPARE(nextPlayoutDelay(std::chrono::milliseconds(currentMs), std::chrono::microseconds(jitterUs)).count(),
                 nextMs);
    }
};

QTEST_GUILESS_MAIN(TestPlayoutDelay)
#include "test_playout_delay.moc"
