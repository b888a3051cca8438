/*
 * Drives the local file browser screen through the LocalBrowserHome fixture and checks what the
 * screen lists and how it reacts. Each test creates files with the fixture's helpers and opens a
 * browser with showBrowser(n), where n matches the entries it expects. It then acts through real
 * controls, notifications or outside processes. waitUntil is used wherever listings, thumbnails
 * and file watching finish later. Entry titles and visible cell titles are read through
 * BrowserReadings. Table-driven tests close and reopen the browser for each case, so one case's
 * state does not carry into the next.
 */
#include "BrowserReadings.h"
#include "support/MainLoopWatchdog.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/BVTableViewCell.h"
#include "browser/FileSorter.h"
#include "browser/LocalFolderLoader.h"

#include "app/BVDelegate.h"
#include "viewers/TextDocumentViewController.h"
#include "app/BVTabViewController.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"

#include "support/MediaFixtures.h"
#include "LocalBrowserHome.h"
#include "support/TestHome.h"
#include "vocabulary/Notifications.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

using platform::NotificationCenter;
using platform::UserDefaults;

class BrowserScreenTest : public LocalBrowserHome {
protected:
    void SetUp() override
    {
        LocalBrowserHome::SetUp();
        if (HasFatalFailure())
            return;
    }
    // Closes the browser first, then puts the idiom back to pad because the empty-folder test
    // switches it to phone. It waits on the global queues with a 10000 limit and flushes posted
    // events, so background work from this test ends before the base teardown runs.
    void TearDown() override
    {
        closeBrowser();
        platform::Device::setIdiom(platform::Device::Idiom::Pad);
        platform::Dispatch::waitForGlobalQueues(10000);
        QApplication::processEvents();
        LocalBrowserHome::TearDown();
    }

