#pragma once
// What the benchmark programs share: waiting on the event loop for a
// condition and reading the calling thread's CPU time.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <ctime>
#include <functional>

namespace bench {

// Runs the event loop (in slices of `sliceMs`) until `condition` holds or
// `timeoutMs` has passed; answers whether it held.
inline bool pumpUntil(const std::function<bool()> &condition, int timeoutMs, int sliceMs = 5)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

// CPU time the calling thread has used, in milliseconds.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace bench
