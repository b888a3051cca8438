/*
 * Runs coordinated reads and writes off the caller's thread, with an optional deadline. Each call
 * builds a Run holding the intents, the wrapped method and the completion. start() publishes the
 * Run's coordinator and finished flag in a process-wide slot, which cancel() and
 * hasPendingCoordination() read. The work is one operation on a serial queue, raced by a detached
 * timer thread. Both sides pass through the time-out queue, so when a timer is armed exactly one
 * wins: either access is granted first and the timer stands down, or the time-out is recorded
 * first and the method is skipped.
 */
#include "TimedFileAccess.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/OperationQueue.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using platform::Error;
using platform::FileCoordinator;

namespace {

// The coordination in flight, shared by every operation.
struct Slot {
    // Guards both pointers: start() writes them from its dispatched block, while cancel() and
    // hasPendingCoordination() read them from any thread.
    std::mutex mutex;
    std::shared_ptr<FileCoordinator> coordinator;
    std::shared_ptr<std::atomic<bool>> finished;
};

Slot &slot()
{
    // A function-local static is built on first use in a thread-safe way, so it needs no ordering
    // with other statics.
    static Slot s;
    return s;
}

} // namespace

struct TimedFileAccess::Run {
    std::vector<FileCoordinator::AccessIntent> intents;
    std::function<void()> method; // called with the coordinated paths in place
    Completion completion;
    std::shared_ptr<FileCoordinator> coordinator = std::make_shared<FileCoordinator>();
    // Shared with the slot, so the slot can tell a granted or ended run from one still waiting.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::mutex errorMutex; // guards the two error cells
    Error accessError;
    Error timeoutError;
    std::condition_variable finishedChanged; // wakes the time-out timer early
    // Makes complete() one-shot, because both the operation and the destructor call it.
    std::atomic<bool> completed{false};

    void markFinished()
    {
        {
            // The flag is set under the same mutex the timer waits with, so the timer cannot test
            // the predicate, find it false and then miss the notification.
            std::lock_guard lock(errorMutex);
            *finished = true;
        }
        finishedChanged.notify_all();
    }

    void complete(const Error &error)
    {
        // exchange returns the old value, so only the first caller gets through; a later call,
        // such as the destructor's after a normal finish, does nothing.
        if (completed.exchange(true))
            return;
        markFinished();
        if (completion)
            completion(error);
    }

    // A run let go before it reached its completion (its operation never
    // started) still reports, as cancelled.
    ~Run() { complete(Error::cancelled()); }
};

struct TimedFileAccess::Impl {
    platform::SerialQueue timeoutQueue{QStringLiteral("file access time-out")};
    platform::OperationQueue operations{1, QStringLiteral("file access")};
};

// Impl sits behind a shared_ptr because the queued blocks capture it, which keeps both queues
// alive after this object is destroyed.
TimedFileAccess::TimedFileAccess() : d(std::make_shared<Impl>()) {}
TimedFileAccess::~TimedFileAccess() = default;

Error TimedFileAccess::timeoutError()
{
    using platform::L;
    return Error::make(ErrorDomain, TimeoutCode,
                       QStringLiteral("%1\n%2\n%3")
                           .arg(L("A timeout occured."), L("Large file size or on cellular?"),
                                L("try again later, iCloud Drive is not synchonized yet.")));
}