    static QStringList names(BVTableViewController *browser) { return BrowserReadings::names(browser); }
    static QStringList cellTitles(platform::CollectionView *view) { return BrowserReadings::cellTitles(view); }
    // The file is opened ReadWrite because setFileTime needs an open file. A failing ASSERT here
    // returns only from this helper, not from the test.
    void setModified(const QString &relative, qint64 secondsAgo)
    {
        QFile file(docPath(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }
    // Writes a 64x64 image of one colour. The format is taken from the file suffix, so callers
    // pass ".png".
    QString makePicture(const QString &relative, const QColor &colour)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = docPath(relative);
        EXPECT_TRUE(image.save(path));
        return path;
    }

};

// The expected order shows a case-insensitive, number-aware sort: "Alpha" before "beta", "file 9"
// before "file 10", and the folder "Zoo" placed among the files by name.
TEST_F(BrowserScreenTest, DefaultOrderIsNameAToZWithCountInFooter)
{
    makeFile("beta.txt", "b");
    makeFile("Alpha.txt", "a");
    makeFolder("Zoo");
    makeFile("file 10.txt");
    makeFile("file 9.txt");
    BVLocalTableViewController *browser = showBrowser(5);
    EXPECT_EQ(names(browser), (QStringList{"Alpha.txt", "beta.txt", "file 9.txt", "file 10.txt", "Zoo"}));
    EXPECT_EQ(cellTitles(browser->mainTableView()), names(browser));
    EXPECT_EQ(browser->footerLabel()->text(), "5 Items");
    // Sort type 1 is name A to Z, and segment 0 is the Name segment.
    EXPECT_EQ(UserDefaults::standard().integerForKey(Pref::SortTypeLocal), 1);
    EXPECT_EQ(browser->sortSegmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_FALSE(browser->isHeaderHidden()) << "on a pad the sort bar is always in sight";
    EXPECT_EQ(browser->title(), "Documents");
}

// The modification times make the date order differ from the name order: alpha is 2 h old, gamma 1
// h and Beta 10 s.
TEST_F(BrowserScreenTest, SortTapSequences)
{
    makeFile("alpha.txt");
    makeFile("Beta.txt");
    makeFile("gamma.txt");
    setModified("alpha.txt", 7200); // oldest
    setModified("gamma.txt", 3600);
    setModified("Beta.txt", 10); // newest
    const QStringList az{"alpha.txt", "Beta.txt", "gamma.txt"};
    const QStringList za{"gamma.txt", "Beta.txt", "alpha.txt"};
    const QStringList newest{"Beta.txt", "gamma.txt", "alpha.txt"};
    const QStringList oldest{"alpha.txt", "gamma.txt", "Beta.txt"};
    enum {
        Name = 0,
        Date = 1
    };
    struct Case {
        const char *name;
        QList<int> taps;
        qint64 sortType;
        QStringList order;
    };
    // Sort types, traced from this table: 1 is A to Z, 2 Z to A, 3 oldest first and 4 newest
    // first. A tap on the segment already in use flips its direction. A tap on the other segment
    // starts it in its default, which is newest first for Date and A to Z for Name.
    const Case cases[] = {
        {"Date from name", {Date}, 4, newest},
        {"Date twice", {Date, Date}, 3, oldest},
        {"Date three times", {Date, Date, Date}, 4, newest},
        {"Name while A to Z", {Name}, 2, za},
        {"Name twice", {Name, Name}, 1, az},
        {"Date then Name", {Date, Name}, 1, az},
        {"oldest then Name", {Date, Date, Name}, 1, az},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closeBrowser();
        // Stores 0 before each browser opens; the assert below shows the browser still lists A to
        // Z with that value.
        UserDefaults::standard().setInteger(Pref::SortTypeLocal, 0);
        BVLocalTableViewController *browser = showBrowser(3);
        ASSERT_EQ(names(browser), az);
        for (int segment : c.taps)
            browser->sortSegmentedControl()->tapSegment(segment);
        EXPECT_EQ(browser->sortType(), c.sortType);
        EXPECT_EQ(UserDefaults::standard().integerForKey(Pref::SortTypeLocal), c.sortType);
        // The listing may reorder after the tap returns, hence waitUntil; the message prints the
        // order actually seen.
        EXPECT_TRUE(waitUntil([&] { return names(browser) == c.order; })) << names(browser).join(", ").toStdString();
        EXPECT_TRUE(waitUntil([&] { return cellTitles(browser->mainTableView()) == c.order; }));
        // Both headers show the segment of the order.
        EXPECT_EQ(browser->sortSegmentedControl()->selectedSegmentIndex(), FileSorter::segmentForSortType(c.sortType));
    }
}

TEST_F(BrowserScreenTest, EmptyFolderCountsZeroKeepsHeaderHiddenAndShowsNoticeInGrid)
{
    // The phone's pull-down habit (a pad always shows the header).
    platform::Device::setIdiom(platform::Device::Idiom::Phone);
    BVLocalTableViewController *browser = showBrowser(0);
    EXPECT_EQ(browser->footerLabel()->text(), "0 Items");
    // The list says what to do, with the grid's text.
    ASSERT_TRUE(browser->infoLabel());
    EXPECT_TRUE(waitUntil([&] { return browser->infoLabel()->isVisible(); })) << "notice over the empty list";
    EXPECT_TRUE(browser->mainTableView()->isAncestorOf(browser->infoLabel()));
    const QString listNotice = browser->infoLabel()->text();
    EXPECT_TRUE(listNotice.contains("Tap +")) << listNotice.toStdString();
    auto pull = [&](platform::CollectionView *view) {
        // A wheel event with a positive vertical delta (pixel 60, angle 240) scrolls up, like a
        // pull-down at the top of the list.
        QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(0, 60),
                          QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    };
    pull(browser->mainTableView());
    bool done = false;
    // The 400 ms timer gives the pull time to act before the header is checked. Without it, the
    // check would pass at once because the header starts hidden.
    QTimer::singleShot(400, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(browser->isHeaderHidden()) << "an empty listing keeps its header hidden";

    browser->collectionButton()->click();
    ASSERT_TRUE(browser->isGridShown());
    EXPECT_EQ(browser->collectionFooterLabel()->text(), "0 Items");
    EXPECT_TRUE(browser->infoLabel()->isVisible()) << "notice over the empty grid";
    EXPECT_TRUE(browser->collectionView()->isAncestorOf(browser->infoLabel()));
    EXPECT_EQ(browser->infoLabel()->text(), listNotice);

    // A file created while the browser is open: the watcher must update the grid, hide the notice
    // and count one entry.
    makeFile("first.txt");
    ASSERT_TRUE(waitUntil([&] { return browser->listing().count() == 1; }));
    EXPECT_FALSE(browser->infoLabel()->isVisible());
    EXPECT_EQ(browser->collectionFooterLabel()->text(), "1 Items");

    // With entries, a pull at the top reveals the header.
    pull(browser->collectionView());
    EXPECT_TRUE(waitUntil([&] { return !browser->isHeaderHidden(); }));
    EXPECT_TRUE(browser->collSortSegmentedControl()->isVisible());
}

TEST_F(BrowserScreenTest, SwitchingViewsKeepsTheScrollOffsetAndStoresTheMode)
{
    // 120 rows make the list tall enough for a 700 offset; the maximum check below waits until
    // layout has measured them.
    for (int i = 0; i < 120; ++i)
        makeFile(QStringLiteral("file %1.txt").arg(i, 3, 10, QLatin1Char('0')));
    BVLocalTableViewController *browser = showBrowser(120);
    QScrollBar *listBar = browser->mainTableView()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return listBar->maximum() > 1000; }));
    listBar->setValue(700);
    browser->collectionButton()->click();
    EXPECT_TRUE(browser->isGridShown());
    // View type 1 is stored for the grid and 0 for the list, as the two switches show.
    EXPECT_EQ(UserDefaults::standard().integerForKey(Pref::ViewTypeLocal), 1);
    QScrollBar *gridBar = browser->collectionView()->verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return gridBar->value() == 700; })) << gridBar->value();
    // Once the queues drain and events run, the offset is checked again, so a late layout pass has
    // not moved it.
    platform::Dispatch::waitForGlobalQueues(5000);
    QApplication::processEvents();
    EXPECT_EQ(gridBar->value(), 700);

    gridBar->setValue(300);
    browser->listButton()->click();
    EXPECT_FALSE(browser->isGridShown());
    EXPECT_EQ(UserDefaults::standard().integerForKey(Pref::ViewTypeLocal), 0);
    EXPECT_TRUE(waitUntil([&] { return listBar->value() == 300; })) << listBar->value();
}

