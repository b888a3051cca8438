/*
 * Tests that FileCoordinator lets intents on one path, or on a folder and a path inside it, share
 * when both read and exclude when either writes. It also checks that a wait ends with the
 * user-cancelled error, either by cancel or by the wait limit, that nested intents on one thread
 * both run, and that a link is coordinated as its target. Holder keeps an intent open on a second
 * thread while the main thread tries a competing one. Its constructor returns only once that
 * intent's block is running, and its destructor lets the block end and joins the thread.
 */
#include "TestHome.h"

#include "platform/foundation/FileCoordinator.h"

#include <QThread>

#include <atomic>
#include <thread>

using namespace platform;

class FileCoordinatorTest : public TestHome {};

// Holds an intent on another thread until released.
struct Holder {
    // Set inside the granted block; the constructor spins on it so the competing intent is tried
    // only after the held one is really in force.
    std::atomic<bool> holding{false};
    // Polled by the block's loop; only the destructor sets it.
    std::atomic<bool> release{false};
    std::thread thread;
    Holder(const QString &path, bool writing)
    {
        // The lambda captures this, so the Holder must outlive the thread, which the join in the
        // destructor ensures.
        thread = std::thread([this, path, writing] {
            FileCoordinator c;
            c.coordinate({{path, writing}}, [&] {
                holding = true;
                while (!release)
                    QThread::msleep(1);
            });
        });
        while (!holding)
            QThread::msleep(1);
    }
    ~Holder()
    {
        // Release must come before the join, or the join waits forever on a block that loops until
        // release.
        release = true;
        thread.join();
    }
};

TEST_F(FileCoordinatorTest, ReadersShareWritersExcludeAlongTheTree)
{
    const QString folder = makeFolder(QStringLiteral("F"));
    const QString file = makeFile(QStringLiteral("F/a.txt"), "x");
    struct Case {
        const char *name;
        QString held;
        bool heldWriting;
        QString wanted;
        bool wantedWriting;
        bool blocks;
    };
    // The last two rows show that a sibling is unrelated, and that a path whose name merely begins
    // with the folder's name (F2 against F) is not inside it.
    const Case cases[] = {
        {"two readers", file, false, file, false, false},
        {"reader then writer", file, false, file, true, true},
        {"writer then reader", file, true, file, false, true},
        {"writer on the folder blocks a reader inside", folder, true, file, false, true},
        {"reader inside blocks a writer of the folder", file, false, folder, true, true},
        {"unrelated sibling", file, true, documents() + QStringLiteral("/other.txt"), true, false},
        {"same prefix is not inside", folder, true, documents() + QStringLiteral("/F2/x"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Destroyed at the end of each iteration, so every case starts with no intent held.
        Holder holder(c.held, c.heldWriting);
        FileCoordinator wanting;
        // A blocked intent gives up after 150 ms rather than waiting for the Holder, and reports
        // that as the user-cancelled error.
        wanting.setWaitLimitMs(150);
        bool ran = false;
        const Error e = wanting.coordinate({{c.wanted, c.wantedWriting}}, [&] { ran = true; });
        EXPECT_EQ(ran, !c.blocks);
        EXPECT_EQ(e.isUserCancelled(), c.blocks);
    }
    // Once every Holder and coordinator is gone, no intent may remain registered.
    EXPECT_EQ(FileCoordinator::activeIntentCount(), 0);
}

TEST_F(FileCoordinatorTest, CancelEndsAWaitWithTheUserCancelledError)
{
    const QString file = makeFile(QStringLiteral("a.txt"), "x");
    Holder holder(file, true);
    FileCoordinator waiting;
    std::atomic<bool> done{false};
    Error result;
    bool ran = false;
    std::thread t([&] {
        result = waiting.coordinateReading(file, [&](const QString &) { ran = true; });
        done = true;
    });
    // Gives the thread time to start waiting; done still being false shows it is blocked behind
    // the held writer.
    QThread::msleep(20);
    EXPECT_FALSE(done.load());
    waiting.cancel();
    t.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(result.isUserCancelled());
    // The code of a user-cancelled error is pinned to 3072.
    EXPECT_EQ(result.code, 3072);
}

TEST_F(FileCoordinatorTest, NestedIntentsOnOneThreadDoNotDeadlock)
{
    const QString file = makeFile(QStringLiteral("a.txt"), "x");
    FileCoordinator outer, inner;
    bool ran = false;
    // Writing, then reading the same file inside the writer's block on the same thread; if the
    // inner intent waited for the outer one, the outer block could never return.
    outer.coordinateWriting(
        file, [&](const QString &) { inner.coordinateReading(file, [&](const QString &) { ran = true; }); });
    EXPECT_TRUE(ran);
}

TEST_F(FileCoordinatorTest, SymbolicLinksMeetTheirTarget)
{
    const QString file = makeFile(QStringLiteral("real.txt"), "x");
    const QString link = docPath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(file, link));
    Holder holder(file, true);
    FileCoordinator c;
    c.setWaitLimitMs(100);
    // The reader asks for the link but waits on the writer held on the real file, so after 100 ms
    // it is refused.
    EXPECT_TRUE(c.coordinateReading(link, [](const QString &) {}).isUserCancelled());
}
