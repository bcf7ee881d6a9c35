/*
 * Awaits a task that has no result, replacing its outcome with TaskCanceled once the liveness has
 * lapsed.
 */
#include "core/task_guard.h"

namespace vq::detail {

template <>
Task<> guardedAwait<void>(TaskLiveness liveness, QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
        if (!liveness.holds())
            throw TaskCanceled{};
        throw;
    }
    if (!liveness.holds())
        throw TaskCanceled{};
}

} // namespace vq::detail