TEST_F(BrowserScreenTest, ChangesByOtherProgramsReachEveryBrowserOfTheFolder)
{
    makeFile("first.txt");
    BVLocalTableViewController *root = showBrowser(1);
    // A second browser of the same folder (as a search result opened in it).
    BVLocalTableViewController second;
    // This second browser is a local object outside the navigation stack and is filled by its own
    // reload.
    second.setPath(QUrl::fromLocalFile(documents()));
    second.view();
    second.reloadLocalFiles(false);
    ASSERT_TRUE(waitUntil([&] { return second.listing().count() == 1; }));

    // touch runs as a separate process, so the new file can reach both browsers only through
    // watching the folder.
    ASSERT_EQ(QProcess::execute("touch", {docPath("from outside.txt")}), 0);
    EXPECT_TRUE(waitUntil([&] { return names(root).contains("from outside.txt"); }));
    EXPECT_TRUE(waitUntil([&] { return names(&second).contains("from outside.txt"); }));
    EXPECT_TRUE(waitUntil([&] { return cellTitles(root->mainTableView()).contains("from outside.txt"); }));
    EXPECT_EQ(root->footerLabel()->text(), "2 Items");
    // Waits for the second browser's reading to end before that local is destroyed at the end of
    // the test.
    second.loader()->waitForReading();
}

TEST_F(BrowserScreenTest, InboxNeverShowsLinksListUnderTargetAndFoldersPush)
{
    makeFolder("INBOX");
    makeFile("real/target.txt", "t");
    makeFolder("real/Inbox");
    makeFile("real/inner.txt");
    ASSERT_TRUE(QFile::link(docPath("real/target.txt"), docPath("link.txt")));
    // showBrowser(2): the root holds INBOX, real and link.txt, and INBOX is left out of the
    // listing.
    BVLocalTableViewController *browser = showBrowser(2);
    EXPECT_FALSE(names(browser).contains("INBOX", Qt::CaseInsensitive));
    // The symlink's entry is found by its target's URL.
    const FileInfoPtr link = browser->infoOfEntryWithFileURL(QUrl::fromLocalFile(docPath("real/target.txt")));
    ASSERT_TRUE(link) << names(browser).join(", ").toStdString();

    // A tap on the folder pushes a browser of it, titled by its name; the
    // back button carries the name of the folder it came from.
    const int row = int(browser->indexOfEntryWithFileURL(QUrl::fromLocalFile(docPath("real"))));
    ASSERT_GE(row, 0);
    browser->mainTableView()->tapRow({0, row});
    ASSERT_EQ(m_nav->viewControllers().size(), 2);
    auto *pushed = qobject_cast<BVLocalTableViewController *>(m_nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->path().toLocalFile(), docPath("real"));
    EXPECT_EQ(pushed->title(), "real");
    EXPECT_EQ(browser->navigationItem()->backButtonTitle(), "Documents");
    // real/Inbox is missing from the pushed listing, so the Inbox folder is hidden below the root
    // too.
    EXPECT_TRUE(waitUntil([&] {
        return names(pushed) == QStringList{"inner.txt", "target.txt"};
    })) << names(pushed).join(", ").toStdString();

    // A file opens in its viewer (the opening tests go through every type),
    // over the browser and without pushing anything.
    EXPECT_TRUE(browser->editFile(QUrl::fromLocalFile(docPath("real/inner.txt")), -1, true));
    EXPECT_EQ(m_nav->viewControllers().size(), 2);
    // Dismisses whatever the viewer presented, so it does not stay open past the test.
    if (platform::ViewController *shown = m_nav->presentedViewController())
        shown->dismiss(false);
}

