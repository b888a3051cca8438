// The cloud drive browser on the drive, with the control tool as the other device.
#include "BrowserReadings.h"
#include "browser/BViCloudTableViewController.h"
#include "browser/BVLocalTableViewController.h"

#include "app/BVDelegate.h"
#include "app/BVTabViewController.h"
#include "icloud/ConflictViewController.h"
#include "icloud/RBiCloud.h"
#include "vocabulary/Notifications.h"
#include "vocabulary/PreferenceKeys.h"

#include "CloudControl.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "components/progresshud/ProgressHUD.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "support/MediaFixtures.h"
#include "support/MainLoopWatchdog.h"
#include "support/TestHome.h"
#include "viewers/LocalMusicPlayerProvider.h"
#include "viewers/MediaPlayback.h"
#include "components/musicplayer/MusicPlayerViewController.h"

#include <QApplication>
#include <QScrollBar>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <memory>
#include <thread>

using platform::CloudDrive;
using platform::NotificationCenter;
using platform::UserDefaults;

// Runs the cloud-drive browser screen against a live drive, with CloudControl acting as the other
// device: it adds, deletes, renames, conflicts, evicts and signs out. After each such step the
// tests poll the browser's listing, cells, alerts and the store's query results with waitUntil and
// a timeout, because changes reach the screen through asynchronous query updates. SetUp starts the
// shared RBiCloud store and waits until its documents folder is known and networked work has
// settled. TearDown closes the window and navigation stack before it stops the store's query,
// observers, cache and delegate, then waits for worker queues before shutting the drive down. The
// helpers open the root browser in a navigation stack on a window, read names, cell titles and
// entries, find the top alert by title, and register extra containers.
class CloudBrowserScreenTest : public TestHome {
protected:
    // The order matters: the base home comes first, then global switches, screen registration and
    // preferences, all before the shared store is fetched and before any browser is built.
    void SetUp() override
    {
        TestHome::SetUp();
        // With animations off, pushed and presented screens are in place when the call returns,
        // which the tests check right after a tap (for example the stack size right after tapRow).
        platform::Application::shared().setAnimationsEnabled(false);
        BViCloudTableViewController::registerScreens();
        ConflictViewController::registerScreens();
        // A batch flag left set would hold back the store's first list until a batch end (see
        // AListThatCameDuringABatchIsShownWhenTheBatchEnds), so it is cleared before each test.
        BVDelegate::sharedBrevane()->setBatchActionActive(false);
        // The expected names in these tests carry extensions ("a.txt", "Plan.zip"), so the
        // preference that shows them is set before a browser reads it.
        UserDefaults::standard().setBool(Pref::ShowFileExtensions, true);
        // The store is shared across tests, which is why TearDown clears its query, observers,
        // cache and delegate rather than dropping it.
        cloud = RBiCloud::sharedCloud();
        // The container exists once the store has set it up; the tool needs it.
        cloud->setupiCloudDocumentSyncWithUbiquityContainer();
        // The container is made on the server by a worker; the tool needs it.
        platform::CloudDrive::waitForNetworked(10000);
        // Every path() and queried() check builds on this folder; an empty value would make them
        // relative paths, so the test stops here instead.
        docs = cloud->ubiquitousDocumentsDirectoryURL().toLocalFile();
        ASSERT_FALSE(docs.isEmpty());
    }
    // The screens are taken down first, so that nothing on screen still observes the store while
    // its query and observers are stopped; the drive is shut down last, after its queues have
    // drained.
    void TearDown() override
    {
        // The window holds the navigation controller by a raw pointer, so it is detached, and the
        // window destroyed, before m_nav is freed.
        if (m_window)
            m_window->setRootViewController(nullptr);
        m_window.reset();
        m_nav.reset();
        // Pending events from the closed screens are delivered here, before the store they observe
        // loses its query and observers.
        QApplication::processEvents();
        // No query exists if the store never started one, for example when SetUp stopped at its
        // assertion.
        if (cloud->query())
            cloud->query()->stopQuery();
        cloud->removeObserving();
        // Without this, the cached entries of this test's files would be found again by the next
        // test's browser through the same shared store.
        cloud->clearInfoMap();
        cloud->setDelegate(nullptr);
        // Work still on the global queues or on the network would otherwise run against a drive
        // that shutdownShared has just closed.
        platform::Dispatch::waitForGlobalQueues(10000);
        CloudDrive::waitForNetworked(10000);
        CloudDrive::shutdownShared();
        TestHome::TearDown();
    }

    // Runs one command against the test home with its own output and error streams. A non-zero
    // exit fails the test but lets it go on; the failure message holds the command and what the
    // tool wrote to its error stream.
    void ctl(const QStringList &args)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        EXPECT_EQ(CloudControl(home()).run(args, o, e), 0) << args.join(' ').toStdString() << err.toStdString();
    }
    // What the tool prints for a command.
    QString ctlOutput(const QStringList &args)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        // The same check as ctl; the stream is flushed before returning, since QTextStream buffers
        // and the string could otherwise still miss the end of the output.
        EXPECT_EQ(CloudControl(home()).run(args, o, e), 0) << args.join(' ').toStdString() << err.toStdString();
        o.flush();
        return out;
    }
    // relative may name a sub-folder item such as "Reports/inner.txt"; the result is an absolute
    // local path inside the drive's documents folder.
    QString path(const QString &relative) const { return docs + QLatin1Char('/') + relative; }
    // Whether the store's query has seen the item (or, with false, no longer has it).
    bool queried(const QString &relative) const
    {
        // Compares full local paths, so a file with the same name in a sub-folder does not match.
        // Called with ! to wait until the store has dropped an item.
        for (const platform::MetadataItemPtr &item : cloud->currentResults())
            if (item->path() == path(relative))
                return true;
        return false;
    }

    // The root browser in a navigation stack on a window.
    BViCloudTableViewController *openRoot()
    {
        auto *browser = new BViCloudTableViewController;
        m_nav = std::make_unique<platform::NavigationController>(browser);
        m_window = std::make_unique<platform::Window>();
        // A fixed size gives the same layout on every run, which the tap, drag and overlap checks
        // rely on.
        m_window->resize(420, 640);
        m_window->setRootViewController(m_nav.get());
        m_window->makeKeyAndVisible();
        return browser;
    }
    // The same, once the store's first full update listed `expected`.
    BViCloudTableViewController *showRoot(const QStringList &expected)
    {
        BViCloudTableViewController *browser = openRoot();
        // Both conditions are needed: initializing() turns false with the first full update, and
        // the order of names must match expected exactly. The expected lists in these tests are
        // sorted by name without regard to case, with folders mixed in among files. EXPECT rather
        // than ASSERT, so the test goes on and shows what was listed.
        EXPECT_TRUE(waitUntil([&] { return !browser->initializing() && names(browser) == expected; }, 10000))
            << names(browser).join(", ").toStdString();
        return browser;
    }
    static QStringList names(BVTableViewController *browser) { return BrowserReadings::names(browser); }
    static QStringList cellTitles(platform::CollectionView *view) { return BrowserReadings::cellTitles(view); }
    // A linear scan by title that returns the first match, or nullptr when no entry has that
    // title, so callers check before they read fields.
    static FileInfoPtr entryNamed(BVTableViewController *browser, const QString &name)
    {
        for (const FileInfoPtr &entry : browser->getFileList())
            if (entry->title() == name)
                return entry;
        return nullptr;
    }

    static platform::AlertController *alertShown(const QString &title)
    {
        // Only the top-most view controller is looked at: an alert under another presented screen,
        // or with a different title, gives nullptr.
        auto *alert =
            qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
        return alert && alert->alertTitle() == title ? alert : nullptr;
    }
    // The drive's folder of another application's container.
    QString addContainer(const QString &identifier, const QString &name)
    {
        ctl({"container-add", identifier, name});
        return CloudDrive::folderForIdentifier(identifier) + QStringLiteral("/Documents/");
    }

    RBiCloud *cloud = nullptr;
    QString docs;
    std::unique_ptr<platform::NavigationController> m_nav;
    std::unique_ptr<platform::Window> m_window;
};

