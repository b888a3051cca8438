#include "OperationQueue.h"

#include <QThreadPool>

#include <mutex>
#include <vector>

namespace platform {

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
    m_pool->waitForDone();
}

std::shared_ptr<Operation> OperationQueue::addOperation(Body body)
{
    auto op = std::make_shared<Operation>();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->live.push_back(op);
    }
    std::weak_ptr<State> weakState = m_state;
    m_pool->start([op, body = std::move(body), weakState] {
        if (!op->isCancelled())
            body(*op);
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

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    m_pool->setMaxThreadCount(count < 1 ? 1 : count);
}

int OperationQueue::maxConcurrentOperationCount() const { return m_pool->maxThreadCount(); }

int OperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->live.size());
}

bool OperationQueue::waitUntilAllOperationsAreFinished(int timeoutMs)
{
    return m_pool->waitForDone(timeoutMs);
}

} // namespace platform