TEST_F(BrowserScreenTest, RtfdPackageOpensInTheTextEditorNotAsAFolder)
{
    // A folder ending in .rtfd lists as a single entry; tapping it opens the editor, not a folder
    // browser.
    makeFile("Note.rtfd/TXT.rtf", "{\\rtf1 packaged text}");
    makeFile("Note.rtfd/picture.png", "png");
    BVLocalTableViewController *browser = showBrowser(1);
    const int row = int(browser->indexOfEntryWithFileURL(QUrl::fromLocalFile(docPath("Note.rtfd"))));
    ASSERT_GE(row, 0);
    browser->mainTableView()->tapRow({0, row});
    EXPECT_EQ(m_nav->viewControllers().size(), 1); // no folder browser pushed
    // The text is read on a worker; the editor comes once it is in.
    ASSERT_TRUE(waitUntil([&] { return m_nav->presentedViewController() != nullptr; }));
    auto *shown = qobject_cast<platform::NavigationController *>(m_nav->presentedViewController());
    ASSERT_TRUE(shown);
    auto *editor = qobject_cast<TextDocumentViewController *>(shown->topViewController());
    ASSERT_TRUE(editor);
    // The editor shows the plain text inside the RTF, not the markup.
    EXPECT_EQ(editor->document()->toPlainText(), "packaged text");
    shown->dismiss(false);
}

TEST_F(BrowserScreenTest, TouchedPictureIsModifiedAndGetsANewThumbnailInItsCell)
{
    makePicture("picture.png", Qt::red);
    BVLocalTableViewController *browser = showBrowser(1);
    const FileInfoPtr entry = browser->getFileList().value(0);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(waitUntil([&] { return !entry->image.isNull(); }));
    EXPECT_EQ(dominantPrimary(centreColour(entry->image)), "red");
    EXPECT_EQ(dominantPrimary(centreColour(browser->mainTableView()->cellForRow({0, 0})->image().toImage())), "red");

    // The blue picture goes to the same path, and its time is set 120 s ahead so it surely differs
    // from the time recorded at the first read.
    makePicture("picture.png", Qt::blue);
    QFile file(docPath("picture.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(waitUntil([&] { return entry->modified; }));
    EXPECT_TRUE(waitUntil([&] {
        return !entry->image.isNull() && dominantPrimary(centreColour(entry->image)) == "blue";
    })) << entry->image.isNull()
        << " " << centreColour(entry->image).name().toStdString();
    // The same shared entry is updated in place, so the entry captured above is still the one
    // listed.
    EXPECT_EQ(browser->getFileList().value(0), entry) << "the entry is reused";
    EXPECT_TRUE(waitUntil([&] {
        platform::Cell *cell = browser->visibleCellForEntry(entry);
        return cell && dominantPrimary(centreColour(cell->image().toImage())) == "blue";
    }));
}

TEST_F(BrowserScreenTest, VideoThumbnailIsTheFrameAtElevenSeconds)
{
    QString log;
    // Red for 10.5 s, then blue for 1 s, so the frame at 11 s is blue while a first-frame
    // thumbnail would be red. The longer 20000 wait allows for video decoding.
    ASSERT_TRUE(makeColourVideo(docPath("clip.mp4"), {{"red", 10.5}, {"blue", 1.0}}, "64x48", {}, &log))
        << log.toStdString();
    BVLocalTableViewController *browser = showBrowser(1);
    const FileInfoPtr entry = browser->getFileList().value(0);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(waitUntil([&] { return !entry->image.isNull(); }, 20000));
    EXPECT_EQ(dominantPrimary(centreColour(entry->image)), "blue");
}

TEST_F(BrowserScreenTest, OwnBatchActionEndReloadsClearsTheFlagAndHidesTheOverlay)
{
    makeFile("one.txt");
    BVLocalTableViewController *browser = showBrowser(1);
    BVDelegate *coordinator = BVDelegate::sharedBrevane();
    // Sets the batch flag and shows the HUD, as the app does during a copy.
    coordinator->setBatchActionActive(true);
    coordinator->showHUD(nullptr, "Copying", QString(), false, 0);
    makeFile("two.txt");
    // Posting the end of a batch for this browser's object clears the flag during the post itself,
    // which is why the next check does not wait. The reload that shows two.txt and the HUD hiding
    // may land later.
    BatchActionFinished::post(browser->notificationObject(), BatchAction::Created);
    EXPECT_FALSE(coordinator->batchActionActive());
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"one.txt", "two.txt"}; }));
    EXPECT_TRUE(waitUntil([&] { return !coordinator->hudShown(); }));
}

