#pragma once
// Runs a task to its end inside a test function and hands back its value or rethrows its failure.
// (QCoro::waitFor never returns when the task fails after it was suspended.)

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace vq::test {

namespace detail {
template <typename T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T> *outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

template <typename T>
T await(QCoro::Task<T> task)
{
    detail::Outcome<T> outcome;
    detail::drive(std::move(task), &outcome);
    while (!outcome.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace vq::test
