#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace platform {

// One unit of work of an OperationQueue. Long operations check isCancelled()
// between steps and stop early.
class Operation {
public:
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished.load(); }
    void cancel() { m_cancelled = true; }

private:
    friend class OperationQueue;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

// Runs operations on threads of its own, at most maxConcurrentOperationCount
// at once, in the order they were added. Cancelling removes pending
// operations (they never start) and flags the running ones.
class OperationQueue {
public:
    explicit OperationQueue(int maxConcurrent = 1, const QString &name = {});
    // Cancels pending operations and waits for the running ones; destroyed from
    // inside one of its own operations, it lets them end without waiting.
    ~OperationQueue();

    using Body = std::function<void(const Operation &)>;
    std::shared_ptr<Operation> addOperation(Body body);
    void cancelAllOperations();
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    int operationCount() const;                                 // pending and running
    bool waitUntilAllOperationsAreFinished(int timeoutMs = -1); // false at once from an own operation
    QString name() const { return m_name; }

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThreadPool> m_pool;
    QString m_name;
};

} // namespace platform
