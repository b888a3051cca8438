#include "TestHome.h"

#include "components/fileaccess/TimedFileAccess.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCoordinator.h"

#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <thread>

using platform::Error;

namespace {

// What one asynchronous operation reported.
struct Outcome {
    std::mutex mutex;
    std::atomic<bool> done{false};
    std::atomic<bool> methodCalled{false};
    std::atomic<bool> onMain{false};
    QList<QUrl> urls;
    Error error;

    TimedFileAccess::Method method()
    {
        return [this](const QUrl &u) {
            std::lock_guard lock(mutex);
            urls << u;
            methodCalled = true;
            onMain = onMain || platform::Dispatch::isMainThread();
        };
    }
    TimedFileAccess::Completion completion()
    {
        return [this](const Error &e) {
            {
                std::lock_guard lock(mutex);
                error = e;
                onMain = onMain || platform::Dispatch::isMainThread();
            }
            done = true;
        };
    }
};

// Holds a writing intent on `path` from another thread until released.
class WriterHold {
public:
    explicit WriterHold(const QString &path)
    {
        m_thread = std::thread([this, path] {
            platform::FileCoordinator c;
            c.coordinateWriting(path, [&](const QString &) {
                m_holding = true;
                while (!m_release)
                    QThread::msleep(1);
            });
        });
        while (!m_holding)
            QThread::msleep(1);
    }
    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~WriterHold() { release(); }

private:
    std::atomic<bool> m_holding{false}, m_release{false};
    std::thread m_thread;
};

// Threads of this process right now.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Keeps every thread of the default global queue busy until released, so
// that what is queued there meanwhile waits.
class GlobalQueueHold {
public:
    GlobalQueueHold()
    {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            platform::Dispatch::global([this] {
                ++m_busy;
                while (!m_release)
                    QThread::msleep(1);
            });
        m_held = waitUntil([&] { return m_busy.load() == threads; });
    }
    bool held() const { return m_held; }
    void release() { m_release = true; }
    ~GlobalQueueHold()
    {
        release();
        platform::Dispatch::waitForGlobalQueues(5000);
    }

private:
    std::atomic<int> m_busy{0};
    std::atomic<bool> m_release{false};
    bool m_held = false;
};

} // namespace

class TimedFileAccessTest : public TestHome {
protected:
    TimedFileAccess access;
};

TEST_F(TimedFileAccessTest, RunsTheMethodOffTheMainThreadThenCompletes)
{
    const QUrl src = QUrl::fromLocalFile(makeFile(QStringLiteral("a.txt"), "a"));
    const QUrl dst = QUrl::fromLocalFile(docPath(QStringLiteral("b.txt")));
    Outcome read, both;
    access.coordinateRead(src, 0, read.method(), read.completion());
    ASSERT_TRUE(waitUntil([&] { return read.done.load(); }));
    EXPECT_TRUE(read.methodCalled);
    EXPECT_FALSE(read.error.isError());
    EXPECT_FALSE(read.onMain);
    EXPECT_EQ(read.urls, QList<QUrl>{src});

    QList<QUrl> order;
    access.coordinateReadWrite(
        src, dst, 0, [&](const QUrl &s, const QUrl &d) { order << s << d; }, both.completion());
    ASSERT_TRUE(waitUntil([&] { return both.done.load(); }));
    EXPECT_EQ(order, (QList<QUrl>{src, dst}));
}

TEST_F(TimedFileAccessTest, ATimeOutSkipsTheMethodAndReportsCode101)
{
    const QString path = makeFile(QStringLiteral("busy.txt"), "x");
    WriterHold hold(path);
    Outcome o;
    access.coordinateRead(QUrl::fromLocalFile(path), 0.1, o.method(), o.completion());
    ASSERT_TRUE(waitUntil([&] { return o.done.load(); }));
    EXPECT_FALSE(o.methodCalled);
    EXPECT_EQ(o.error.domain, TimedFileAccess::ErrorDomain);
    EXPECT_EQ(o.error.code, 101);
    EXPECT_EQ(o.error.description.split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("A timeout occured."), QStringLiteral("Large file size or on cellular?"),
                           QStringLiteral("try again later, iCloud Drive is not synchonized yet.")}));
}

TEST_F(TimedFileAccessTest, ATimeOutOfZeroNeverFires)
{
    const QString path = makeFile(QStringLiteral("busy.txt"), "x");
    auto hold = std::make_unique<WriterHold>(path);
    Outcome o;
    access.coordinateWrite(QUrl::fromLocalFile(path), 0, o.method(), o.completion());
    // Longer than any short timer would wait; then let the writer go.
    EXPECT_FALSE(waitUntil([&] { return o.done.load(); }, 300));
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return o.done.load(); }));
    EXPECT_TRUE(o.methodCalled);
    EXPECT_FALSE(o.error.isError());
}