// Checks that a 20,000-item folder is listed, scrolled and closed while the main loop keeps
// answering, as watched by MainLoopWatchdog through named phases.
TEST_F(CloudBrowserScreenTest, ADriveOf20000ItemsListsScrollsAndClosesWithoutStallingTheWindow)
{
    // Put on the server directly, as another device would in one go.
    const QString container = CloudDrive::folderForIdentifier(RBiCloud::DefaultContainerIdentifier);
    {
        // The server is created inside its own block, so it is destroyed before the browser opens
        // and the drive picks the files up as another device's upload.
        platform::EmbeddedCloudServer server(CloudDrive::serverFolder(platform::AppHome::root()));
        QList<QPair<QString, QByteArray>> files;
        // Names are zero-padded to five digits (i = 7 gives "item-00007.txt"), so sorting them by
        // name matches their numeric order.
        for (int i = 0; i < 20000; ++i)
            files.append({QStringLiteral("%1/Documents/Big/item-%2.txt").arg(container).arg(i, 5, 10, QLatin1Char('0')),
                          QByteArray::number(i)});
        // Every file is sent in one putMany call under the other device's name; the assertion
        // takes a false result to mean no failure.
        ASSERT_FALSE(server.putMany(files, QStringLiteral("other device")));
    }
    MainLoopWatchdog watchdog;
    // The phase names the step under way, so that a stall reported by the watchdog says which step
    // it was.
    watchdog.setPhase(QStringLiteral("listing the drive"));
    BViCloudTableViewController *root = openRoot();
    // The root must first list Big; the two-minute limit allows for the store taking in 20,000
    // items at once.
    ASSERT_TRUE(waitUntil([&] { return !root->initializing() && names(root).contains(QStringLiteral("Big")); }, 120000))
        << names(root).join(", ").toStdString();

    watchdog.setPhase(QStringLiteral("listing the folder of 20,000"));
    auto *big = new BViCloudTableViewController;
    // The folder's browser is pushed directly by path rather than by a tap, so row positions in
    // the root play no part.
    big->setPath(QUrl::fromLocalFile(path(QStringLiteral("Big"))));
    m_nav->pushViewController(big, false);
    // Counts the listing rather than names, to avoid building a 20,000-name list on every poll.
    ASSERT_TRUE(waitUntil([&] { return big->listing().count() == 20000; }, 120000)) << big->listing().count();

    watchdog.setPhase(QStringLiteral("scrolling"));
    QScrollBar *bar = big->mainTableView()->verticalScrollBar();
    // The values are read once, when the list is built: middle, end, then back to the top. For
    // example, a maximum of 800,000 gives 400,000, 800,000 and 0. Events are pumped after each
    // move so the view lays out the cells it reveals.
    for (const int to : {bar->maximum() / 2, bar->maximum(), 0}) {
        bar->setValue(to);
        pumpEvents(30);
    }
    watchdog.setPhase(QStringLiteral("closing"));
    // Popping frees the large browser; the events pumped afterwards let its teardown run while the
    // watchdog is still on duty.
    m_nav->popViewController(false);
    pumpEvents(100);
    // Fails if any phase left the main loop unanswered longer than the watchdog allows.
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);
}

// Covers what appears at the root when the other device adds files there and inside a sub-folder,
// and how the folder's item count follows the drive.
TEST_F(CloudBrowserScreenTest, FileAddedElsewhereAppearsNotDownloadedAndSubFolderItemsStayOut)
{
    ctl({"mkdir", "Reports"});
    ctl({"add", "a.txt", "alpha"});
    // Two files and a folder exist before the browser opens, so its first full update must list
    // both in name order.
    BViCloudTableViewController *browser = showRoot({"a.txt", "Reports"});
    EXPECT_EQ(browser->title(), "iCloud Drive");
    EXPECT_EQ(browser->path().toLocalFile(), docs);

    ctl({"add", "b.txt", "beta"});
    // b.txt arrives after the first list, so it comes in through a change report, not a full
    // update; it must sort between a.txt and Reports.
    ASSERT_TRUE(waitUntil([&] {
        return names(browser) == QStringList{"a.txt", "b.txt", "Reports"};
    })) << names(browser).join(", ").toStdString();
    // The entries and the visible cells are checked separately; the cells follow the listing a
    // little later.
    EXPECT_TRUE(waitUntil([&] { return cellTitles(browser->mainTableView()) == names(browser); }));
    // Another device's file is on the server only: the entry and its cell say so.
    const FileInfoPtr b = entryNamed(browser, "b.txt");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->ubique);
    // downstate 2 marks an item that is on the server only; this number is read the same way in
    // the later tests.
    EXPECT_EQ(b->downstate, 2);
    // "beta" is four bytes, so the entry reports the size the server knows without the file being
    // downloaded.
    EXPECT_EQ(b->bytes, 4u);

    // An item inside the sub-folder reaches the store but not this listing.
    ctl({"add", "Reports/inner.txt", "x"});
    // First wait until the store's query reports the nested file, then deliver any update it
    // posted before checking that the root did not take it in.
    ASSERT_TRUE(waitUntil([&] { return queried("Reports/inner.txt"); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(names(browser).join(", "), "a.txt, b.txt, Reports");
    // The footer counts the three rows at the root, not the store's results, which now also hold
    // Reports/inner.txt.
    EXPECT_EQ(browser->footerLabel()->text(), "3 Items");
    // The folder's cell counts what the drive holds there, downloaded or not.
    const FileInfoPtr reports = entryNamed(browser, "Reports");
    ASSERT_TRUE(reports);
    // Traced: inner.txt gives 1, adding second.txt gives 2, deleting inner.txt gives 1 again. None
    // of these files is downloaded here.
    EXPECT_TRUE(waitUntil([&] { return reports->numberOfItems == 1; })) << reports->numberOfItems;
    ctl({"add", "Reports/second.txt", "y"});
    EXPECT_TRUE(waitUntil([&] { return reports->numberOfItems == 2; }, 10000)) << reports->numberOfItems;
    ctl({"delete", "Reports/inner.txt"});
    EXPECT_TRUE(waitUntil([&] { return reports->numberOfItems == 1; }, 10000)) << reports->numberOfItems;
}

// Deletion and moving out of the folder must both take an entry out of the listing, while the
// remaining entries keep their objects.
TEST_F(CloudBrowserScreenTest, ItemDeletedOrMovedElsewhereLeavesTheListing)
{
    struct Case {
        const char *name;
        QStringList command;
        QStringList after;
    };
    // The cases run one after another against the same drive, so the second case's list assumes
    // that the first already removed gone.txt.
    const Case cases[] = {
        {"deleted", {"delete", "gone.txt"}, {"moved.txt", "stays.txt", "Sub"}},
        {"moved into a sub-folder", {"rename", "moved.txt", "Sub/moved.txt"}, {"stays.txt", "Sub"}},
    };
    ctl({"mkdir", "Sub"});
    ctl({"add", "gone.txt", "g"});
    ctl({"add", "moved.txt", "m"});
    ctl({"add", "stays.txt", "s"});
    BViCloudTableViewController *browser = showRoot({"gone.txt", "moved.txt", "stays.txt", "Sub"});
    // The shared pointer is kept so each case can check that stays.txt is still the very same
    // object, not a rebuilt copy.
    const FileInfoPtr stays = entryNamed(browser, "stays.txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The delete or rename reaches the browser only through the store's query updates.
        ctl(c.command);
        EXPECT_TRUE(waitUntil([&] { return names(browser) == c.after; }, 10000))
            << names(browser).join(", ").toStdString();
        EXPECT_TRUE(waitUntil([&] { return cellTitles(browser->mainTableView()) == c.after; }));
        EXPECT_EQ(entryNamed(browser, "stays.txt"), stays) << "the other entries are kept, not rebuilt";
    }
    // The moved item is now listed by the sub-folder's browser.
    browser->mainTableView()->tapRow({0, 1});
    auto *sub = qobject_cast<BViCloudTableViewController *>(m_nav->topViewController());
    ASSERT_TRUE(sub);
    EXPECT_TRUE(waitUntil([&] { return names(sub) == QStringList{"moved.txt"}; }))
        << names(sub).join(", ").toStdString();
}

// A tap on a folder row pushes a browser for that folder, and items added inside it show up only
// in that browser.
TEST_F(CloudBrowserScreenTest, TappingAFolderPushesItsBrowserTitledByItsName)
{
    ctl({"mkdir", "Reports"});
    ctl({"add", "Reports/inner.txt", "i"});
    ctl({"add", "top.txt", "t"});
    BViCloudTableViewController *root = showRoot({"Reports", "top.txt"});
    // Reports sorts before top.txt, so row 0 is the folder; with animations off the push is done
    // on return.
    root->mainTableView()->tapRow({0, 0});
    ASSERT_EQ(m_nav->viewControllers().size(), 2);
    auto *pushed = qobject_cast<BViCloudTableViewController *>(m_nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->title(), "Reports");
    EXPECT_EQ(pushed->path().toLocalFile(), path("Reports"));
    EXPECT_TRUE(waitUntil([&] { return names(pushed) == QStringList{"inner.txt"}; }))
        << names(pushed).join(", ").toStdString();

    // A file added to the sub-folder elsewhere shows there only.
    ctl({"add", "Reports/second.txt", "s"});
    EXPECT_TRUE(waitUntil(
        [&] {
            return names(pushed) == QStringList{"inner.txt", "second.txt"};
        },
        10000))
        << names(pushed).join(", ").toStdString();
    // The root's listing is read again after the sub-folder change, to check that the nested file
    // did not reach it.
    EXPECT_EQ(names(root).join(", "), "Reports, top.txt");
}

TEST_F(CloudBrowserScreenTest, TabScreenShowsTheCloudBrowserSelectedAtStart)
{
    // view() loads the tab screen and its child stacks without putting it on a window.
    BVTabViewController tabs;
    tabs.view();
    // Index 1 is the cloud drive's tab, which is selected at start; index 0 is the local browser's
    // tab, as the drag test further down uses.
    EXPECT_EQ(tabs.selectedIndex(), 1);
    auto *nav = qobject_cast<platform::NavigationController *>(tabs.viewControllers().value(1));
    ASSERT_TRUE(nav);
    EXPECT_TRUE(qobject_cast<BViCloudTableViewController *>(nav->topViewController()));
}

// Full rebuilds (store lock, then listing lock, then the result list's lock)
// on a worker while the main thread takes change reports and full updates
// (the same order): nothing deadlocks and, once quiet, the listing and the
// store's cache agree.
TEST_F(CloudBrowserScreenTest, RebuildsOnAnotherThreadDuringChangeReportsNeitherDeadlockNorDiverge)
{
    // Forty files give each full rebuild enough entries to take a while, which widens the window
    // in which the locks can clash.
    for (int i = 0; i < 40; ++i)
        ctl({"add", QStringLiteral("file-%1.txt").arg(i), "f"});
    BViCloudTableViewController *browser = openRoot();
    // The listing is complete before the stress starts, so the names read next are the baseline
    // list to compare with at the end.
    ASSERT_TRUE(waitUntil([&] { return !browser->initializing() && browser->listing().count() == 40; }, 10000))
        << browser->listing().count();
    const QStringList before = names(browser);

    // A lock-order fault hangs the main thread: the watchdog ends the run with a message.
    std::mutex doneMutex;
    // This separate thread aborts the whole process after 30 seconds, so a deadlock shows up as a
    // message instead of a run that hangs; it is released only after the worker has joined.
    std::condition_variable doneSignal;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(doneMutex);
        if (!doneSignal.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            std::fprintf(stderr, "deadlock: rebuilds and change reports still blocked after 30 s\n");
            std::abort();
        }
    });
    std::atomic<bool> stop{false};
    std::atomic<int> rebuilds{0};
    // Keeps rebuilding from the store's current results off the main thread until stop is set,
    // counting each pass.
    std::thread worker([&] {
        while (!stop) {
            browser->rebuildListing(cloud->currentResults());
            ++rebuilds;
        }
    });
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    // For two seconds, the rounds touch six names: round % 12 below 6 adds, otherwise deletes.
    // Rounds 0 to 5 add stress-0 to stress-5, rounds 6 to 11 delete them, and round 12 adds
    // stress-0 again. Every third round also asks the store for a full update, so change reports
    // and full updates both meet the rebuilds.
    while (clock.elapsed() < 2000) {
        const QString name = QStringLiteral("stress-%1.txt").arg(round % 6);
        ctl({round % 12 < 6 ? "add" : "delete", name, "s"});
        if (round % 3 == 0)
            cloud->updateFiles();
        // A condition that never holds just pumps the event loop for 20 ms, so the query's reports
        // are delivered on the main thread.
        waitUntil([] { return false; }, 20); // let the query report
        ++round;
    }
    // The worker is stopped and joined before the watchdog is released, so the worker's last
    // rebuild still runs under the watchdog.
    stop = true;
    worker.join();
    {
        std::lock_guard lock(doneMutex);
        done = true;
    }
    doneSignal.notify_one();
    watchdog.join();
    // More than ten rebuilds shows that the worker really ran alongside the main thread's updates.
    EXPECT_GT(rebuilds.load(), 10);

    // The last round removed every stress file again (or left the first ones).
    QStringList expected = before;
    for (int i = 0; i < 6; ++i) {
        // Scans back from the last round for the last round that touched name i, and counts the
        // file as present if that round added it. With 100 rounds (last r = 99): i = 3 finds r =
        // 99, and 99 % 12 = 3 means an add, so it is present; i = 4 finds r = 94, and 94 % 12 = 10
        // means a delete, so it is absent. A name no round touched counts as absent.
        const int last = [&] {
            for (int r = round - 1; r >= 0; --r)
                if (r % 6 == i)
                    return r % 12 < 6 ? 1 : 0;
            return 0;
        }();
        if (last)
            expected << QStringLiteral("stress-%1.txt").arg(i);
    }
    // Both sides are sorted without regard to case, so only the set of names is compared, whatever
    // order the listing holds.
    expected.sort(Qt::CaseInsensitive);
    const auto listed = [&] {
        QStringList out = names(browser);
        out.sort(Qt::CaseInsensitive);
        return out;
    };
    EXPECT_TRUE(waitUntil([&] { return listed() == expected; }, 10000))
        << listed().join(", ").toStdString() << " / " << expected.join(", ").toStdString();
    // The locks are taken in the same order as the code under test, store first and then listing.
    // While they are held, each entry's metadata item must lead back to this very entry in the
    // store's cache. const_pointer_cast is needed only because infoForObject takes a non-const
    // item.
    std::lock_guard storeGuard(cloud->storeLock());
    std::lock_guard guard(browser->listing().lock());
    for (const FileInfoPtr &entry : browser->getFileList()) {
        ASSERT_TRUE(entry->metadataItem) << entry->title().toStdString();
        EXPECT_EQ(cloud->infoForObject(std::const_pointer_cast<platform::MetadataItem>(entry->metadataItem)), entry)
            << entry->title().toStdString() << " is the store's cached entry";
    }
}

