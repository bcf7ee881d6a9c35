#pragma once
// Running a task nobody waits for: the one way to let a task go (see core/task.h).

#include "core/task.h"

namespace vq {

// Lets task run to its end on its own. What it throws is logged as "<what> failed: ..."; a task ended
// by its guard (TaskCanceled, core/task_guard.h) ends quietly. Where the user must see a failure, the
// task catches it itself and reports it to its state.
void runDetached(QCoro::Task<> task, const char *what);

} // namespace vq
