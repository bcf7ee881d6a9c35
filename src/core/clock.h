#pragma once
// Time as the application sees it. Controllers take their timers from the clock in the scope, so that
// tests drive them with a FakeClock instead of waiting.

#include "core/scope/scope.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "core/task.h"

#include <chrono>
#include <functional>
#include <map>

namespace vq {

using std::chrono::milliseconds;

class Clock : public QObject {
    Q_OBJECT
public:
    using TimerId = quint64;

    // Wall-clock time.
    virtual QDateTime now() const = 0;
    // Runs fn once after delay (on the UI thread) unless cancelled first.
    virtual TimerId schedule(milliseconds delay, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // Completes after delay.
    Task<> sleep(milliseconds delay);
};

class SystemClock final : public Clock {
    Q_OBJECT
public:
    QDateTime now() const override;
    TimerId schedule(milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    TimerId m_next = 1;
    std::map<TimerId, QPointer<QObject>> m_timers;
};

// A clock that moves only when told to. advance() fires every timer that falls due, in order of
// due time, each with now() equal to its due time.
class FakeClock final : public Clock {
    Q_OBJECT
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    QDateTime now() const override { return m_now; }
    TimerId schedule(milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void advance(milliseconds by);
    // Delay until the next pending timer, or -1 ms when none is pending.
    milliseconds nextDue() const;
    int pending() const { return int(m_timers.size()); }

private:
    struct Pending {
        QDateTime due;
        TimerId id;
        std::function<void()> fn;
    };
    QDateTime m_now;
    TimerId m_next = 1;
    std::map<TimerId, Pending> m_timers;
};

inline const Provider<Clock> clockProvider{"clockProvider", [](Scope &) { return std::make_shared<SystemClock>(); }};

} // namespace vq