// Signing out shows one alert and an in-list notice and empties the listing; signing in lists the
// files again; an alert left unanswered is replaced when the drive returns.
TEST_F(CloudBrowserScreenTest, SigningOutAnnouncesOnceEmptiesAndShowsTheNoticeSigningInListsAgain)
{
    ctl({"add", "a.txt", "a"});
    BViCloudTableViewController *browser = showRoot({"a.txt"});
    // With files listed, the notice label is hidden; it is the same label the empty-drive test
    // reads.
    EXPECT_FALSE(browser->infoLabel()->isVisible());

    ctl({"signout"});
    ASSERT_TRUE(waitUntil([&] { return alertShown("iCloud Unavailable") != nullptr; }, 10000));
    // Both say how to sign in on this computer; there is no settings app here.
    for (const QString &text : {alertShown("iCloud Unavailable")->message(), browser->infoLabel()->text()}) {
        // The command name in the text is set in typographic quotation marks, so the string
        // matches those exact characters.
        EXPECT_TRUE(text.contains(QStringLiteral("\u201Cbrevane-cloud signin\u201D"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Settings App"))) << text.toStdString();
    }
    // The listing and the table are checked only after OK, once the alert has gone.
    EXPECT_TRUE(alertShown("iCloud Unavailable")->pressAction("OK"));
    EXPECT_TRUE(waitUntil([&] { return !alertShown("iCloud Unavailable"); }));
    EXPECT_EQ(browser->listing().count(), 0);
    EXPECT_EQ(browser->mainTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(browser->infoLabel()->isVisible());
    // The same state again is not announced again.
    NotificationCenter::defaultCenter().post(platform::ubiquity::IdentityDidChangeNotification);
    QApplication::processEvents();
    EXPECT_FALSE(alertShown("iCloud Unavailable"));

    ctl({"signin"});
    ASSERT_TRUE(waitUntil([&] { return alertShown("iCloud Available") != nullptr; }, 10000));
    EXPECT_TRUE(alertShown("iCloud Available")->pressAction("OK"));
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"a.txt"}; }, 10000))
        << names(browser).join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !browser->infoLabel()->isVisible(); }));

    // Left unanswered, the notice that the drive is gone goes by itself
    // when it comes back, and the return is announced in its place.
    ctl({"signout"});
    ASSERT_TRUE(waitUntil([&] { return alertShown("iCloud Unavailable") != nullptr; }, 10000));
    // A QPointer turns null if the alert is deleted, so the check below holds whether the old
    // alert was destroyed or only dismissed.
    const QPointer<platform::AlertController> gone = alertShown("iCloud Unavailable");
    ctl({"signin"});
    ASSERT_TRUE(waitUntil([&] { return alertShown("iCloud Available") != nullptr; }, 10000));
    EXPECT_TRUE(!gone || !gone->presentingViewController()) << "the out-of-date notice is no longer up";
    // The browser keeps a single availability alert, and it now points at the new one.
    EXPECT_EQ(browser->availabilityAlert(), alertShown("iCloud Available"));
    EXPECT_TRUE(alertShown("iCloud Available")->pressAction("OK"));
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"a.txt"}; }, 10000));
}