TEST_F(BrowserScreenTest, DeletingAsksThenRemovesTheFile)
{
    makeFile("keep.txt");
    makeFile("gone.txt");
    // Permanent deletion skips the Trash, so the file should be gone from disk once confirmed.
    UserDefaults::standard().setBool(Pref::DeletePermanently, true); // the Trash has its own tests
    BVLocalTableViewController *browser = showBrowser(2);
    browser->deleteDocuments({QUrl::fromLocalFile(docPath("gone.txt"))});
    // The question comes first: nothing is removed until Delete is pressed.
    auto *alert = qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->alertTitle().contains("gone.txt"));
    ASSERT_TRUE(alert->pressAction("Delete"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(docPath("gone.txt")); }));
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"keep.txt"}; }));
}

// Closing the window while several files are being deleted: the files still
// go and the batch still ends, so the other browsers' updates are not held
// back for good.
TEST_F(BrowserScreenTest, ADeletionWhoseBrowserClosesStillEndsItsBatch)
{
    // Enough files that their removal outlasts the few steps below.
    QList<QUrl> urls;
    // 200 files keep the removal running past the steps that close the browser.
    for (int i = 0; i < 200; ++i)
        urls << QUrl::fromLocalFile(makeFile(QStringLiteral("gone%1.txt").arg(i)));
    UserDefaults::standard().setBool(Pref::DeletePermanently, true);
    BVLocalTableViewController *browser = showBrowser(200);
    browser->deleteDocuments(urls);
    auto *alert = qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
    ASSERT_TRUE(alert);
    QList<QVariant> ended;
    // Records the object of each BatchActionFinished posted from here on.
    platform::NotificationCenter::defaultCenter().addObserver(this, Notify::BatchActionFinished, QVariant(),
                                                              [&](const platform::Notification &n) { ended << n.object; });
    ASSERT_TRUE(alert->pressAction("Delete"));
    // Only the answer runs (it starts the removals); then the window closes.
    for (int i = 0; i < 100 && !BVCoordinator::shared()->batchActionActive(); ++i)
        QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(BVCoordinator::shared()->batchActionActive());
    closeBrowser();
    EXPECT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 5000));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(ended.size(), 1);
    // Exactly one end is posted, and it carries no object because the browser that began the
    // deletion has closed.
    EXPECT_EQ(ended.first().value<QObject *>(), nullptr) << "ended by the closed browser's run";
    EXPECT_FALSE(BVCoordinator::shared()->batchActionActive());
    // The first and last files are checked as a sample of all 200.
    EXPECT_FALSE(QFile::exists(urls.first().toLocalFile()));
    EXPECT_FALSE(QFile::exists(urls.last().toLocalFile()));
}

TEST_F(BrowserScreenTest, CellsShowEntryTextsAndForegroundRereadsExtensions)
{
    UserDefaults::standard().setBool(Pref::ShowFileExtensions, true);
    makeFile("Folder/a.txt");
    makeFile("Folder/b.txt");
    // 2048 bytes shows as "2.00 KB", so the size unit here is 1024 bytes.
    makeFile("Report.final.pdf", QByteArray(2048, 'x'));
    BVLocalTableViewController *browser = showBrowser(2);
    platform::Cell *folder = browser->mainTableView()->cellForRow({0, 0});
    EXPECT_EQ(folder->title(), "Folder");
    EXPECT_TRUE(folder->detail().startsWith("2 Items, updated ")) << folder->detail().toStdString();
    EXPECT_EQ(folder->accessory(), platform::Cell::Accessory::DisclosureIndicator);
    platform::Cell *pdf = browser->mainTableView()->cellForRow({0, 1});
    EXPECT_EQ(pdf->title(), "Report.final.pdf");
    EXPECT_TRUE(pdf->detail().startsWith("2.00 KB, updated ")) << pdf->detail().toStdString();

    // With extensions hidden, only the last suffix goes: "Report.final.pdf" shows as
    // "Report.final". The setting is read when the app returns to the foreground, not when it is
    // stored.
    UserDefaults::standard().setBool(Pref::ShowFileExtensions, false);
    browser->applicationWillEnterForeground();
    EXPECT_EQ(browser->mainTableView()->cellForRow({0, 1})->title(), "Report.final");

    browser->collectionButton()->click();
    platform::Cell *tile = browser->collectionView()->cellForRow({0, 1});
    EXPECT_EQ(tile->title(), "Report.final");
    // The grid tile's first detail label holds the size alone, without the "updated" part the list
    // shows.
    EXPECT_EQ(qobject_cast<QLabel *>(tile->viewWithTag(BVCollectionViewCell::FirstDetailTag))->text(), "2.00 KB");
    EXPECT_EQ(qobject_cast<QLabel *>(
                  browser->collectionView()->cellForRow({0, 0})->viewWithTag(BVCollectionViewCell::FirstDetailTag))
                  ->text(),
              "2 Items");
    EXPECT_EQ(browser->collectionView()->itemSize(), QSize(112, 148));
}

