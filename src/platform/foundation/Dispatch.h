#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform {

enum class QueuePriority {
    High,
    Default,
    Low,
    Background
};

// Queues in the manner of the phone's dispatch library. The main queue is the
// Qt main thread's event loop; global queues are thread pools by priority.
class Dispatch {
public:
    using Block = std::function<void()>;

    // Queues `block` on the main thread; runs in order with other main blocks.
    static void main(Block block);
    // Runs `block` at once when called on the main thread, else queues it there.
    static void runOnMain(Block block);
    // Runs `block` on the main thread and waits for it; runs it directly when
    // called on the main thread. Never call from a worker the main thread waits on.
    static void mainSync(Block block);
    // Runs `block` on a global concurrent queue of the given priority.
    static void global(Block block, QueuePriority priority = QueuePriority::Default);
    // Runs `block` on the main queue after `seconds`.
    static void after(double seconds, Block block);
    static bool isMainThread();
    // Waits until every block queued on the global queues so far has finished.
    static void waitForGlobalQueues(int timeoutMs = -1);
};

// A serial queue: blocks run one at a time, in the order they were queued, on
// a thread of its own. Destruction waits for the queued blocks to finish
// (except from one of its own blocks: the queue then ends on its own).
class SerialQueue {
public:
    explicit SerialQueue(const QString &label = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(Dispatch::Block block);
    // Runs `block` on the queue and waits for it (runs it directly when
    // already on this queue, so nested calls cannot deadlock).
    void sync(Dispatch::Block block);
    QString label() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

// The main run loop, turned from inside the main thread.
class RunLoop {
public:
    // Processes main-thread events for `seconds` (a nested event loop), then
    // returns. Queued main blocks and timers keep running meanwhile.
    static void runMain(double seconds);
    // Turns the main run loop until `condition` holds or `timeoutSeconds` pass;
    // answers whether the condition held.
    static bool runMainUntil(const std::function<bool()> &condition, double timeoutSeconds);
};

} // namespace platform
