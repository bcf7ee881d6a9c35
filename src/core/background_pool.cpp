#include "core/background_pool.h"

#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vq {

namespace {

// Linux's normal threads all share one priority, which QThread's priorities leave alone: a thread of the
// pool lowers its own nice value once (a thread may always lower its own priority). Elsewhere the pool's
// priority is the thread's.
constexpr int niceness = 10;

// Ends, as Qt's global pool does, after main() returns, waiting for the work running.
struct Pool {
    QThreadPool threads;
    Pool()
    {
        threads.setObjectName(QStringLiteral("background"));
        threads.setThreadPriority(QThread::LowPriority);
    }
};

QThreadPool &pool()
{
    static Pool instance;
    return instance.threads;
}

} // namespace

void runInBackground(std::function<void()> fn)
{
    pool().start([fn = std::move(fn)] {
#ifdef Q_OS_LINUX
        thread_local const bool lowered = setpriority(PRIO_PROCESS, id_t(gettid()), niceness) == 0;
        Q_UNUSED(lowered);
#endif
        fn();
    });
}

} // namespace vq