TEST_F(BrowserScreenTest, ScrollToFileNotificationIsRecordedAndSelectsTheFile)
{
    makeFile("a.txt");
    makeFile("b.txt");
    BVLocalTableViewController *browser = showBrowser(2);
    // Posting records the path on the browser. doScrollTableToFile then selects row 1 (b.txt),
    // clears the recorded path and later drops the selection again.
    NotificationCenter::defaultCenter().post(Notify::ScrollTableToFile, docPath("b.txt"));
    EXPECT_EQ(browser->scrollToFile(), docPath("b.txt"));
    browser->doScrollTableToFile(false);
    EXPECT_TRUE(waitUntil([&] {
        return browser->mainTableView()->selectedIndexPaths() == QList<platform::IndexPath>{{0, 1}};
    }));
    EXPECT_TRUE(browser->scrollToFile().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return browser->mainTableView()->selectedIndexPaths().isEmpty(); }));
}

TEST_F(BrowserScreenTest, ScrollToFileCentresARowOutOfSightOrFromASearch)
{
    // 120 rows give a scroll range over 2000, so both an offset of 2000 and row 100 exist.
    for (int i = 0; i < 120; ++i)
        makeFile(QStringLiteral("file %1.txt").arg(i, 3, 10, QLatin1Char('0')));
    BVLocalTableViewController *browser = showBrowser(120);
    platform::ListView *list = browser->mainTableView();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 2000; }));
    // Half the viewport height is the centre the scrolled row should land on.
    const int half = list->viewport()->height() / 2;
    const auto visibleRows = [&] {
        QList<int> rows;
        for (const platform::IndexPath &p : list->indexPathsForVisibleRows())
            rows << p.row;
        return rows;
    };
    enum Row {
        Below,
        Above,
        LastInSight,
        LowerHalfInSight
    };
    struct Case {
        const char *name;
        int offset;
        Row row;
        bool searchResult;
        bool centred; // else the offset stays
    };
    const Case cases[] = {
        {"out of sight below", 0, Below, false, true},
        {"out of sight above", 2000, Above, false, true},
        {"in sight at the bottom edge", 0, LastInSight, false, false},
        {"in sight, from a search", 0, LowerHalfInSight, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(c.offset);
        QApplication::processEvents();
        const QList<int> inSight = visibleRows();
        ASSERT_FALSE(inSight.isEmpty());
        int row = 0;
        // Row 100 is out of sight at offset 0, and row 20 is out of sight at offset 2000.
        // LowerHalfInSight takes the last visible row whose centre lies below three quarters of
        // the viewport height: with a 600-pixel viewport, half is 300 and the line is 450.
        switch (c.row) {
        case Below: row = 100; break;
        case Above: row = 20; break;
        case LastInSight: row = inSight.last(); break;
        case LowerHalfInSight:
            for (int r : inSight)
                if (list->rectForRow({0, r}).center().y() - c.offset > half * 3 / 2)
                    row = r;
            break;
        }
        // Row 0 would mean no row met the test; file 000 is never the chosen row.
        ASSERT_GT(row, 0);
        const int before = bar->value();
        browser->setScrollTableToFile(docPath(QStringLiteral("file %1.txt").arg(row, 3, 10, QLatin1Char('0'))));
        browser->setSearchResult(c.searchResult);
        browser->doScrollTableToFile(false);
        ASSERT_TRUE(waitUntil([&] { return list->selectedIndexPaths() == QList<platform::IndexPath>{{0, row}}; }));
        const QRect rect = list->rectForRow({0, row});
        if (c.centred) {
            // Centred means the row's centre lies within half a row height of the viewport's
            // middle.
            EXPECT_NEAR(rect.center().y() - bar->value(), half, rect.height() / 2) << "row " << row;
        } else {
            // A row already in sight, not from a search, leaves the offset where it was.
            EXPECT_EQ(bar->value(), before);
        }
        // Waits for the selection to clear so the next case starts with none.
        ASSERT_TRUE(waitUntil([&] { return list->selectedIndexPaths().isEmpty(); }));
    }
}

