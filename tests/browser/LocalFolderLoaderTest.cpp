/*
 * Checks LocalFolderLoader through ListingHarness, and FolderWatcher directly, against real
 * changes made by files and by other programs. The tests cover the first listing and the end of
 * the start-up state, and the reaction to outside changes. They also cover reloading every browser
 * of the folder named in a FilesDidUpdate notice, silence while a batch action runs, and a
 * watcher's nested pause. The fixture starts each test with start-up off and no reload running; at
 * the end it removes the test's observers and drains the global queues.
 */
#include "ListingHarness.h"

#include "browser/FolderWatcher.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using platform::NotificationCenter;

class LocalFolderLoaderTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        LocalFolderLoader::setInitializing(false);
        ASSERT_TRUE(waitUntil([] { return !LocalFolderLoader::reloadInProgress(); }));
    }
    void TearDown() override
    {
        // Observers added with this as owner capture test locals by reference; removing them keeps
        // later notices from calling into a finished test.
        NotificationCenter::defaultCenter().removeObserver(this);
        platform::Dispatch::waitForGlobalQueues(10000);
        TestHome::TearDown();
    }
    // Another program changes the folder.
    static bool run(const QString &program, const QStringList &arguments)
    {
        // Runs the program to its end and returns true only when it exits with 0.
        return QProcess::execute(program, arguments) == 0;
    }
};

