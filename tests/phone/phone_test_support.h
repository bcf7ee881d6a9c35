#pragma once
// Helpers of the phone tests.

#include <QCoroTask>

#include <exception>
#include <optional>

namespace vq::test {

// Runs a task to its end inside a test function and rethrows what it threw. (QCoro::waitFor alone
// never returns when the task throws after it was suspended.)
template <typename T>
T finish(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    auto run = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void finish(QCoro::Task<> task)
{
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
}

} // namespace vq::test
