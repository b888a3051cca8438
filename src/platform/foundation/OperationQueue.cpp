#include "OperationQueue.h"

#include <QThreadPool>

#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {
// The pool whose operation this thread is running (or releasing), if any: a
// queue destroyed from inside one of its own operations must not wait for it.
thread_local const QThreadPool *t_currentPool = nullptr;
} // namespace

struct OperationQueue::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Operation>> live; // added, not finished
};

OperationQueue::OperationQueue(int maxConcurrent, const QString &name)
    : m_state(std::make_shared<State>()), m_pool(std::make_unique<QThreadPool>()), m_name(name)
{
    m_pool->setMaxThreadCount(maxConcurrent < 1 ? 1 : maxConcurrent);
}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    if (t_currentPool != m_pool.get()) {
        m_pool.reset(); // waits for the running operations, then ends the threads
        return;
    }
    // Released by one of our own operations (it held the last reference): the
    // pool cannot wait for the thread that is destroying it. Another thread
    // waits for the operation to return and then ends the pool's threads.
    QThreadPool *pool = m_pool.release();
    std::thread([pool] {
        pool->waitForDone();
        delete pool;
    }).detach();
}

std::shared_ptr<Operation> OperationQueue::addOperation(Body body)
{
    auto op = std::make_shared<Operation>();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->live.push_back(op);
    }
    std::weak_ptr<State> weakState = m_state;
    const QThreadPool *pool = m_pool.get();
    m_pool->start([op, body = std::move(body), weakState, pool]() mutable {
        t_currentPool = pool;
        if (!op->isCancelled())
            body(*op);
        // The body's captures go here, while this thread still counts as the
        // pool's: the pool itself deletes the runnable where nothing marks it.
        body = nullptr;
        t_currentPool = nullptr;
        op->m_finished = true;
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            std::erase(state->live, op);
        }
    });
    return op;
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(m_state->mutex);
    for (auto &op : m_state->live)
        op->cancel();
    // Pending operations still pass through the pool, see the flag and end at
    // once; the pool's clear() would leave them counted as live forever.
}

void OperationQueue::setMaxConcurrentOperationCount(int count) { m_pool->setMaxThreadCount(count < 1 ? 1 : count); }

int OperationQueue::maxConcurrentOperationCount() const { return m_pool->maxThreadCount(); }

int OperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->live.size());
}

bool OperationQueue::waitUntilAllOperationsAreFinished(int timeoutMs)
{
    if (t_currentPool == m_pool.get())
        return false; // an operation waiting for its own queue would wait forever
    return m_pool->waitForDone(timeoutMs);
}

} // namespace platform
