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

template <typename T>
T waitFor(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto runBody = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto run = runBody();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        // The closure outlives the coroutine it starts: captures live in the closure.
        auto runBody = [&]() -> QCoro::Task<> {
            try {
                result.emplace(co_await std::move(task));
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto run = runBody();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace vq::testing
