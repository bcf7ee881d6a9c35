#pragma once
// Runs a task to its end inside a test function, letting the event loop turn meanwhile, and hands
// back its result or rethrows its exception. (QCoro::waitFor of QCoro 0.8 never returns when the
// task throws.)
//
// The wait has a cap (30 s unless the caller names another): a task that has not ended by then fails
// the calling test with the place of the call and what it waited for, and throws WaitTimedOut out of
// the test function, since there is no value to hand back. A wait without a cap would only end when
// CTest kills the whole program, which names neither the test nor the step.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vq::testing {

// How long a test waits for a task unless the call says otherwise: far longer than any step of the
// suite takes on a loaded machine, well inside CTest's limit for a whole program.
inline constexpr std::chrono::milliseconds waitForCap{std::chrono::seconds(30)};

// A waited-for task that did not end within the cap. Not derived from std::exception, so that a test
// expecting the product's own exceptions does not take it for one.
class WaitTimedOut {
public:
    explicit WaitTimedOut(std::string message)
        : m_message(std::move(message))
    {
    }
    const std::string &message() const { return m_message; }

private:
    std::string m_message;
};

// Where a wait was called from, for its failure. (std::source_location is not there for every compiler
// this code is built with: clang 14 over libstdc++ 12 lacks it; both give the caller's place this way.)
struct CallSite {
    const char *file;
    int line;
    const char *function;
    static constexpr CallSite here(const char *file = __builtin_FILE(), int line = __builtin_LINE(),
                                   const char *function = __builtin_FUNCTION())
    {
        return {file, line, function};
    }
};

namespace detail {

template <typename T> struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// The outcome is shared with the coroutine: after a timeout the task may still end later, while the
// test is being torn down.
template <typename T> QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

[[noreturn]] inline void timedOut(const char *what, std::chrono::milliseconds cap, const CallSite &where)
{
    const std::string message = "waitFor: " + std::string(what && *what ? what : "the task") + " did not end within "
        + std::to_string(cap.count()) + " ms (waited at " + where.file + ':' + std::to_string(where.line) + " in "
        + where.function + ')';
    // Outside a test function (a benchmark) there is no test to fail: the exception says it.
    if (QTest::currentTestFunction())
        QTest::qFail(message.c_str(), where.file, where.line);
    throw WaitTimedOut(message);
}

} // namespace detail

// Waits for `task`; `what` names the step in the failure of a timeout, `cap` bounds the wait.
template <typename T>
T waitFor(QCoro::Task<T> task, const char *what, std::chrono::milliseconds cap = waitForCap,
          CallSite where = CallSite::here())
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto running = detail::settle(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        const QDeadlineTimer deadline(cap);
        QTimer alarm;
        alarm.setSingleShot(true);
        QObject::connect(&alarm, &QTimer::timeout, &loop, &QEventLoop::quit);
        // exec() returns -1 at once, every time, once the application was told to exit outside its
        // own exec() (Qt keeps that flag until the next QCoreApplication::exec()): then the events
        // are processed here, so that the task still ends instead of the loop spinning.
        while (!outcome->done && !deadline.hasExpired()) {
            alarm.start(std::max<qint64>(deadline.remainingTime(), 0));
            if (loop.exec() == -1)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        outcome->loop = nullptr;
        if (!outcome->done)
            detail::timedOut(what, cap, where);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

template <typename T> T waitFor(QCoro::Task<T> task, CallSite where = CallSite::here())
{
    return waitFor(std::move(task), nullptr, waitForCap, where);
}

} // namespace vq::testing