// A tap on a file that is only on the server starts its download and opens it when done, and a
// second tap meanwhile changes nothing.
TEST_F(CloudBrowserScreenTest, TappingAFileNotOnTheDeviceDownloadsItThenOpensIt)
{
    QStringList opened;
    // The opened-file action is a static hook; it only records titles here and is cleared at the
    // end so later tests do not write into this test's list.
    BVTableViewController::setOpenedFileAction([&](const FileInfo &entry) { opened << entry.title(); });
    // The slow rate keeps the 16000-byte download running long enough for the second tap to land
    // while downstate is still 3.
    ctl({"rate", "8000"});
    ctl({"add-size", "big.bin", "16000"});
    ctl({"add", "here.txt", "h"});
    BViCloudTableViewController *browser = showRoot({"big.bin", "here.txt"});
    const FileInfoPtr big = entryNamed(browser, "big.bin");
    ASSERT_TRUE(big);
    ASSERT_EQ(big->downstate, 2);

    // big.bin sorts first, so row 0; nothing may open at once because the file is not on the
    // device.
    browser->mainTableView()->tapRow({0, 0});
    EXPECT_TRUE(opened.isEmpty()) << "not here yet: nothing opens";
    EXPECT_EQ(browser->selectedTableview(), browser);
    EXPECT_EQ(browser->selectedItemForDownload(), big);
    // 3 marks a download under way; waiting for it shows the tap asked the store to fetch the
    // file.
    ASSERT_TRUE(waitUntil([&] { return big->downstate == 3; }, 10000)) << big->downstate;
    // A second tap while it downloads changes nothing.
    browser->mainTableView()->tapRow({0, 0});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(browser->selectedItemForDownload(), big);

    EXPECT_TRUE(waitUntil([&] { return opened == QStringList{"big.bin"}; }, 15000)) << opened.join(", ").toStdString();
    // Once the file opens, both the waiting entry and the waiting browser are cleared, so a later
    // tap is not taken for this one.
    EXPECT_FALSE(browser->selectedItemForDownload());
    EXPECT_FALSE(browser->selectedTableview());
    EXPECT_LE(big->downstate, 1);
    // here.txt came from the server as well: it downloads before it opens.
    browser->mainTableView()->tapRow({0, 1});
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(browser->selectedItemForDownload(), entryNamed(browser, "here.txt"));
    BVTableViewController::setOpenedFileAction({});
}

// When the engine drops a download, because the file was deleted or the account left, the browser
// stops waiting; a later tap waits for its own download and opens it.
TEST_F(CloudBrowserScreenTest, ADownloadTheEngineAbandonsNoLongerWaitsAndALaterTapWorks)
{
    QStringList opened;
    BVTableViewController::setOpenedFileAction([&](const FileInfo &entry) { opened << entry.title(); });
    // At this slow rate the 60000-byte files are still downloading when the deletion and the
    // sign-out arrive.
    ctl({"rate", "2000"});
    ctl({"add-size", "big.bin", "60000"});
    ctl({"add", "here.txt", "h"});
    BViCloudTableViewController *browser = showRoot({"big.bin", "here.txt"});
    const FileInfoPtr big = entryNamed(browser, "big.bin");
    ASSERT_TRUE(big);

    browser->mainTableView()->tapRow({0, 0});
    ASSERT_EQ(browser->selectedItemForDownload(), big);
    ASSERT_TRUE(waitUntil([&] { return big->downstate == 3; }, 10000)) << big->downstate;
    // Removed on the server while it downloads: the engine drops it.
    ctl({"delete", "big.bin"});
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"here.txt"}; }, 15000))
        << names(browser).join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !browser->selectedItemForDownload() && !browser->selectedTableview(); }, 5000));

    // The account goes while the next one downloads: that wait ends as well.
    ctl({"add-size", "other.bin", "60000"});
    // Waits until other.bin is on the server only and the cells match the listing, so that row 1
    // (here.txt, other.bin) is really other.bin when tapped.
    ASSERT_TRUE(waitUntil(
        [&] {
            const FileInfoPtr other = entryNamed(browser, "other.bin");
            return other && other->downstate == 2 && cellTitles(browser->mainTableView()) == names(browser);
        },
        10000));
    browser->mainTableView()->tapRow({0, 1});
    ASSERT_EQ(browser->selectedItemForDownload(), entryNamed(browser, "other.bin"));
    ASSERT_TRUE(waitUntil([&] { return entryNamed(browser, "other.bin")->downstate == 3; }, 10000));
    // After OK on the unavailable alert, the wait for other.bin must already be gone.
    ctl({"signout"});
    ASSERT_TRUE(waitUntil([&] { return alertShown("iCloud Unavailable") != nullptr; }, 10000));
    alertShown("iCloud Unavailable")->pressAction("OK");
    EXPECT_FALSE(browser->selectedItemForDownload());
    EXPECT_FALSE(browser->selectedTableview());
    ctl({"signin"});
    ASSERT_TRUE(waitUntil([&] { return alertShown("iCloud Available") != nullptr; }, 10000));
    alertShown("iCloud Available")->pressAction("OK");
    // Signing in lists both files again; here.txt is row 0 for the final tap.
    ASSERT_TRUE(waitUntil(
        [&] {
            return names(browser) == QStringList{"here.txt", "other.bin"};
        },
        10000))
        << names(browser).join(", ").toStdString();

    // The next tap waits for its own download and opens it.
    ctl({"rate", "0"});
    browser->mainTableView()->tapRow({0, 0});
    EXPECT_EQ(browser->selectedItemForDownload(), entryNamed(browser, "here.txt"));
    EXPECT_EQ(browser->selectedTableview(), browser);
    EXPECT_TRUE(waitUntil([&] { return opened == QStringList{"here.txt"}; }, 15000)) << opened.join(", ").toStdString();
    BVTableViewController::setOpenedFileAction({});
}

// A conflict on one file colours its cell's detail text with the destructive role until the
// conflict is resolved.
TEST_F(CloudBrowserScreenTest, AnEntryInConflictShowsTheRedStateUntilResolved)
{
    ctl({"add", "a.txt", "a"});
    ctl({"add", "b.txt", "b"});
    BViCloudTableViewController *browser = showRoot({"a.txt", "b.txt"});
    // When no cell exists for the row, the primary text role is returned, so a missing cell never
    // reads as being in conflict.
    const auto detailRole = [&](int row) {
        platform::Cell *cell = browser->mainTableView()->cellForRow({0, row});
        return cell ? cell->detailColorRole() : platform::Theme::Color::PrimaryText;
    };
    // On this device, so that its versions can be looked at and chosen.
    ctl({"download", "a.txt"});
    ctl({"download", "b.txt"});
    ASSERT_TRUE(waitUntil(
        [&] { return entryNamed(browser, "a.txt")->downstate <= 1 && entryNamed(browser, "b.txt")->downstate <= 1; },
        10000));
    ASSERT_NE(detailRole(1), platform::Theme::Color::Destructive);

    ctl({"conflict", "b.txt", "from elsewhere"});
    EXPECT_TRUE(waitUntil([&] { return detailRole(1) == platform::Theme::Color::Destructive; }, 10000));
    // Row 0 is a.txt, so only b.txt's row may turn red.
    EXPECT_NE(detailRole(0), platform::Theme::Color::Destructive) << "only the entry in conflict";

    // At least two versions are required, the current one and the conflicting one; resolving with
    // the first must clear the colour.
    const auto versions = cloud->findUnresolvedConflictingVersionsOfFile(path("b.txt"));
    ASSERT_TRUE(versions && versions->size() >= 2);
    cloud->resolveConflictForFile(path("b.txt"), versions->first());
    EXPECT_TRUE(waitUntil([&] { return detailRole(1) != platform::Theme::Color::Destructive; }, 10000));
}

