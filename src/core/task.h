#pragma once
// The task type of the program: QCoro's task, marked [[nodiscard]].
//
// A task that nobody awaits runs on unobserved, and whatever it throws is lost. So a task is either
// awaited, or handed to runDetached() (core/detached_task.h), which logs what it threw. Dropping one
// does not compile: the targets build with -Werror=unused-result.
//
// Everything that starts a coroutine returns vq::Task; QCoro's own functions (QCoro::waitFor, QmlTask,
// the awaitables of QTimer, signals and replies) accept it, since it is a QCoro::Task.

#include <QCoro/QCoroTask>

#include <utility>

namespace vq {

template <typename T = void>
class [[nodiscard]] Task : public QCoro::Task<T> {
public:
    using promise_type = QCoro::detail::TaskPromise<T>;

    Task() noexcept = default;
    // The coroutine's return object (QCoro's promise makes a QCoro::Task).
    Task(QCoro::Task<T> &&task) noexcept
        : QCoro::Task<T>(std::move(task))
    {
    }
};

} // namespace vq
