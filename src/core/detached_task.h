#pragma once
// Running a task nobody waits for.

#include <QCoro/QCoroTask>

namespace vq {

// Starts task and lets it run to its end on its own; a failure is only logged as "<what> failed: ...".
void runDetached(QCoro::Task<> task, const char *what);

} // namespace vq