// Tapping a conflicted entry opens the resolver: Cancel leaves the conflict in place; choosing
// either version resolves it and leaves only one version.
TEST_F(CloudBrowserScreenTest, TappingAnEntryInConflictOpensTheResolverCancelKeepsItChoosingAVersionResolves)
{
    ctl({"add", "b.txt", "mine"});
    BViCloudTableViewController *browser = showRoot({"b.txt"});
    ctl({"download", "b.txt"});
    ASSERT_TRUE(waitUntil([&] { return entryNamed(browser, "b.txt")->downstate <= 1; }, 10000));
    ctl({"conflict", "b.txt", "theirs!"});
    ASSERT_TRUE(waitUntil([&] { return !browser->documentState(entryNamed(browser, "b.txt")).isEmpty(); }, 10000));

    // The tap presents a navigation controller whose top screen is the resolver; nullptr if
    // something else was presented.
    const auto openResolver = [&]() -> ConflictViewController * {
        browser->mainTableView()->tapRow({0, 0});
        auto *nav = qobject_cast<platform::NavigationController *>(browser->presentedViewController());
        return nav ? qobject_cast<ConflictViewController *>(nav->topViewController()) : nullptr;
    };
    // Each row as title|detail, for rows that have a cell.
    const auto details = [](ConflictViewController *resolver) {
        QStringList out;
        platform::CollectionView *table = resolver->tableView();
        for (int row = 0; row < table->numberOfRows(0); ++row)
            if (platform::Cell *cell = table->cellForRow({0, row}))
                out << cell->title() + QLatin1Char('|') + cell->detail();
        return out;
    };

    // Cancel changes nothing.
    ConflictViewController *resolver = openResolver();
    ASSERT_TRUE(resolver);
    resolver->view();
    // The versions are loaded off the main thread, so the rows are read only after isBusy() turns
    // false.
    ASSERT_TRUE(waitUntil([&] { return !resolver->isBusy(); }, 10000)) << "the versions come from a worker";
    EXPECT_EQ(resolver->documentName(), path("b.txt"));
    QStringList rows = details(resolver);
    ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
    // Row 0 is "mine" (4 bytes), the current version; row 1 is "theirs!" (7 bytes), the other
    // device's version, so each row shows the size of its own version.
    EXPECT_TRUE(rows[0].startsWith("b.txt|4 bytes, updated ")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains("\nVersion Current version")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("b.txt|7 bytes, updated ")) << "each version its own size: " << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains("saved on Other device")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains("(unresolved conflict)")) << rows[1].toStdString();
    resolver->cancel();
    ASSERT_TRUE(waitUntil([&] { return !browser->presentedViewController(); }, 5000));
    // After Cancel, the tool still lists a conflict version for b.txt.
    EXPECT_TRUE(ctlOutput({"versions", "b.txt"}).contains("conflict\t"));

    // Choosing the other device's version makes it the file and resolves the conflict.
    resolver = openResolver();
    ASSERT_TRUE(resolver);
    resolver->view();
    ASSERT_TRUE(waitUntil([&] { return !resolver->isBusy(); }, 10000)) << "the versions come from a worker";
    ASSERT_EQ(resolver->tableView()->numberOfRows(0), 2);
    // Row 1 is the other device's version; choosing it writes its contents into the file and
    // closes the resolver.
    resolver->tableView()->tapRow({0, 1});
    EXPECT_TRUE(waitUntil([&] { return !browser->presentedViewController(); }, 5000));
    QFile file(path("b.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("theirs!"));
    EXPECT_TRUE(waitUntil(
        [&] {
            // Polled until the tool no longer lists a conflict version, since resolving reaches
            // the server later.
            return !ctlOutput({"versions", "b.txt"}).contains("conflict\t");
        },
        10000))
        << ctlOutput({"versions", "b.txt"}).toStdString();
    EXPECT_TRUE(waitUntil([&] { return browser->documentState(entryNamed(browser, "b.txt")).isEmpty(); }, 10000));
    EXPECT_TRUE(waitUntil(
        [&] { return ctlOutput({"list"}).contains("b.txt") && !ctlOutput({"list"}).contains("conflict"); }, 10000))
        << ctlOutput({"list"}).toStdString();

    // Choosing the current version keeps the file and still drops the other versions.
    ctl({"conflict", "b.txt", "again"});
    ASSERT_TRUE(waitUntil([&] { return !browser->documentState(entryNamed(browser, "b.txt")).isEmpty(); }, 10000));
    resolver = openResolver();
    ASSERT_TRUE(resolver);
    resolver->view();
    ASSERT_TRUE(waitUntil([&] { return !resolver->isBusy(); }, 10000)) << "the versions come from a worker";
    ASSERT_EQ(resolver->tableView()->numberOfRows(0), 2);
    ASSERT_TRUE(resolver->documentVersions().first().isCurrent());
    resolver->tableView()->tapRow({0, 0});
    EXPECT_TRUE(waitUntil([&] { return !browser->presentedViewController(); }, 5000));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("theirs!"));
    EXPECT_TRUE(waitUntil(
        [&] {
            // A single line of output means only one version of b.txt is left on the drive.
            return ctlOutput({"versions", "b.txt"}).count(QLatin1Char('\n')) == 1;
        },
        10000))
        << ctlOutput({"versions", "b.txt"}).toStdString();
    EXPECT_TRUE(waitUntil([&] { return browser->documentState(entryNamed(browser, "b.txt")).isEmpty(); }, 10000));
}

// A file never downloaded here still shows both versions in the resolver, each with its own size
// and date, and the file is fetched while the resolver is open.
TEST_F(CloudBrowserScreenTest, TheResolverListsAFileNeverDownloadedHereFromTheServerAndFetchesIt)
{
    // The sizes differ (22 and 58 bytes), so each row's size text shows which version it belongs
    // to.
    const QByteArray ours(22, 'o'), theirs(58, 't');
    ctl({"add", "far.txt", QString::fromLatin1(ours)});
    BViCloudTableViewController *browser = showRoot({"far.txt"});
    // Right after the first list, the tool's file is on the server only.
    ASSERT_EQ(entryNamed(browser, "far.txt")->downstate, 2) << "only on the server";
    ctl({"conflict", "far.txt", QString::fromLatin1(theirs)});
    ASSERT_TRUE(waitUntil([&] { return !browser->documentState(entryNamed(browser, "far.txt")).isEmpty(); }, 10000));

    browser->mainTableView()->tapRow({0, 0});
    auto *nav = qobject_cast<platform::NavigationController *>(browser->presentedViewController());
    auto *resolver = nav ? qobject_cast<ConflictViewController *>(nav->topViewController()) : nullptr;
    ASSERT_TRUE(resolver);
    resolver->view();
    ASSERT_TRUE(waitUntil([&] { return !resolver->isBusy(); }, 10000));
    platform::CollectionView *table = resolver->tableView();
    ASSERT_EQ(table->numberOfRows(0), 2);
    const QList<platform::FileVersion> versions = resolver->documentVersions();
    struct Row {
        qint64 size;
        const char *says;
    };
    // Rows in order: the current 22-byte version first, then the 58-byte conflicting one.
    const Row expected[] = {{22, "Current version"}, {58, "(unresolved conflict)"}};
    for (int row = 0; row < 2; ++row) {
        platform::Cell *cell = table->cellForRow({0, row});
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->detail().startsWith(QStringLiteral("%1 bytes, updated ").arg(expected[row].size)))
            << row << ": " << cell->detail().toStdString();
        EXPECT_TRUE(cell->detail().contains(QLatin1String(expected[row].says))) << cell->detail().toStdString();
        // The date text is built from the row's own version in local time, so two rows with the
        // same date string would not tell the versions apart.
        EXPECT_TRUE(cell->detail().contains(
            FileInfo::dateText(versions.at(row).modificationDate().toLocalTime())))
            << "its own date: " << cell->detail().toStdString();
    }
    // The file is fetched meanwhile, so choosing its current version keeps it here.
    EXPECT_TRUE(waitUntil([&] { return readFile(path("far.txt")) == ours; }, 10000));
    // Row 1 is the 58-byte version; choosing it replaces the file's content.
    resolver->tableView()->tapRow({0, 1});
    EXPECT_TRUE(waitUntil([&] { return !browser->presentedViewController(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return readFile(path("far.txt")) == theirs; }, 10000));
}

