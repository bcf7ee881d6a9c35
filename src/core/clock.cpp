/*
 * Runs callbacks after a delay, either on Qt timers or on a time that advance() moves by hand.
 * sleep() is built on schedule() and cancel() alone, so it works with both clocks. Both keep
 * pending timers by id and remove an entry before running its callback, so cancelling an id from
 * its own callback does nothing.
 */
#include "clock.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTimer>

#include <limits>

namespace vq {

namespace {
class Waker : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};
} // namespace

Task<> Clock::sleep(milliseconds delay)
{
    Waker waker;
    // A callback that runs after the waker is gone finds this null and does nothing.
    QPointer<Waker> guard(&waker);
    const auto id = schedule(delay, [guard] {
        if (guard)
            Q_EMIT guard->fired();
    });
    // Also runs when the coroutine is destroyed while suspended, so no timer is left behind. It
    // holds a plain pointer: the clock must outlive the sleep.
    struct Cancel {
        Clock *clock;
        TimerId id;
        ~Cancel() { clock->cancel(id); }
    } cancelOnExit{this, id};
    co_await qCoro(&waker, &Waker::fired);
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

Clock::TimerId SystemClock::schedule(milliseconds delay, std::function<void()> fn)
{
    const TimerId id = m_next++;
    // The clock is the parent, so timers still pending are deleted with it.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer, fn = std::move(fn)] {
        m_timers.erase(id);
        timer->deleteLater();
        fn();
    });
    m_timers[id] = timer;
    timer->start(delay);
    return id;
}

void SystemClock::cancel(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // Stopped here, not only deleted later: a deferred delete waits for the event loop's turn, and a
    // loop driven by processEvents() (a page renderer, a test) may fire the timer before that.
    if (auto *timer = qobject_cast<QTimer *>(it->second.data())) {
        timer->stop();
        timer->disconnect(this);
        timer->deleteLater();
    }
    m_timers.erase(it);
}

FakeClock::FakeClock(QDateTime start)
    : m_now(std::move(start))
{
}

Clock::TimerId FakeClock::schedule(milliseconds delay, std::function<void()> fn)
{
    const TimerId id = m_next++;
    m_timers[id] = Pending{m_now.addMSecs(delay.count()), id, std::move(fn)};
    return id;
}

void FakeClock::cancel(TimerId id) { m_timers.erase(id); }

void FakeClock::advance(milliseconds by)
{
    const QDateTime end = m_now.addMSecs(by.count());
    // Searches afresh each round, since a callback may add or cancel timers: in advance(5 s), one
    // firing at 3 s can schedule another 2 s later, which still fires.
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // Strictly earlier only, so of timers due together the lowest id, scheduled first,
            // goes first.
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        auto pending = std::move(next->second);
        m_timers.erase(next);
        if (pending.due > m_now)
            m_now = pending.due;
        pending.fn();
        // Let the work the timer started (coroutines resuming on queued signals) run before the next one.
        QCoreApplication::processEvents();
    }
    m_now = end;
}

milliseconds FakeClock::nextDue() const
{
    qint64 best = -1;
    for (const auto &[id, p] : m_timers) {
        const qint64 d = m_now.msecsTo(p.due);
        if (best < 0 || d < best)
            best = d;
    }
    return milliseconds(best);
}

} // namespace vq

#include "clock.moc"