TEST_F(BrowserScreenTest, FolderCountsFollowChangesMadeInsideFromOutside)
{
    makeFolder("Sub");
    BVLocalTableViewController *browser = showBrowser(1);
    const auto detail = [&] {
        platform::Cell *cell = browser->mainTableView()->cellForRow({0, 0});
        return cell ? cell->detail() : QString();
    };
    ASSERT_TRUE(detail().startsWith("0 Items")) << detail().toStdString();
    // Another program (a shell, the WebDAV server) changes what is inside.
    struct Step {
        const char *name;
        QString command;
        const char *count;
    };
    // Each command runs through sh in the documents folder. The counts are what Sub holds
    // afterwards: one.txt; then Two as well; then three.txt, made in Two and moved up; then
    // one.txt removed.
    const Step steps[] = {
        {"a file written", "touch Sub/one.txt", "1 Items"},
        {"a folder made", "mkdir Sub/Two", "2 Items"},
        {"a file renamed in from deeper down", "touch Sub/Two/deep.txt && mv Sub/Two/deep.txt Sub/three.txt",
         "3 Items"},
        {"a file removed", "rm Sub/one.txt", "2 Items"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QProcess shell;
        shell.setWorkingDirectory(documents());
        shell.start("sh", {"-c", step.command});
        ASSERT_TRUE(shell.waitForFinished(10000));
        ASSERT_EQ(shell.exitCode(), 0);
        EXPECT_TRUE(waitUntil([&] { return detail().startsWith(step.count); })) << detail().toStdString();
    }
    // The changes stay inside Sub, so the root still lists only Sub.
    EXPECT_EQ(names(browser), QStringList{"Sub"});
}

TEST_F(BrowserScreenTest, RemovedFolderReturnsToTheNearestFolderThatExists)
{
    struct Case {
        const char *name;
        const char *removed;
        int depthAfter;
    };
    // Removing the shown folder A/B returns to A (stack of 2). Removing A returns to the root
    // (stack of 1).
    const Case cases[] = {
        {"the shown folder", "A/B", 2},
        {"a folder above it", "A", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closeBrowser();
        // Clears what the previous case left, so both cases start from the same A/B tree.
        QDir(docPath("A")).removeRecursively();
        makeFile("A/B/inside.txt");
        BVLocalTableViewController *root = showBrowser(1);
        root->mainTableView()->tapRow({0, 0});
        ASSERT_EQ(m_nav->viewControllers().size(), 2);
        auto *a = qobject_cast<BVLocalTableViewController *>(m_nav->topViewController());
        ASSERT_TRUE(a);
        ASSERT_TRUE(waitUntil([&] { return a->listing().count() == 1; }));
        a->mainTableView()->tapRow({0, 0});
        ASSERT_EQ(m_nav->viewControllers().size(), 3);
        auto *b = qobject_cast<BVLocalTableViewController *>(m_nav->topViewController());
        ASSERT_TRUE(waitUntil([&] { return names(b) == QStringList{"inside.txt"}; }));

        ASSERT_EQ(QProcess::execute("rm", {"-rf", docPath(c.removed)}), 0);
        EXPECT_TRUE(waitUntil([&] { return m_nav->viewControllers().size() == c.depthAfter; }))
            << m_nav->viewControllers().size();
        auto *shown = qobject_cast<BVLocalTableViewController *>(m_nav->topViewController());
        ASSERT_TRUE(shown);
        // The folder returned to no longer holds the removed one, so it lists nothing.
        EXPECT_TRUE(waitUntil([&] { return shown->listing().count() == 0; }));

        // Made again from outside: the folder shown lists it.
        ASSERT_EQ(QProcess::execute("mkdir", {"-p", docPath("A/B")}), 0);
        // mkdir -p rebuilds A/B, so either shown folder lists one entry again: B in A, or A at the
        // root.
        EXPECT_TRUE(waitUntil([&] { return shown->listing().count() == 1; }));
    }
}

TEST_F(BrowserScreenTest, ThumbnailsAreMadeOnlyForCellsInSight)
{
    for (int i = 0; i < 150; ++i)
        makePicture(QStringLiteral("picture %1.png").arg(i, 3, 10, QLatin1Char('0')), Qt::red);
    BVLocalTableViewController *browser = showBrowser(150);
    const QList<FileInfoPtr> files = browser->getFileList();
    ASSERT_TRUE(waitUntil([&] { return !files.first()->image.isNull(); }));
    // Drains the queues so that every fetch started by the first screen is counted.
    platform::Dispatch::waitForGlobalQueues(5000);
    QApplication::processEvents();
    // Counts entries that have a thumbnail or a fetch in progress.
    const auto fetched = [&] {
        return std::count_if(files.begin(), files.end(),
                             [](const FileInfoPtr &e) { return !e->image.isNull() || e->imageDownloading; });
    };
    EXPECT_LE(fetched(), 20) << "a 640-point window shows about a dozen rows";
    EXPECT_TRUE(files.last()->image.isNull());
    EXPECT_TRUE(files.last()->tempImage.isNull()) << "a row out of sight has no cell to fill";
    EXPECT_FALSE(browser->visibleCellForEntry(files.last()));

    QScrollBar *bar = browser->mainTableView()->verticalScrollBar();
    // Scrolling to the end brings the last row into sight, so its thumbnail is made and drawn in
    // its cell.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(waitUntil([&] { return !files.last()->image.isNull(); }));
    EXPECT_TRUE(waitUntil([&] {
        platform::Cell *cell = browser->visibleCellForEntry(files.last());
        return cell && dominantPrimary(centreColour(cell->image().toImage())) == "red";
    }));
}

TEST_F(BrowserScreenTest, AFolderOf2000FilesListsScrollsAndClosesWithoutStallingTheWindow)
{
    // Four-digit names keep the 2000 files in numeric order under the name sort.
    for (int i = 0; i < 2000; ++i)
        makeFile(QStringLiteral("file %1.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
    MainLoopWatchdog watchdog;
    // Each phase names the stage the watchdog checks: listing, scrolling or closing.
    watchdog.setPhase(QStringLiteral("listing"));
    BVLocalTableViewController *browser = showBrowser(2000);
    ASSERT_EQ(browser->listing().count(), 2000);

    watchdog.setPhase(QStringLiteral("scrolling"));
    QScrollBar *bar = browser->mainTableView()->verticalScrollBar();
    // Jumps to the middle, the end, the top and a quarter down, pumping events after each jump.
    for (const int to : {bar->maximum() / 2, bar->maximum(), 0, bar->maximum() / 4}) {
        bar->setValue(to);
        pumpEvents(30);
    }
    watchdog.setPhase(QStringLiteral("closing"));
    closeBrowser();
    pumpEvents(100);
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);
}

TEST_F(BrowserScreenTest, RefreshKeyReadsTheFolderAgain)
{
    makeFile("one.txt");
    BVLocalTableViewController *browser = showBrowser(1);
    // During a batch action the watcher stays silent; a refresh reads anyway.
    BVDelegate::sharedBrevane()->setBatchActionActive(true);
    makeFile("two.txt");
    QAction *refresh = nullptr;
    // The refresh is found by its F5 shortcut among the view's actions; a later match overrides an
    // earlier one.
    for (QAction *action : browser->view()->actions())
        if (action->shortcut() == QKeySequence(Qt::Key_F5))
            refresh = action;
    ASSERT_TRUE(refresh);
    refresh->trigger();
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"one.txt", "two.txt"}; }));
    // Clears the flag so later tests see the watcher's updates.
    BVDelegate::sharedBrevane()->setBatchActionActive(false);
}