// Search covers every container of the drive or a single named one, ignores case, keeps its
// results in order after new items and sort changes, and does nothing once stopped.
TEST_F(CloudBrowserScreenTest, SearchCoversTheWholeDriveIgnoringCaseAndStopsWhenAsked)
{
    ctl({"mkdir", "Work"});
    ctl({"add", "Work/Report.pdf", "r"});
    ctl({"add", "prep.txt", "p"});
    ctl({"add", "notes.txt", "n"});
    // The second container shows that the whole-drive search reaches beyond this app's documents
    // folder.
    const QString other = addContainer("com.example.Other", "Other");
    ctl({"add", other + "reply.txt", "o"});
    BViCloudTableViewController *root = showRoot({"notes.txt", "prep.txt", "Work"});
    // The search reads the store's results, so it starts only once the nested file is queried and
    // at least five results are in.
    ASSERT_TRUE(waitUntil([&] { return queried("Work/Report.pdf") && cloud->currentResults().size() >= 5; }, 10000));

    auto *search = new BViCloudTableViewController;
    // A second browser in search mode on the root path; its results come from
    // listing().searchFiles(), not from the normal entries.
    search->setSearchController(true);
    search->setPath(root->path());
    m_nav->pushViewController(search, false);
    const auto results = [&] {
        QStringList out;
        for (const FileInfoPtr &entry : search->listing().searchFiles())
            out << entry->title();
        return out;
    };
    struct Case {
        const char *text;
        const char *container;
        QStringList expected;
    };
    // An empty container means the whole drive; a name limits the search to that container. "REP"
    // in capitals finds the same files as "rep".
    const Case cases[] = {
        {"rep", "", {"prep.txt", "reply.txt", "Report.pdf"}},
        {"REP", "Brevane", {"prep.txt", "Report.pdf"}},
        {"rep", "Other", {"reply.txt"}},
        {"zzz", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + std::string(" in ") + c.container);
        ASSERT_TRUE(search->updateFilteredContentForProductName(c.text, c.container));
        EXPECT_EQ(results(), c.expected) << results().join(", ").toStdString();
        search->reloadData();
        // reloadData must make the table show exactly the result rows.
        EXPECT_EQ(search->mainTableView()->numberOfRows(0), c.expected.size());
    }

    // Later searches keep the order of the drive's items made after the
    // first: the same results, in the same order; a new item or another
    // sort order is never missed for an order made before it.
    ASSERT_TRUE(waitUntil([&] { return search->searchOrderReady(); }, 10000));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("in order: ") + c.text + " in " + c.container);
        ASSERT_TRUE(search->updateFilteredContentForProductName(c.text, c.container));
        EXPECT_EQ(results(), c.expected) << results().join(", ").toStdString();
    }
    ctl({"add", "Work/Aprèsrep.txt", "a"});
    ASSERT_TRUE(waitUntil([&] { return queried("Work/Aprèsrep.txt"); }, 10000));
    // A new item makes the ready order out of date, so the next search cannot rely on it.
    EXPECT_FALSE(search->searchOrderReady());
    // "Aprèsrep.txt" sorts first by name, ahead of "prep.txt", and is found although the order was
    // made before it.
    const QStringList withNew{"Aprèsrep.txt", "prep.txt", "reply.txt", "Report.pdf"};
    ASSERT_TRUE(search->updateFilteredContentForProductName("rep", ""));
    EXPECT_EQ(results(), withNew) << results().join(", ").toStdString();
    UserDefaults::standard().setInteger(Pref::SortTypeICloud, 2); // names Z to A
    const QStringList descending(withNew.crbegin(), withNew.crend());
    // The first round searches before the order for Z to A exists, the second after it is ready;
    // both must give the reversed list.
    for (int round = 0; round < 2; ++round) { // before and after the order for it is made
        ASSERT_TRUE(search->updateFilteredContentForProductName("rep", ""));
        EXPECT_EQ(results(), descending) << round << ": " << results().join(", ").toStdString();
        ASSERT_TRUE(waitUntil([&] { return search->searchOrderReady(); }, 10000));
    }
    // The sort preference is set back before the remaining checks.
    UserDefaults::standard().setInteger(Pref::SortTypeICloud, 1);

    ASSERT_TRUE(search->updateFilteredContentForProductName("report", ""));
    EXPECT_EQ(results(), QStringList{"Report.pdf"});

    // A stopped search answers false and leaves the results as they were.
    search->setStopSearching(true);
    EXPECT_FALSE(search->updateFilteredContentForProductName("notes", ""));
    EXPECT_EQ(results(), QStringList{"Report.pdf"});
}

// With auto-download on, the files whose cells are shown are downloaded, files in folders not
// shown stay on the server, and a tap opens without a wait.
TEST_F(CloudBrowserScreenTest, WithAutoDownloadShowingAFolderDownloadsItsFiles)
{
    ctl({"mkdir", "Sub"});
    ctl({"add", "a.txt", "a"});
    ctl({"add", "Sub/inner.txt", "i"});
    ctl({"add", "Sub/second.txt", "s"});
    // Off before the browser opens, so the first listing leaves a.txt on the server.
    UserDefaults::standard().setBool(Pref::AutoDownload, false);
    BViCloudTableViewController *browser = showRoot({"a.txt", "Sub"});
    EXPECT_EQ(entryNamed(browser, "a.txt")->downstate, 2) << "off: nothing downloads by itself";

    UserDefaults::standard().setBool(Pref::AutoDownload, true);
    // Reloading with the preference on lets the shown cells ask for their files.
    browser->reloadData();
    EXPECT_TRUE(
        waitUntil([&] { return cloud->checkFileDownloadState(QUrl::fromLocalFile(path("a.txt"))) <= 1; }, 10000));
    EXPECT_EQ(cloud->checkFileDownloadState(QUrl::fromLocalFile(path("Sub/inner.txt"))), 2)
        << "a file whose cell is not shown stays on the server";

    // Row 1 at the root is Sub; showing it downloads both of its files.
    browser->mainTableView()->tapRow({0, 1});
    auto *sub = qobject_cast<BViCloudTableViewController *>(m_nav->topViewController());
    ASSERT_TRUE(sub);
    EXPECT_TRUE(waitUntil(
        [&] {
            return cloud->checkFileDownloadState(QUrl::fromLocalFile(path("Sub/inner.txt"))) <= 1 &&
                cloud->checkFileDownloadState(QUrl::fromLocalFile(path("Sub/second.txt"))) <= 1;
        },
        10000));
    // With auto-download on, a tap opens as a local file does (nothing waits).
    QStringList opened;
    BVTableViewController::setOpenedFileAction([&](const FileInfo &entry) { opened << entry.title(); });
    // Row 0 in Sub is inner.txt, now on the device, so the tap opens it at once and nothing is set
    // to wait.
    sub->mainTableView()->tapRow({0, 0});
    EXPECT_EQ(opened, QStringList{"inner.txt"});
    EXPECT_FALSE(sub->selectedItemForDownload());
    BVTableViewController::setOpenedFileAction({});
    // The hook and the preference are reset, so later tests start from the defaults they expect.
    UserDefaults::standard().setBool(Pref::AutoDownload, false);
}

// The loading overlay appears over the root browser as soon as it opens and goes away with the
// first list.
TEST_F(CloudBrowserScreenTest, TheLoadingOverlayShowsUntilTheFirstListArrives)
{
    ctl({"add", "a.txt", "a"});
    BVDelegate *bv = BVDelegate::sharedBrevane();
    BViCloudTableViewController *browser = openRoot();
    // The store's first list comes from its query a moment later.
    EXPECT_TRUE(browser->initializing());
    ASSERT_TRUE(bv->hud());
    EXPECT_EQ(bv->hud()->labelText(), "Loading iCloud Drive file list");
    // The overlay belongs to the shared delegate but sits on this browser's current view.
    EXPECT_EQ(bv->hud()->parentWidget(), browser->currentView());
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"a.txt"}; }, 10000));
    // Once the first list is shown, the overlay is gone and no longer counted as shown.
    EXPECT_TRUE(waitUntil([&] { return !bv->hud() && !bv->hudShown(); }, 5000)) << "hidden with the first list";
}