void TimedFileAccess::start(std::shared_ptr<Run> run, double timeOutSeconds)
{
    {
        std::lock_guard lock(slot().mutex);
        // Emptied first, so until the dispatched block takes the slot, cancel() finds nothing
        // rather than an older run.
        slot().coordinator.reset();
        slot().finished.reset();
    }
    // A started coordination runs to its completion even when the caller lets
    // the access object go meanwhile: the run holds the queues. Whichever of
    // its blocks lets them go last may be on the queues' own threads, which
    // the queues allow for.
    platform::Dispatch::global([impl = d, run, timeOutSeconds] {
        {
            std::lock_guard lock(slot().mutex);
            slot().coordinator = run->coordinator;
            slot().finished = run->finished;
        }
        // Zero or negative seconds arm no timer; the run then waits for coordination as long as it
        // takes.
        if (timeOutSeconds > 0) {
            // The timer belongs to this run: it can only cancel this run's
            // coordination, never a newer one that took the slot since.
            std::thread([impl, run, timeOutSeconds] {
                {
                    std::unique_lock lock(run->errorMutex);
                    // The double becomes steady-clock ticks, so 2.5 waits two and a half seconds.
                    // The predicate sends a spurious wake-up back to waiting and returns at once
                    // if the run has already finished.
                    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(timeOutSeconds));
                    if (run->finishedChanged.wait_for(lock, limit, [&] { return run->finished->load(); }))
                        return;
                }
                // Runs serialised with the accessor's markFinished, and finished is tested again
                // here, so a grant that lands after the wait expired still beats the timer.
                impl->timeoutQueue.sync([run] {
                    if (run->finished->load())
                        return;
                    {
                        std::lock_guard lock(run->errorMutex);
                        run->timeoutError = TimedFileAccess::timeoutError();
                    }
                    run->coordinator->cancel();
                });
            }).detach();
        }
        impl->operations.addOperation([impl, run](const platform::Operation &) {
            // The accessor first marks the run finished, which stops the timer and takes the run
            // out of cancel()'s reach. It then calls the method only if no time-out was recorded
            // first.
            const Error coordination = run->coordinator->coordinate(run->intents, [&] {
                impl->timeoutQueue.sync([run] { run->markFinished(); });
                bool timedOut;
                {
                    std::lock_guard lock(run->errorMutex);
                    timedOut = run->timeoutError.isError();
                }
                if (!timedOut)
                    run->method();
            });
            if (coordination) {
                // Refused before access: the accessor ran with the error.
                impl->timeoutQueue.sync([run] { run->markFinished(); });
                std::lock_guard lock(run->errorMutex);
                // A time-out that is already recorded is kept, so a refusal that follows the
                // timer's cancel is reported as the time-out.
                if (!run->timeoutError.isError())
                    run->accessError = coordination;
            }
            Error result;
            {
                std::lock_guard lock(run->errorMutex);
                // An access error takes precedence over a time-out; with neither set, the
                // completion gets a default Error.
                result = run->accessError.isError() ? run->accessError : run->timeoutError;
            }
            run->complete(result);
        });
    });
}

void TimedFileAccess::coordinateRead(const QUrl &url, double timeOutSeconds, Method method, Completion completion)
{
    auto run = std::make_shared<Run>();
    run->intents = {FileCoordinator::AccessIntent::reading(url.toLocalFile())};
    run->method = [url, method] {
        if (method)
            method(url);
    };
    run->completion = std::move(completion);
    start(run, timeOutSeconds);
    // Logged as soon as the work is queued, before any coordination has happened.
    qDebug("finally coordinateFileAccessAsyncRead");
}

void TimedFileAccess::coordinateWrite(const QUrl &url, double timeOutSeconds, Method method, Completion completion)
{
    auto run = std::make_shared<Run>();
    run->intents = {FileCoordinator::AccessIntent::writingTo(url.toLocalFile())};
    run->method = [url, method] {
        if (method)
            method(url);
    };
    run->completion = std::move(completion);
    start(run, timeOutSeconds);
    qDebug("finally coordinateFileAccessAsyncWrite");
}

void TimedFileAccess::coordinateReadWrite(const QUrl &source, const QUrl &destination, double timeOutSeconds,
                                          Method2 method, Completion completion)
{
    auto run = std::make_shared<Run>();
    // Both intents go into a single coordinate call, so the method sees both URLs under one
    // coordination.
    run->intents = {FileCoordinator::AccessIntent::reading(source.toLocalFile()),
                    FileCoordinator::AccessIntent::writingTo(destination.toLocalFile())};
    run->method = [source, destination, method] {
        if (method)
            method(source, destination);
    };
    run->completion = std::move(completion);
    start(run, timeOutSeconds);
    qDebug("finally coordinateFileAccessAsyncWrite");
}

void TimedFileAccess::cancel()
{
    std::lock_guard lock(slot().mutex);
    // finished is set as soon as access is granted, so this reaches only a coordination that is
    // still waiting. The slot is never emptied after completion; the flag alone makes it inert.
    if (slot().coordinator && slot().finished && !slot().finished->load())
        slot().coordinator->cancel();
}

bool TimedFileAccess::hasPendingCoordination()
{
    std::lock_guard lock(slot().mutex);
    return slot().coordinator && slot().finished && !slot().finished->load();
}