TEST_F(LocalFolderLoaderTest, FirstListingIsSortedAndEndsInitializing)
{
    makeFile("b 10.txt");
    makeFile("B 9.txt");
    makeFile("apple.txt");
    makeFolder("Zoo");
    makeFolder("inbox");

    ListingHarness browser(documents());
    // Set just before the first reload, which must clear it.
    LocalFolderLoader::setInitializing(true);
    browser.loader.reloadLocalFiles(true);
    ASSERT_TRUE(waitUntil([&] { return browser.listings == 1; }));
    // Name order ignores case and reads digits by value; the inbox folder is not listed while Zoo
    // is.
    EXPECT_EQ(browser.names(), (QStringList{"apple.txt", "B 9.txt", "b 10.txt", "Zoo"}));
    EXPECT_FALSE(LocalFolderLoader::initializing());
    EXPECT_EQ(browser.emptyStarts, 0);

    ListingHarness newest(documents(), FileSorter::DateNewestFirst);
    QFile latest(makeFile("latest.txt"));
    ASSERT_TRUE(latest.open(QIODevice::ReadWrite));
    // The modification time is set a minute ahead, so latest.txt is the newest among the files
    // just made.
    ASSERT_TRUE(latest.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    latest.close();
    // The read runs here, but the harness sees the result only once the main queue delivers it,
    // hence the wait.
    newest.loader.reloadLocalFiles(false); // on this thread; published on the main queue
    ASSERT_TRUE(waitUntil([&] { return newest.listings == 1; }));
    EXPECT_EQ(newest.names().value(0), "latest.txt");
}

TEST_F(LocalFolderLoaderTest, EmptyDocumentsAtFirstStartEndsLoading)
{
    ListingHarness browser(documents());
    LocalFolderLoader::setInitializing(true);
    browser.loader.reloadLocalFiles(true);
    // An empty folder still yields one listing, and it is empty.
    ASSERT_TRUE(waitUntil([&] { return browser.listings == 1; }));
    EXPECT_TRUE(browser.files.isEmpty());
    // The empty start is reported once, and the start-up state ends as it does with a full folder.
    EXPECT_EQ(browser.emptyStarts, 1);
    EXPECT_FALSE(LocalFolderLoader::initializing());
    EXPECT_TRUE(waitUntil([] { return !LocalFolderLoader::reloadInProgress(); }));
}

TEST_F(LocalFolderLoaderTest, FileCreatedByAnotherProgramAppearsByItself)
{
    makeFile("first.txt");
    ListingHarness browser(documents());
    browser.loader.startWatching();
    ASSERT_TRUE(browser.loader.watcher()->isWatching());
    // Counts only the FilesDidUpdate notices whose object is this harness, not those from other
    // browsers.
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(this, Notify::FilesDidUpdate, QVariant(),
                                                    [&](const platform::Notification &n) {
                                                        if (n.object.value<QObject *>() == &browser)
                                                            ++posted;
                                                    });
    browser.loader.reloadLocalFiles(true);
    ASSERT_TRUE(waitUntil([&] { return browser.listings == 1; }));

    // touch creates the file outside the app, so only the watcher can notice it.
    ASSERT_TRUE(run("touch", {docPath("from-elsewhere.txt")}));
    EXPECT_TRUE(waitUntil([&] { return browser.named("from-elsewhere.txt") != nullptr; }))
        << browser.names().join(", ").toStdString();
    EXPECT_GE(posted, 1);
    // Only the file that appeared after the first listing is flagged new.
    EXPECT_TRUE(browser.named("from-elsewhere.txt")->newFile);
    EXPECT_FALSE(browser.named("first.txt")->newFile);

    ASSERT_TRUE(run("rm", {docPath("first.txt")}));
    EXPECT_TRUE(waitUntil([&] { return browser.named("first.txt") == nullptr; }));
}

TEST_F(LocalFolderLoaderTest, EveryBrowserOfTheChangedFolderReloads)
{
    makeFolder("Sub");
    ListingHarness root(documents());
    ListingHarness results(documents()); // e.g. the search results opened in the same folder
    ListingHarness sub(docPath("Sub"));
    // All three start watching and ask for a read together.
    for (ListingHarness *b : {&root, &results, &sub}) {
        b->loader.startWatching();
        b->loader.reloadLocalFiles(true); // three at once: each is read, one after the other
    }
    ASSERT_TRUE(waitUntil([&] { return root.listings == 1 && results.listings == 1 && sub.listings == 1; }));

    // A change seen by one browser: both of that folder read again, the other not.
    NotificationCenter::defaultCenter().post(Notify::FilesDidUpdate, platform::notificationObject(&root));
    EXPECT_TRUE(waitUntil([&] { return root.listings == 2 && results.listings == 2; }));
    EXPECT_TRUE(waitUntil([] { return !LocalFolderLoader::reloadInProgress(); }));
    EXPECT_EQ(sub.listings, 1);

    // While the root browser is still loading, change notices are ignored.
    LocalFolderLoader::setInitializing(true);
    NotificationCenter::defaultCenter().post(Notify::FilesDidUpdate, platform::notificationObject(&root));
    // Runs the main loop for a short spell, giving a wrongly started reload time to show.
    platform::RunLoop::runMain(0.2);
    EXPECT_EQ(root.listings, 2);
    LocalFolderLoader::setInitializing(false);
}

TEST_F(LocalFolderLoaderTest, ChangesDuringABatchActionPostNothing)
{
    ListingHarness browser(documents());
    bool batchRunning = true;
    // The callback is read each time a change is seen, so flipping the flag later takes effect
    // without rewiring.
    browser.loader.batchActionActive = [&] { return batchRunning; };
    browser.loader.startWatching();
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(this, Notify::FilesDidUpdate, QVariant(),
                                                    [&](const platform::Notification &) { ++posted; });

    makeFile("during-batch.txt");
    // The watcher still reports the change; only the reload and the notice are held back.
    ASSERT_TRUE(waitUntil([&] { return browser.changesSeen >= 1; }));
    platform::RunLoop::runMain(0.2);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(browser.listings, 0);

    batchRunning = false;
    makeFile("after-batch.txt");
    EXPECT_TRUE(waitUntil([&] { return browser.named("after-batch.txt") != nullptr; }));
    EXPECT_GE(posted, 1);

    // Action codes 0 to 4 are followed by a reload; codes 5 to 9 are not.
    for (int code = 0; code <= 9; ++code)
        EXPECT_EQ(LocalFolderLoader::reloadsAfterAction(static_cast<BatchAction>(code)), code <= 4) << code;
}

TEST_F(LocalFolderLoaderTest, APausedWatcherReportsOnceWhenResumedThenWatchesAsBefore)
{
    makeFile("kept.txt");
    FolderWatcher watcher(documents());
    int reports = 0;
    QObject::connect(&watcher, &FolderWatcher::directoryDidChange, [&] { ++reports; });
    // Pauses nest: each true must be matched by a false before reports resume.
    watcher.setPaused(true);
    watcher.setPaused(true); // nested
    for (int i = 0; i < 20; ++i)
        makeFile(QStringLiteral("made %1.txt").arg(i));
    // A removal while paused, added to the twenty creations.
    ASSERT_TRUE(run("rm", {docPath("made 0.txt")}));
    watcher.setPaused(false);
    QElapsedTimer settle;
    settle.start();
    // Waits 400 ms, past the settling delay, so a report would have come by now; the result is
    // ignored since the condition is only a timer.
    waitUntil([&] { return settle.elapsed() >= 400; }, 2000); // past the quarter-second settling
    EXPECT_EQ(reports, 0) << "still held by the outer pause";
    EXPECT_TRUE(watcher.isWatching());

    watcher.setPaused(false);
    // Checked straight after the call: the held-back report is delivered within the last
    // setPaused(false).
    EXPECT_EQ(reports, 1) << "one report for everything held back";
    settle.restart();
    waitUntil([&] { return settle.elapsed() >= 400; }, 2000);
    EXPECT_EQ(reports, 1) << "nothing held back comes later";

    // Watching again: items removed, and writes into the folder's items.
    ASSERT_TRUE(run("rm", {docPath("made 1.txt")}));
    EXPECT_TRUE(waitUntil([&] { return reports >= 2; }, 3000));
    settle.restart();
    waitUntil([&] { return settle.elapsed() >= 400; }, 2000);
    const int before = reports;
    // Appending to an existing file, rather than adding or removing one, must also count as a
    // change.
    QFile kept(docPath("kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::Append));
    kept.write("more");
    kept.close();
    EXPECT_TRUE(waitUntil([&] { return reports > before; }, 3000)) << "writes are watched again";
}