// Duplicate, zip, unzip, rename, move and share on drive files are carried out by the shared
// delegate, and each result reaches the browser only through the store's query.
TEST_F(CloudBrowserScreenTest, CoordinatorActionsOnDriveFilesReachTheListingThroughTheQuery)
{
    ctl({"mkdir", "Archive"});
    ctl({"add", "Plan.txt", "plan"});
    BViCloudTableViewController *browser = showRoot({"Archive", "Plan.txt"});
    const QUrl plan = QUrl::fromLocalFile(path("Plan.txt"));
    // Plan.txt is brought onto the device before any action uses it.
    ASSERT_TRUE(cloud->downloadFileIfNotAvailable(plan));
    ASSERT_TRUE(waitUntil([&] { return cloud->checkFileDownloadState(plan) <= 1; }, 10000));
    BVDelegate *bv = BVDelegate::sharedBrevane();
    // What the share sheet does before it runs an action of this browser.
    bv->setController(m_nav.get());
    bv->setTableSender(browser);
    bv->setUbiqueAction(true);
    const auto lists = [&](const QStringList &expected) {
        return waitUntil([&] { return names(browser) == expected; }, 10000);
    };

    bv->duplicateDocument({plan}, browser);
    // The copy is named from the original with " copy" added before the extension.
    EXPECT_TRUE(lists({"Archive", "Plan copy.txt", "Plan.txt"})) << names(browser).join(", ").toStdString();

    bv->zipDocument(browser, {plan});
    EXPECT_TRUE(lists({"Archive", "Plan copy.txt", "Plan.txt", "Plan.zip"})) << names(browser).join(", ").toStdString();

    // The archive unpacks into a folder of its name beside it.
    bv->unZipDocument(browser, QUrl::fromLocalFile(path("Plan.zip")));
    // Unzipping Plan.zip adds a folder named Plan beside it.
    EXPECT_TRUE(lists({"Archive", "Plan", "Plan copy.txt", "Plan.txt", "Plan.zip"}))
        << names(browser).join(", ").toStdString();

    bv->renameDocument(QUrl::fromLocalFile(path("Plan copy.txt")), browser);
    ASSERT_TRUE(waitUntil([&] { return alertShown("Rename") != nullptr; }, 5000));
    platform::AlertController *rename = alertShown("Rename");
    ASSERT_FALSE(rename->textFields().isEmpty());
    // The rename alert's first text field takes the new name; pressing Rename applies it.
    rename->textFields().first()->setText("Budget.txt");
    ASSERT_TRUE(rename->pressAction("Rename"));
    EXPECT_TRUE(lists({"Archive", "Budget.txt", "Plan", "Plan.txt", "Plan.zip"}))
        << names(browser).join(", ").toStdString();

    bv->moveDocument(browser, QUrl::fromLocalFile(path("Budget.txt")), QUrl::fromLocalFile(path("Archive")));
    // After the move, Archive is row 0; its browser must list the moved file.
    EXPECT_TRUE(lists({"Archive", "Plan", "Plan.txt", "Plan.zip"})) << names(browser).join(", ").toStdString();
    browser->mainTableView()->tapRow({0, 0});
    auto *archive = qobject_cast<BViCloudTableViewController *>(m_nav->topViewController());
    ASSERT_TRUE(archive);
    EXPECT_TRUE(waitUntil([&] { return names(archive) == QStringList{"Budget.txt"}; }, 10000));
    m_nav->popViewController(false);

    bv->shareDocument(plan, browser);
    // Share shows an activity screen once the overlay is gone; its preview text starts with the
    // shared link's description.
    ASSERT_TRUE(waitUntil([&] { return bv->activityController() && !bv->hudShown(); }, 10000));
    const QString link = bv->activityController()->previewItem().toString();
    EXPECT_TRUE(link.startsWith("iCloud Document, Plan.txt, shared to public URL:")) << link.toStdString();
    bv->activityController()->cancel();
    bv->setUbiqueAction(false);
    bv->setTableSender(nullptr);
    bv->setController(nullptr);
}

// Opening a drive document reads it through the store: a file that is not a picture shows a
// message and stays intact, and a document in conflict opens the resolver instead of a viewer.
TEST_F(CloudBrowserScreenTest, OpeningADriveDocumentReadsItThroughTheStoreAndOneInConflictOpensTheResolver)
{
    ctl({"add", "photo.png", "not really a picture"});
    ctl({"add", "plan.pdf", "%PDF-1.4 not really either"});
    UserDefaults::standard().setBool(Pref::AdvPDFReader, true);
    BViCloudTableViewController *browser = showRoot({"photo.png", "plan.pdf"});
    // The top-most screen, if it is an alert, whatever its title.
    const auto alert = [] {
        return qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
    };

    // Read through the store first; what it reads is not a picture: nothing
    // opens and the overlay goes.
    EXPECT_TRUE(browser->editFile(QUrl::fromLocalFile(path("photo.png")), -1, true));
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }, 10000)) << "the message that says why";
    EXPECT_TRUE(alert()->message().contains("photo")) << alert()->message().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !BVDelegate::sharedBrevane()->hudShown(); }, 10000));
    // Pressing the alert's first action closes it.
    alert()->pressAction(0);
    ASSERT_TRUE(waitUntil([&] { return alert() == nullptr; }, 5000));
    // It was downloaded to be read, never replaced by an empty document.
    QFile photo(path("photo.png"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), QByteArray("not really a picture"));

    // The same document in conflict: the resolver instead of the viewer.
    ctl({"download", "plan.pdf"});
    ASSERT_TRUE(waitUntil([&] { return entryNamed(browser, "plan.pdf")->downstate <= 1; }, 10000));
    ctl({"conflict", "plan.pdf", "%PDF-1.4 theirs"});
    ASSERT_TRUE(waitUntil([&] { return !browser->documentState(entryNamed(browser, "plan.pdf")).isEmpty(); }, 10000));
    // plan.pdf is on the device and in conflict, so the same call presents the resolver, with the
    // overlay already hidden.
    EXPECT_TRUE(browser->editFile(QUrl::fromLocalFile(path("plan.pdf")), -1, true));
    platform::NavigationController *nav = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (nav = qobject_cast<platform::NavigationController *>(browser->presentedViewController())); },
        10000));
    auto *resolver = qobject_cast<ConflictViewController *>(nav->topViewController());
    ASSERT_TRUE(resolver) << nav->topViewController()->metaObject()->className();
    EXPECT_EQ(resolver->documentName(), path("plan.pdf"));
    EXPECT_FALSE(BVDelegate::sharedBrevane()->hudShown());
    // The resolver is dismissed here, so that TearDown does not find it still presented.
    nav->dismiss(false);
}

// Playing a song from the drive brings the folder's other songs onto the device too, before the
// player shows.
TEST_F(CloudBrowserScreenTest, SongsOfTheDriveComeToTheDeviceBeforeTheFoldersSongsPlay)
{
    // The tones are written straight into the drive folder, so the drive uploads them from this
    // device.
    ASSERT_TRUE(makeTone(path("a.mp3"), 1.0, "A"));
    ASSERT_TRUE(makeTone(path("b.mp3"), 1.0, "B"));
    BViCloudTableViewController *browser = showRoot({"a.mp3", "b.mp3"});
    // Both on the server only.
    for (const char *name : {"a.mp3", "b.mp3"}) {
        // Each song is evicted only after the tool lists it, so the eviction acts on a file the
        // server already has.
        ASSERT_TRUE(waitUntil([&] { return !ctlOutput({"list"}).isEmpty() && ctlOutput({"list"}).contains(name); },
                              10000));
        ctl({"evict", name});
    }
    const QUrl a = QUrl::fromLocalFile(path("a.mp3")), b = QUrl::fromLocalFile(path("b.mp3"));
    ASSERT_TRUE(waitUntil([&] { return cloud->checkFileDownloadState(a) == 2 && cloud->checkFileDownloadState(b) == 2; },
                          10000));
    UserDefaults::standard().setBool(Pref::PlayAllAudio, true);
    // The cells must match the listing before the tap, so row 0 is a.mp3.
    ASSERT_TRUE(waitUntil([&] { return cellTitles(browser->mainTableView()) == names(browser); }));

    // The tap downloads a.mp3 and opens it; the music player then waits for b.mp3 too.
    browser->mainTableView()->tapRow({0, 0});
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MusicPlayerViewController *>(browser->presentedViewController()); },
                          20000));
    // By the time the player is presented, b.mp3 is on the device as well.
    EXPECT_LE(cloud->checkFileDownloadState(b), 1) << "the whole play list is on the device";
    ASSERT_TRUE(MediaPlayback::provider());
    EXPECT_EQ(MediaPlayback::provider()->soundFiles().size(), 2u);
    // Two songs in the play list, starting at a.mp3, the one tapped.
    EXPECT_EQ(MediaPlayback::provider()->selectedIndex(), 0);
    browser->dismiss(false);
    UserDefaults::standard().setBool(Pref::PlayAllAudio, false);
}

// ---- deleting and dragging between the stores -------------------------------------

