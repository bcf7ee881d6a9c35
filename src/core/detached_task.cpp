#include "core/detached_task.h"

#include "core/task_guard.h"

#include <QtGlobal>

#include <exception>

namespace vq {

namespace {

Task<> runToEnd(QCoro::Task<> task, const char *what)
{
    try {
        co_await task;
    } catch (const TaskCanceled &) {
    } catch (const std::exception &e) {
        qWarning("%s failed: %s", what, e.what());
    } catch (...) {
        qWarning("%s failed", what);
    }
}

} // namespace

void runDetached(QCoro::Task<> task, const char *what)
{
    // The frame of runToEnd owns the task and frees itself once both have ended.
    static_cast<void>(runToEnd(std::move(task), what));
}

} // namespace vq
