#pragma once
// Processor time beside elapsed time, for the benchmarks. The elapsed time of a piece of work grows
// with whatever else the machine runs (a loaded machine hides a fast program and a quiet one flatters
// a slow one); the processor time its threads spent on it hardly moves. Every benchmark prints both:
// the calling thread's time (the work it did itself) and the whole process's (work handed to workers
// and the media stack's threads included).

#include <QElapsedTimer>

#include <ctime>

namespace vq::bench {

inline double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processor time of the calling thread, in milliseconds.
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

// Processor time of all threads of the process, in milliseconds.
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// One measured stretch of work: elapsed time, the calling thread's processor time and the process's,
// all from the same start.
class Span {
public:
    Span() { restart(); }
    void restart()
    {
        m_thread = threadCpuMs();
        m_process = processCpuMs();
        m_timer.start();
    }
    double wallMs() const { return double(m_timer.nsecsElapsed()) / 1e6; }
    // Read on the thread that started the span.
    double threadMs() const { return threadCpuMs() - m_thread; }
    double processMs() const { return processCpuMs() - m_process; }

private:
    QElapsedTimer m_timer;
    double m_thread = 0;
    double m_process = 0;
};

// A span's three figures, as read at one moment.
struct Figures {
    double wall = -1;
    double thread = -1;
    double process = -1;
};

inline Figures figuresOf(const Span &span) { return {span.wallMs(), span.threadMs(), span.processMs()}; }

} // namespace vq::bench