TEST_F(BrowserScreenTest, TabScreenShowsTheLocalBrowserFirst)
{
    BVTabViewController tabs;
    tabs.view();
    EXPECT_TRUE(qobject_cast<BVLocalTableViewController *>(tabs.getViewControllerAtIndex(0)));
}

TEST_F(BrowserScreenTest, TappingTheSelectedTabAgainReturnsToItsRootFolder)
{
    makeFile("Folder/inner.txt");
    auto tabs = std::make_unique<BVTabViewController>();
    platform::Window window;
    // 420x640 is the window size the tab screen is laid out in.
    window.resize(420, 640);
    window.setRootViewController(tabs.get());
    window.makeKeyAndVisible();
    const QList<QAbstractButton *> items = tabs->tabBar()->buttons();
    ASSERT_EQ(items.size(), 2);
    items[0]->click();
    ASSERT_EQ(tabs->selectedIndex(), 0);
    auto *nav = qobject_cast<platform::NavigationController *>(tabs->viewControllers().value(0));
    ASSERT_TRUE(nav);
    auto *root = qobject_cast<BVLocalTableViewController *>(nav->topViewController());
    ASSERT_TRUE(root);
    const auto openFolder = [&] {
        ASSERT_TRUE(waitUntil([&] { return root->listing().count() == 1; }));
        root->mainTableView()->tapRow({0, 0});
        ASSERT_EQ(nav->viewControllers().size(), 2);
    };

    openFolder();
    // Switching to another tab and back keeps the pushed folder.
    items[1]->click(); // another tab and back: the stack stays
    items[0]->click();
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(nav->viewControllers().size(), 2);
    items[0]->click(); // the selected tab again: back to its root
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(nav->topViewController(), root);
    items[0]->click(); // at the root already: nothing changes
    EXPECT_EQ(nav->viewControllers().size(), 1);
    // Clears the window's root before the locals are destroyed: window first, then tabs.
    window.setRootViewController(nullptr);
}
