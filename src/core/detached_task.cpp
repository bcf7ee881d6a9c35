#include "core/detached_task.h"

#include <QtGlobal>

#include <exception>

namespace vq {

void runDetached(QCoro::Task<> task, const char *what)
{
    [](QCoro::Task<> task, const char *what) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception &e) {
            qWarning("%s failed: %s", what, e.what());
        }
    }(std::move(task), what);
}

} // namespace vq