TEST_F(TimedFileAccessTest, CancelReachesOnlyAPendingCoordination)
{
    TimedFileAccess::cancel(); // nothing in flight: nothing happens
    const QString path = makeFile(QStringLiteral("busy.txt"), "x");
    {
        WriterHold hold(path);
        Outcome o;
        access.coordinateRead(QUrl::fromLocalFile(path), 0, o.method(), o.completion());
        ASSERT_TRUE(waitUntil([] { return TimedFileAccess::hasPendingCoordination(); }));
        TimedFileAccess::cancel();
        ASSERT_TRUE(waitUntil([&] { return o.done.load(); }));
        EXPECT_FALSE(o.methodCalled);
        EXPECT_TRUE(o.error.isUserCancelled()); // the coordination's own error, unchanged
    }
    Outcome after;
    access.coordinateRead(QUrl::fromLocalFile(path), 0, after.method(), after.completion());
    ASSERT_TRUE(waitUntil([&] { return after.done.load(); }));
    TimedFileAccess::cancel(); // after the accessor ran: changes nothing
    EXPECT_TRUE(after.methodCalled);
    EXPECT_FALSE(after.error.isError());
}

TEST_F(TimedFileAccessTest, AnAccessObjectDroppedWhileWaitingStillCompletes)
{
    // Callers replace their access object at every new coordination; the one
    // in flight must finish and release its queues without waiting on itself.
    const QString path = makeFile(QStringLiteral("busy.txt"), "x");
    auto hold = std::make_unique<WriterHold>(path);
    Outcome first, second;
    auto dropped = std::make_shared<TimedFileAccess>();
    dropped->coordinateRead(QUrl::fromLocalFile(path), 0, first.method(), first.completion());
    ASSERT_TRUE(waitUntil([] { return TimedFileAccess::hasPendingCoordination(); }));
    dropped.reset();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return first.done.load(); }));
    EXPECT_TRUE(first.methodCalled);
    // The process goes on coordinating (a queue stuck on itself would hold the pool).
    access.coordinateRead(QUrl::fromLocalFile(path), 0, second.method(), second.completion());
    ASSERT_TRUE(waitUntil([&] { return second.done.load(); }));
    platform::Dispatch::waitForGlobalQueues(5000);
}

TEST_F(TimedFileAccessTest, AnAccessObjectDroppedBeforeItsWorkStartsStillCompletes)
{
    const QUrl url = QUrl::fromLocalFile(makeFile(QStringLiteral("a.txt"), "a"));
    Outcome o;
    {
        GlobalQueueHold hold;
        ASSERT_TRUE(hold.held());
        auto dropped = std::make_shared<TimedFileAccess>();
        dropped->coordinateRead(url, 5, o.method(), o.completion());
        dropped.reset(); // before the coordination has even been set up
        hold.release();
        ASSERT_TRUE(waitUntil([&] { return o.done.load(); }));
    }
    EXPECT_TRUE(o.methodCalled);
    EXPECT_FALSE(o.error.isError());
}

TEST_F(TimedFileAccessTest, AHundredChainedCoordinationsLeaveNoThreadsBehind)
{
    // As the app chains them (a zip of many items, a batch move): each
    // coordination starts from the previous one's completion, on that one's
    // queue, with a new access object that replaces the previous one, so the
    // previous one is let go on its own queue's thread.
    const QUrl src = QUrl::fromLocalFile(makeFile(QStringLiteral("a.txt"), "a"));
    const QUrl dst = QUrl::fromLocalFile(docPath(QStringLiteral("b.txt")));
    platform::Dispatch::waitForGlobalQueues(5000);
    const int before = threadCount();

    struct Chain {
        std::mutex mutex;
        std::shared_ptr<TimedFileAccess> current;
        std::function<void(int)> step;
        std::atomic<int> completed{0};
        std::atomic<int> failed{0};
    };
    auto chain = std::make_shared<Chain>();
    constexpr int Actions = 100;
    chain->step = [chain = chain.get(), src, dst](int index) {
        auto access = std::make_shared<TimedFileAccess>();
        {
            std::lock_guard lock(chain->mutex);
            chain->current = access; // drops the previous access object here
        }
        auto next = [chain, index](const Error &e) {
            if (e)
                ++chain->failed;
            ++chain->completed;
            if (index + 1 < Actions)
                chain->step(index + 1);
        };
        // Alternate kinds; the time-limited ones also start a timer thread.
        if (index % 2)
            access->coordinateReadWrite(src, dst, 30, {}, next);
        else
            access->coordinateRead(src, 0, {}, next);
    };
    chain->step(0);
    ASSERT_TRUE(waitUntil([&] { return chain->completed.load() == Actions; }, 30000));
    EXPECT_EQ(chain->failed.load(), 0);
    {
        std::lock_guard lock(chain->mutex);
        chain->current.reset();
    }
    // What may stay: the idle threads of the global queues (they expire on
    // their own) and a few of Qt's. Two leaked threads per action would be 200.
    const int allowed = before + QThreadPool::globalInstance()->maxThreadCount() + 4;
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= allowed; }, 10000))
        << "threads before: " << before << ", after: " << threadCount();
}