TEST_F(CloudBrowserScreenTest, DeletingDriveItemsAsksRemovesThemCoordinatedAndPostsOnceForSeveral)
{
    // Deleting a single item asks once and posts no notification; deleting several asks once and
    // posts one batch-finished notification naming them.
    ctl({"add", "a.txt", "a"});
    ctl({"add", "b.txt", "b"});
    ctl({"add", "c.txt", "c"});
    BViCloudTableViewController *browser = showRoot({"a.txt", "b.txt", "c.txt"});
    const auto question = [] {
        return qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
    };
    QList<BatchActionFinished> finished;
    // The observer is keyed on this fixture so that it can be removed at the end.
    NotificationCenter::defaultCenter().addObserver(this, Notify::BatchActionFinished, QVariant(),
                                                    [&](const platform::Notification &n) {
                                                        if (auto f = BatchActionFinished::read(n))
                                                            finished << *f;
                                                    });
    // One: its row goes at once, nothing is posted.
    browser->deleteDocumentWithUrl(QUrl::fromLocalFile(path("a.txt")));
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->alertTitle(), "Are you sure you want to delete a.txt?\n");
    ASSERT_TRUE(question()->pressAction("Delete"));
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"b.txt", "c.txt"}; }, 10000))
        << names(browser).join(", ").toStdString();
    // The alert is checked to be closed after the row has gone.
    EXPECT_FALSE(question()) << question()->alertTitle().toStdString() << question()->message().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !queried("a.txt"); }, 10000));
    // A single deletion posts no batch notification.
    EXPECT_TRUE(finished.isEmpty());

    // Several: one question, one notification with the records.
    browser->pushedNewBtn();
    browser->selectAllRows();
    // Only b.txt and c.txt remain, so selecting every row gives two entries.
    const QList<FileInfoPtr> chosen = browser->selectedEntries();
    ASSERT_EQ(chosen.size(), 2);
    browser->deleteDocuments({chosen[0]->URL, chosen[1]->URL});
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->alertTitle(), "Are you sure you want to delete 2 items?");
    ASSERT_TRUE(question()->pressAction("Delete"));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 10000));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().action, BatchAction::Deleted);
    // The notification carries the same entries that were selected, in the same order.
    EXPECT_EQ(finished.first().files, chosen);
    EXPECT_FALSE(QFile::exists(path("b.txt")));
    EXPECT_FALSE(QFile::exists(path("c.txt")));
    EXPECT_TRUE(waitUntil([&] { return names(browser).isEmpty(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !queried("b.txt") && !queried("c.txt"); }, 10000));
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The store's list can come while another browser's batch runs (a move into
// the drive, a deletion): it waits for the batch's end instead of being lost,
// even when it is the first list and the end names another browser.
TEST_F(CloudBrowserScreenTest, AListThatCameDuringABatchIsShownWhenTheBatchEnds)
{
    // The list that comes during a batch is held until the batch ends, even when the end names
    // another object.
    ctl({"add", "a.txt", "alpha"});
    BVDelegate::sharedBrevane()->setBatchActionActive(true);
    BViCloudTableViewController *browser = openRoot();
    // The store has delivered its list (it is posted as it is taken).
    ASSERT_TRUE(waitUntil([&] { return queried("a.txt"); }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(names(browser).isEmpty());
    QObject elsewhere;
    // The end is posted for an unrelated object, yet the held list must still be shown and the
    // batch flag cleared.
    BatchActionFinished::post(QVariant::fromValue(&elsewhere), BatchAction::Deleted, {});
    EXPECT_TRUE(waitUntil([&] { return !browser->initializing() && names(browser) == QStringList{"a.txt"}; }, 5000))
        << names(browser).join(", ").toStdString();
    EXPECT_FALSE(BVDelegate::sharedBrevane()->batchActionActive());
}

TEST_F(CloudBrowserScreenTest, DroppingOnTheOtherTabMovesBetweenTheStoresAndOnlyDownloadedItemsDrag)
{
    // The local tab's screens are registered as well, since this test builds the whole tab screen.
    BVLocalTableViewController::registerScreens();
    // Only on the server; it is the file that must not lift in the drag.
    ctl({"add", "remote.txt", "r"}); // on the server only: not on this device
    QFile local(BVDelegate::sharedBrevane()->applicationDocumentsDirectory() + "/travel.txt");
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("going places");
    local.close();

    BVTabViewController tabs;
    platform::Window window;
    window.resize(420, 640);
    window.setRootViewController(&tabs);
    window.makeKeyAndVisible();
    // The root browser of a tab's stack, or nullptr if that tab holds something else.
    const auto rootOf = [&](int tab) {
        auto *nav = qobject_cast<platform::NavigationController *>(tabs.viewControllers().value(tab));
        return nav ? qobject_cast<BVTableViewController *>(nav->viewControllers().value(0)) : nullptr;
    };
    // Presses on the named item's cell and moves 30 pixels in five steps. It records whether a
    // drag started, then moves to the point on the tab bar at tabBarX and releases. It returns
    // whether the item was picked up.
    const auto drag = [&](BVTableViewController *browser, const QString &name, int tabBarX) {
        platform::GridView *grid = browser->collectionView();
        grid->layoutIfNeeded();
        // The row is looked up by the file's full URL in the browser's folder.
        const int row = int(browser->indexOfEntryWithFileURL(
            QUrl::fromLocalFile(browser->path().toLocalFile() + '/' + name)));
        // The row's rectangle is in the grid widget's coordinates; the mouse events go to the
        // viewport, so the point is mapped there.
        const QPoint from = grid->widget()->mapTo(grid->viewport(), grid->rectForRow({0, row}).center());
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(grid->viewport(), from + QPoint(6 * step, 0));
        const bool picked = browser->dragInfo() != nullptr;
        platform::TabBar *bar = tabs.tabBar();
        // The tab-bar point is mapped through the window into viewport coordinates, since the
        // press began on the viewport and the whole drag is sent there.
        const QPoint to =
            grid->viewport()->mapFrom(grid->window(), bar->mapTo(grid->window(), QPoint(tabBarX, bar->height() / 2)));
        QTest::mouseMove(grid->viewport(), to);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
        return picked;
    };
    const int w = tabs.tabBar()->width();

    // Local to the drive: the second tab's part, right of the centre button.
    tabs.setSelectedIndex(0);
    BVTableViewController *localRoot = rootOf(0);
    ASSERT_TRUE(localRoot);
    ASSERT_TRUE(waitUntil([&] { return names(localRoot) == QStringList{"travel.txt"}; }, 10000));
    // Dragging is done in the grid view, so the view type is switched when the list is shown.
    if (!localRoot->isGridShown())
        localRoot->changeViewType();
    // w - 40 lands on the second tab's part of the bar; the local file must move into the drive.
    ASSERT_TRUE(drag(localRoot, "travel.txt", w - 40));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(path("travel.txt")); }, 10000));
    EXPECT_FALSE(local.exists());

    // And back: the first tab's part, from the drive's browser.
    tabs.setSelectedIndex(1);
    BVTableViewController *driveRoot = rootOf(1);
    ASSERT_TRUE(driveRoot);
    ASSERT_TRUE(waitUntil([&] { return names(driveRoot) == (QStringList{"remote.txt", "travel.txt"}); }, 10000))
        << names(driveRoot).join(", ").toStdString() << " init " << driveRoot->initializing() << " path "
        << driveRoot->path().toLocalFile().toStdString() << " q " << queried("travel.txt");
    if (!driveRoot->isGridShown())
        driveRoot->changeViewType();
    // Not on this device: it does not lift.
    EXPECT_FALSE(drag(driveRoot, "remote.txt", 20));
    // The failed drag moved nothing; the file is still on the drive or in the store's results.
    EXPECT_TRUE(QFile::exists(path("remote.txt")) || queried("remote.txt"));
    // x = 20 is the first tab's part, so the drive's copy moves back to local storage.
    ASSERT_TRUE(drag(driveRoot, "travel.txt", 20));
    EXPECT_TRUE(waitUntil([&] { return local.exists() && !QFile::exists(path("travel.txt")); }, 10000));
    local.open(QIODevice::ReadOnly);
    EXPECT_EQ(local.readAll(), "going places");
    // The tab screen is detached from the window before both local objects go out of scope.
    window.setRootViewController(nullptr);
}

// An empty drive shows a notice beside the footer count and a drive button in the bar, and the
// notice goes with the first file.
TEST_F(CloudBrowserScreenTest, TheDriveRootLeadsToOtherAppsDocumentsAndAnEmptyDriveSaysWhatToDo)
{
    BViCloudTableViewController *browser = showRoot({});
    // A newcomer who starts here has a way further: the drive button.
    platform::BarButtonItem *left = browser->navigationItem()->leftBarButtonItems().value(0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left, browser->menuButton());
    int picked = 0;
    // The drive action is a static hook; counting its calls shows the button's trigger reached it
    // once, then it is cleared.
    BVTableViewController::setDriveAction([&] { ++picked; });
    ASSERT_TRUE(left->trigger());
    EXPECT_EQ(picked, 1);
    BVTableViewController::setDriveAction({});
    ASSERT_TRUE(browser->infoLabel());
    EXPECT_TRUE(waitUntil([&] { return browser->infoLabel()->isVisible(); })) << "the empty drive says what to do";
    EXPECT_EQ(browser->infoLabel()->text(), BViCloudTableViewController::emptyDriveNotice());
    // Read beside the item count and the sort bar, never over them.
    QLabel *count = browser->footerLabel();
    ASSERT_TRUE(count && count->isVisible());
    QWidget *list = browser->infoLabel()->parentWidget();
    // The count's rectangle is mapped into the notice's parent, so the two geometries are compared
    // in the same coordinates.
    const QRect countRect(count->mapTo(list, QPoint()), count->size());
    EXPECT_FALSE(browser->infoLabel()->geometry().intersects(countRect))
        << "notice " << browser->infoLabel()->geometry().y() << ", count " << countRect.y();
    ctl({"add", "first.txt", "x"});
    ASSERT_TRUE(waitUntil([&] { return names(browser) == QStringList{"first.txt"}; }, 10000));
    // The first file comes through the store's query and hides the notice.
    EXPECT_TRUE(waitUntil([&] { return !browser->infoLabel()->isVisible(); })) << "gone with the first file";
}
