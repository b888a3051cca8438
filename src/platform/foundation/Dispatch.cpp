/*
 * Runs blocks on the main thread (the Qt application's thread), on thread pools kept one per
 * priority, or on serial queues that each own one worker thread, and spins the main event loop for
 * a time or until a condition holds. Without an application object, main() and mainSync() drop the
 * block and isMainThread() answers false. A SerialQueue keeps its state in a shared Impl that its
 * worker thread also holds, so that state outlives the queue object when the worker has to be
 * detached.
 */
#include "Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

QThreadPool *poolFor(QueuePriority priority)
{
    // One pool per priority so a flood of background work cannot hold up
    // high-priority blocks. The default pool is Qt's global one.
    static QThreadPool high, low, background;
    switch (priority) {
    case QueuePriority::High: return &high;
    case QueuePriority::Low: return &low;
    case QueuePriority::Background: return &background;
    case QueuePriority::Default: break;
    }
    return QThreadPool::globalInstance();
}

QObject *mainContext() { return QCoreApplication::instance(); }

} // namespace

void Dispatch::main(Block block)
{
    QObject *ctx = mainContext();
    if (!ctx)
        return;
    // Queued, so even a caller already on the main thread gets the block run on a later event-loop
    // pass, never inline.
    QMetaObject::invokeMethod(ctx, std::move(block), Qt::QueuedConnection);
}

void Dispatch::runOnMain(Block block)
{
    if (isMainThread())
        block();
    else
        main(std::move(block));
}

void Dispatch::mainSync(Block block)
{
    if (isMainThread()) {
        block();
        return;
    }
    QObject *ctx = mainContext();
    if (!ctx)
        return;
    // Blocks the calling thread until the main thread has run the block, so the main thread must
    // be running its event loop.
    QMetaObject::invokeMethod(ctx, std::move(block), Qt::BlockingQueuedConnection);
}

void Dispatch::global(Block block, QueuePriority priority) { poolFor(priority)->start(std::move(block)); }

void Dispatch::after(double seconds, Block block)
{
    // Rounds to the nearest millisecond, so 0.25 s gives 250 ms; zero or negative delays become 0
    // ms.
    const int ms = seconds <= 0 ? 0 : int(seconds * 1000.0 + 0.5);
    // Starting the timer from the main thread ties it to the main event loop, whatever thread
    // called after().
    main([ms, block = std::move(block)]() mutable { QTimer::singleShot(ms, mainContext(), std::move(block)); });
}

bool Dispatch::isMainThread()
{
    QObject *ctx = mainContext();
    return ctx && QThread::currentThread() == ctx->thread();
}

void Dispatch::waitForGlobalQueues(int timeoutMs)
{
    // Each pool gets its own timeout, so the whole call can take up to four times timeoutMs.
    for (auto p : {QueuePriority::High, QueuePriority::Default, QueuePriority::Low, QueuePriority::Background})
        poolFor(p)->waitForDone(timeoutMs);
}

struct SerialQueue::Impl {
    QString label;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Dispatch::Block> blocks;
    bool stopping = false;
    std::thread::id workerId;
    std::thread worker;

    void loop()
    {
        for (;;) {
            Dispatch::Block block;
            {
                std::unique_lock lock(mutex);
                // The predicate guards against spurious wakeups; once stopping is set, the worker
                // keeps running queued blocks and returns only when the deque is empty.
                cv.wait(lock, [this] { return stopping || !blocks.empty(); });
                if (blocks.empty())
                    return; // stopping and drained
                block = std::move(blocks.front());
                blocks.pop_front();
            }
            // Runs outside the lock, so a block may call async() on its own queue without
            // deadlocking.
            block();
        }
    }
};

SerialQueue::SerialQueue(const QString &label) : d(std::make_shared<Impl>())
{
    d->label = label;
    std::lock_guard lock(d->mutex); // workerId is set before the first block runs
    // The lambda holds its own shared_ptr to Impl, which keeps the state alive after a detach.
    d->worker = std::thread([impl = d] { impl->loop(); });
    d->workerId = d->worker.get_id();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->cv.notify_all();
    if (std::this_thread::get_id() == d->workerId) {
        // Destroyed by one of its own blocks: the thread cannot join itself.
        // It drains what is queued, ends, and frees the shared state it holds.
        d->worker.detach();
        return;
    }
    if (d->worker.joinable())
        d->worker.join();
}

void SerialQueue::async(Dispatch::Block block)
{
    {
        std::lock_guard lock(d->mutex);
        d->blocks.push_back(std::move(block));
    }
    d->cv.notify_one();
}

void SerialQueue::sync(Dispatch::Block block)
{
    // A sync call from the queue's own worker runs inline, because waiting there would deadlock:
    // the worker could never reach the queued block.
    if (std::this_thread::get_id() == d->workerId) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    // Goes to the back of the queue, so it runs only after every block already queued.
    async([&] {
        block();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

QString SerialQueue::label() const { return d->label; }

void RunLoop::runMain(double seconds)
{
    QEventLoop loop;
    // Runs a nested event loop for the given time, truncated to whole milliseconds.
    QTimer::singleShot(int(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunLoop::runMainUntil(const std::function<bool()> &condition, double timeoutSeconds)
{
    QDeadlineTimer deadline(qint64(timeoutSeconds * 1000.0));
    while (!condition()) {
        // On timeout the condition is checked once more, so a state reached during the last pass
        // still counts as success.
        if (deadline.hasExpired())
            return condition();
        // Processes events for at most 10 ms, then sleeps 1 ms if the condition still fails, so
        // the loop does not spin hot while no events wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!condition())
            QThread::msleep(1);
    }
    return true;
}

} // namespace platform
