/*
 * Checks the dispatch layer. Serial queues run blocks in order, one at a time, and nested sync on
 * the same queue returns. Global work comes back on the main thread, main blocks run in order with
 * delayed blocks after them, and runMain lets queued main work run. The OperationQueue tests check
 * its concurrency limit and cancellation. Both queue types are checked when destroyed from one of
 * their own blocks. Each test builds its own queues, and main-thread waits rely on waitUntil
 * running queued main blocks.
 */
#include "TestHome.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/OperationQueue.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

using namespace platform;

// `running` goes up on entry and down on exit, so a maxRunning of 1 shows that no two of the 200
// blocks ever overlapped.
TEST(Dispatch, SerialQueueRunsBlocksInOrderOneAtATime)
{
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    {
        // The inner scope destroys the queue before the final checks, so order and maxRunning are
        // read only after its thread is gone.
        SerialQueue queue(QStringLiteral("test"));
        for (int i = 0; i < 200; ++i)
            queue.async([&, i] {
                const int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                {
                    std::lock_guard lock(m);
                    order.push_back(i);
                }
                --running;
            });
        int seen = -1;
        queue.sync([&] { seen = int(order.size()); });
        EXPECT_EQ(seen, 200); // sync waits behind everything queued before it
    }
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(Dispatch, NestedSyncOnTheSameQueueDoesNotDeadlock)
{
    SerialQueue queue;
    bool inner = false;
    // The inner sync targets the queue it is already running on, and it must run inline, or the
    // outer block would wait on itself.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(Dispatch, GlobalWorkComesBackOnTheMainThread)
{
    QThread *mainThread = QThread::currentThread();
    std::atomic<QThread *> workerThread{nullptr};
    QThread *deliveredOn = nullptr;
    Dispatch::global([&] {
        workerThread = QThread::currentThread();
        Dispatch::main([&] { deliveredOn = QThread::currentThread(); });
    });
    ASSERT_TRUE(waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_NE(workerThread.load(), mainThread);
    EXPECT_EQ(deliveredOn, mainThread);
}

TEST(Dispatch, MainBlocksRunInOrderAndAfterDelays)
{
    std::vector<int> order;
    // Queued first but delayed by 0.05 seconds, it must still run after the two main blocks queued
    // after it.
    Dispatch::after(0.05, [&] { order.push_back(3); });
    Dispatch::main([&] { order.push_back(1); });
    Dispatch::main([&] { order.push_back(2); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Dispatch, RunMainKeepsTheMainQueueTurning)
{
    // Work queued from a worker reaches the main thread while it sits in
    // runMain, as a coordinator waiting on the main thread relies on.
    bool ran = false;
    Dispatch::global([&] { Dispatch::main([&] { ran = true; }); });
    // Up to 100 turns of 0.05 seconds each bounds the wait at about 5 seconds.
    for (int i = 0; i < 100 && !ran; ++i)
        RunLoop::runMain(0.05);
    EXPECT_TRUE(ran);
}

TEST(Dispatch, MainSyncFromAWorkerWaitsForTheMainThread)
{
    std::atomic<bool> workerDone{false};
    int value = 0;
    Dispatch::global([&] {
        Dispatch::mainSync([&] { value = 42; });
        // The block has run by the time mainSync returns.
        EXPECT_EQ(value, 42);
        workerDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return workerDone.load(); }));
}

TEST(OperationQueue, LimitsConcurrencyAndCancelsPendingOperations)
{
    // With a limit of 2 and 6 operations, four stay pending while the first two spin.
    OperationQueue queue(2);
    std::atomic<int> running{0}, maxRunning{0}, started{0};
    std::atomic<bool> release{false};
    std::vector<std::shared_ptr<Operation>> ops;
    for (int i = 0; i < 6; ++i)
        ops.push_back(queue.addOperation([&](const Operation &op) {
            ++started;
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            // Each running operation spins until it is released or cancelled, so exactly two are
            // held running when cancellation comes.
            while (!release && !op.isCancelled())
                QThread::msleep(1);
            --running;
        }));
    ASSERT_TRUE(waitUntil([&] { return started.load() == 2; }));
    // Cancelling before the release means the four pending operations are dropped before any of
    // them can start.
    queue.cancelAllOperations();
    release = true;
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(5000));
    EXPECT_EQ(started.load(), 2); // the four pending ones never began
    EXPECT_LE(maxRunning.load(), 2);
    EXPECT_EQ(queue.operationCount(), 0);
    for (auto &op : ops)
        EXPECT_TRUE(op->isFinished());
}

namespace {
// Sets `flag` when destroyed; declared before a queue member, it is destroyed
// only after the queue's destructor has returned.
struct DestroyedFlag {
    // Set only after construction; the destructor writes through it, so it must be set before the
    // owner is destroyed.
    std::atomic<bool> *flag = nullptr;
    ~DestroyedFlag() { *flag = true; }
};
} // namespace

TEST(OperationQueue, AQueueLetGoByItsOwnOperationEndsWithoutWaitingForItself)
{
    // Members are destroyed in reverse order, so `destroyed` is destroyed after `queue`, and the
    // flag is set only once the queue's destructor has returned.
    struct Owner {
        DestroyedFlag destroyed;
        OperationQueue queue{1};
    };
    std::atomic<bool> destroyed{false};
    auto owner = std::make_shared<Owner>();
    owner->destroyed.flag = &destroyed;
    OperationQueue &queue = owner->queue;
    // The operation holds the last reference: the queue goes on its own thread.
    queue.addOperation([owner = std::move(owner)](const Operation &) {});
    ASSERT_TRUE(waitUntil([&] { return destroyed.load(); }));
}

TEST(Dispatch, ASerialQueueLetGoByItsOwnBlockStillDrains)
{
    struct Owner {
        DestroyedFlag destroyed;
        SerialQueue queue;
    };
    std::atomic<bool> destroyed{false}, go{false}, queuedAfterRan{false};
    auto owner = std::make_shared<Owner>();
    owner->destroyed.flag = &destroyed;
    SerialQueue &queue = owner->queue;
    // The block waits for `go`, so the second block is already queued when the last reference to
    // the owner is dropped.
    queue.async([&go, owner = std::move(owner)]() mutable {
        while (!go)
            QThread::msleep(1);
        owner.reset(); // the last reference, on the queue's own thread
    });
    queue.async([&] { queuedAfterRan = true; });
    go = true;
    ASSERT_TRUE(waitUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(waitUntil([&] { return queuedAfterRan.load(); })); // what was queued still runs
}
