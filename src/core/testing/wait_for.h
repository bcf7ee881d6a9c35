#pragma once
// Runs a task to its end inside a test function, letting the event loop turn meanwhile, and hands
// back its result or rethrows its exception. (QCoro::waitFor of QCoro 0.8 never returns when the
// task throws.)

#include <QCoreApplication>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace vq::testing {

namespace detail {

template <typename T> struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T> QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T> *outcome)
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

} // namespace detail

template <typename T> T waitFor(QCoro::Task<T> task)
{
    detail::Outcome<T> outcome;
    auto running = detail::settle(std::move(task), &outcome);
    if (!outcome.done) {
        QEventLoop loop;
        outcome.loop = &loop;
        // exec() returns -1 at once, every time, once the application was told to exit outside its
        // own exec() (Qt keeps that flag until the next QCoreApplication::exec()): then the events
        // are processed here, so that the task still ends instead of the loop spinning.
        while (!outcome.done) {
            if (loop.exec() == -1)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        outcome.loop = nullptr;
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace vq::testing
