// Acting on entries of the local browser: editing mode and selection, the
// long press, deletion with its questions and failures, and dragging in the grid.
#include "BrowserReadings.h"
#include "SharingSpy.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/LocalFolderLoader.h"

#include "app/BVDelegate.h"
#include "vocabulary/Notifications.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

#include "support/PermissionsBind.h"
#include "LocalBrowserHome.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <memory>

using platform::NotificationCenter;
using platform::UserDefaults;

// Local-browser fixture for the selection and deletion tests. It collects every
// BatchActionFinished notification into finished and routes sharing through a SharingSpy.
class SelectionScreenTest : public LocalBrowserHome {
protected:
    void SetUp() override
    {
        LocalBrowserHome::SetUp();
        // After a fatal failure in the base setup, the spy, the preference and the observer are
        // not set up.
        if (HasFatalFailure())
            return;
        spy = std::make_unique<SharingSpy>();
        // These cases are about deleting for good; the Trash has its own.
        UserDefaults::standard().setBool(Pref::DeletePermanently, true);
        // Registered with this fixture as the observer, so TearDown can remove exactly this
        // handler before anything else is torn down.
        NotificationCenter::defaultCenter().addObserver(this, Notify::BatchActionFinished, QVariant(),
                                                        [this](const platform::Notification &n) {
                                                            // Only notifications that BatchActionFinished::read
                                                            // can turn into a record are appended; any other
                                                            // payload is ignored.
                                                            if (auto f = BatchActionFinished::read(n))
                                                                finished << *f;
                                                        });
    }
    void TearDown() override
    {
        // The observer goes first, so closing the browser and draining the queues can no longer
        // add to finished.
        NotificationCenter::defaultCenter().removeObserver(this);
        closeBrowser();
        platform::Dispatch::waitForGlobalQueues(10000);
        QApplication::processEvents();
        // The spy is dropped only after queued work and pending events have run.
        spy.reset();
        LocalBrowserHome::TearDown();
    }

    static QStringList names(BVTableViewController *browser) { return BrowserReadings::names(browser); }
    static platform::AlertController *alert()
    {
        // Whatever controller is on top, cast to an alert. It is null when the top controller is
        // not an alert, which the tests use to check that an alert has gone.
        return qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
    }
    static QAction *keyAction(BVTableViewController *browser, const QKeySequence &key)
    {
        // Finds the browser's action by one of its shortcuts, so a test can trigger Delete or
        // Select All as the key would; returns nullptr when no action carries the key.
        for (QAction *action : browser->view()->actions())
            if (action->shortcuts().contains(key))
                return action;
        return nullptr;
    }
    static int row(BVTableViewController *browser, const QString &name)
    {
        // Builds the file URL from the browser's current folder and the name, then looks up its
        // index, which the tests use as the row in section 0.
        return int(browser->indexOfEntryWithFileURL(QUrl::fromLocalFile(browser->path().toLocalFile() + '/' + name)));
    }

    std::unique_ptr<SharingSpy> spy;
    QList<BatchActionFinished> finished;
};

// Calls the static deletionQuestion on bare entries, so no file has to exist. One entry gives its
// name plus a newline, with the external-link sentence added when external is set. Three entries
// give only the count, whatever their external flags are.
TEST_F(SelectionScreenTest, DeletionQuestionNamesTheItemTheLinkOrTheCount)
{
    const auto entry = [](const QString &name, bool external) {
        FileInfoPtr e = FileInfo::create();
        e->URL = QUrl::fromLocalFile("/docs/" + name);
        e->external = external;
        return e;
    };
    struct Case {
        QList<FileInfoPtr> entries;
        QString question;
    };
    const Case cases[] = {
        {{entry("Report.pdf", false)}, "Are you sure you want to delete Report.pdf?\n"},
        {{entry("Elsewhere.txt", true)}, "Are you sure you want to delete Elsewhere.txt?\nThis is a link to an external file."},
        {{entry("a", false), entry("b", true), entry("c", false)}, "Are you sure you want to delete 3 items?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BVTableViewController::deletionQuestion(c.entries), c.question);
}

// A single deletion by URL is confirmed through the alert, removes the file and the row, and posts
// no BatchActionFinished.
TEST_F(SelectionScreenTest, DeletingOneFileAsksWithItsNameRemovesItsRowAndPostsNothing)
{
    makeFile("Report.pdf", "%PDF");
    makeFile("keep.txt");
    BVLocalTableViewController *browser = showBrowser(2);
    // Drops anything collected while the browser was being shown, so only records from the
    // deletion count.
    finished.clear();
    browser->deleteDocumentWithUrl(QUrl::fromLocalFile(docPath("Report.pdf")));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Are you sure you want to delete Report.pdf?\n");
    EXPECT_EQ(alert()->message(), "You cannot undo this action.");
    // pressAction returns false when no button has that title, which ends the test here.
    ASSERT_TRUE(alert()->pressAction("Delete"));
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"keep.txt"}; }));
    EXPECT_FALSE(QFile::exists(docPath("Report.pdf")));
    // The overlay shown during the deletion must go away once it finishes.
    EXPECT_TRUE(waitUntil([] { return !BVDelegate::sharedBrevane()->hudShown(); }));
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(SelectionScreenTest, DeletingThreeSelectedFilesWithTheDeleteKeyAsksOnceAndPostsTheThreeRecords)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt", "keep.txt"})
        makeFile(name);
    BVLocalTableViewController *browser = showBrowser(4);
    // pushedNewBtn enters editing mode, where a tap selects a row instead of opening it.
    browser->pushedNewBtn();
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        browser->mainTableView()->tapRow({0, row(browser, name)});
    // Captured before deleting, so the posted record can be compared with these same entry
    // objects.
    const QList<FileInfoPtr> chosen = browser->selectedEntries();
    ASSERT_EQ(chosen.size(), 3);
    finished.clear();
    QAction *remove = keyAction(browser, QKeySequence(QKeySequence::Delete));
    ASSERT_TRUE(remove);
    remove->trigger();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Are you sure you want to delete 3 items?");
    EXPECT_EQ(alert()->message(), "You cannot undo this action.");
    ASSERT_TRUE(alert()->pressAction("Delete"));
    // All three files arrive in one record with the Deleted action, not in one record per file.
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().action, BatchAction::Deleted);
    EXPECT_EQ(finished.first().files, chosen);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_FALSE(QFile::exists(docPath(name))) << name;
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"keep.txt"}; }));
    // After finishing, no batch action remains active.
    EXPECT_FALSE(BVDelegate::sharedBrevane()->batchActionActive());
}

TEST_F(SelectionScreenTest, AFailedDeletionSaysOnceWhatAndWhyAndTheEntryComesBack)
{
    makeFile("Locked/inner.txt", "x");
    makeFile("other.txt");
    BVLocalTableViewController *browser = showBrowser(2);
    // With only read and execute on Locked, its inner.txt cannot be removed, so deleting Locked
    // fails.
    QFile::setPermissions(docPath("Locked"), QFile::ReadOwner | QFile::ExeOwner);
    {
        // The delete request, the confirmation and the wait for the failure alert all happen
        // inside the bind's scope.
        PermissionsBind bind; // the single removal runs on this thread
        browser->deleteDocumentWithUrl(QUrl::fromLocalFile(docPath("Locked")));
        ASSERT_TRUE(alert());
        ASSERT_TRUE(alert()->pressAction("Delete"));
        ASSERT_TRUE(waitUntil([&] { return alert() && alert()->alertTitle() == "This item could not be deleted"; }));
    }
    // Write permission returns right after the failure, so nothing after this line depends on the
    // lock.
    QFile::setPermissions(docPath("Locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The message begins with the item's name and a colon; the reason follows.
    EXPECT_TRUE(alert()->message().startsWith("Locked: ")) << alert()->message().toStdString();
    EXPECT_TRUE(QFile::exists(docPath("Locked/inner.txt")));
    const FileInfoPtr entry = browser->infoOfEntryWithFileURL(QUrl::fromLocalFile(docPath("Locked")));
    ASSERT_TRUE(entry);
    // The entry is still listed, and the failure reset its deleted flag.
    EXPECT_FALSE(entry->deleted); // the cell is no longer grey
    // Button 0 closes the failure alert. No second alert follows, and the overlay is already gone.
    ASSERT_TRUE(alert()->pressAction(0));
    EXPECT_FALSE(alert());
    EXPECT_FALSE(BVDelegate::sharedBrevane()->hudShown());
}

// In editing mode the action button sits on the left and a cancel button titled Done on the right.
// Leaving editing mode restores the menu and edit buttons and clears both the entry selection and
// the list's index paths.
TEST_F(SelectionScreenTest, EditingModeSwapsTheBarButtonsAndTheActionButtonFollowsTheSelection)
{
    makeFile("one.txt");
    makeFile("two.txt");
    BVLocalTableViewController *browser = showBrowser(2);
    platform::NavigationItem *item = browser->navigationItem();
    browser->pushedNewBtn();
    ASSERT_TRUE(browser->isEditingMode());
    EXPECT_EQ(item->leftBarButtonItems(), QList<platform::BarButtonItem *>{browser->actionButton()});
    EXPECT_EQ(item->rightBarButtonItems(), QList<platform::BarButtonItem *>{browser->cancelButton()});
    EXPECT_EQ(browser->cancelButton()->title(), "Done");
    EXPECT_FALSE(browser->actionButton()->isEnabled());

    // With nothing selected, doneButtonAction must not reach the sharing spy.
    browser->doneButtonAction(); // nothing selected: nothing shared
    EXPECT_TRUE(spy->shared.isEmpty());
    browser->mainTableView()->tapRow({0, 0});
    EXPECT_TRUE(browser->actionButton()->isEnabled());
    // The action button is enabled only while at least one row is selected.
    browser->mainTableView()->tapRow({0, 0}); // again: deselected
    EXPECT_FALSE(browser->actionButton()->isEnabled());
    EXPECT_TRUE(browser->selectedEntries().isEmpty());

    browser->mainTableView()->tapRow({0, 1});
    // trigger returns false if the button does not fire. The spy receives the selected entries as
    // one list, here holding only two.txt.
    ASSERT_TRUE(browser->actionButton()->trigger());
    ASSERT_EQ(spy->shared.size(), 1);
    const auto handed = spy->shared.first().value<QList<FileInfoPtr>>();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first()->title(), "two.txt");

    ASSERT_TRUE(browser->cancelButton()->trigger());
    EXPECT_FALSE(browser->isEditingMode());
    EXPECT_EQ(item->leftBarButtonItems(), QList<platform::BarButtonItem *>{browser->menuButton()});
    EXPECT_EQ(item->rightBarButtonItems().value(0), browser->editButton());
    EXPECT_TRUE(browser->selectedEntries().isEmpty());
    EXPECT_TRUE(browser->mainTableView()->selectedIndexPaths().isEmpty());
}

// Ctrl+A, right clicks on the navigation bar and the switch to the grid all act on one shared
// selection.
TEST_F(SelectionScreenTest, SelectAllTogglesFromTheBarLongPressAndCtrlAInBothViews)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        makeFile(name);
    BVLocalTableViewController *browser = showBrowser(3);
    // Ctrl+A outside editing mode enters it and selects everything.
    QAction *selectAll = keyAction(browser, QKeySequence(QKeySequence::SelectAll));
    ASSERT_TRUE(selectAll);
    selectAll->trigger();
    ASSERT_TRUE(browser->isEditingMode());
    EXPECT_EQ(browser->selectedEntries().size(), 3);
    EXPECT_EQ(browser->mainTableView()->selectedIndexPaths().size(), 3);
    EXPECT_TRUE(browser->actionButton()->isEnabled());

    // A long press on the navigation bar (a right click) toggles: all off...
    platform::NavigationBar *bar = m_nav->navigationBar();
    // Clicks far apart, so that no two make a double click.
    int x = bar->titleGeometry().left();
    // x starts at the title's left edge and is captured by reference, so each call clicks 30 px
    // further right, at half the bar's height.
    const auto pressBar = [&] {
        x += 30;
        QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(x, bar->height() / 2));
    };
    pressBar();
    EXPECT_TRUE(browser->selectedEntries().isEmpty());
    EXPECT_TRUE(browser->collectionView()->selectedIndexPaths().isEmpty());
    EXPECT_FALSE(browser->actionButton()->isEnabled());
    // ... with one selected, still all off; then all on.
    browser->mainTableView()->tapRow({0, 1});
    // The toggle rule: a press selects everything only when nothing is selected; any partial or
    // full selection is cleared instead.
    pressBar();
    EXPECT_TRUE(browser->selectedEntries().isEmpty());
    pressBar();
    EXPECT_EQ(browser->selectedEntries().size(), 3);
    // The grid shows the same selection.
    browser->changeViewType();
    // After changeViewType the grid reports the same three selected index paths as the list had.
    EXPECT_EQ(browser->collectionView()->selectedIndexPaths().size(), 3);
}

TEST_F(SelectionScreenTest, LongPressShowsTheActionSheetNotInEditingModeAndSwapsWithTheTap)
{
    makeFile("doc.txt", "text");
    makeFolder("Folder");
    BVLocalTableViewController *browser = showBrowser(2);
    QStringList opened;
    // A class-wide hook that receives each entry recorded as opened. It is reset to empty at the
    // end because it outlives this browser.
    BVTableViewController::setOpenedFileAction([&](const FileInfo &e) { opened << e.title(); });
    const int file = row(browser, "doc.txt");
    const int folder = row(browser, "Folder");

    // Outside editing mode, a long press on a file hands that single entry (not a list) to the spy
    // and records it as opened.
    browser->mainTableView()->longPressRow({0, file});
    ASSERT_EQ(spy->shared.size(), 1);
    EXPECT_EQ(spy->shared.first().value<FileInfoPtr>()->title(), "doc.txt");
    EXPECT_EQ(opened, QStringList{"doc.txt"}); // recorded among the recent files

    browser->pushedNewBtn();
    // In editing mode a long press does nothing, on a file or on a folder, so the spy count stays
    // at 1.
    browser->mainTableView()->longPressRow({0, file});
    browser->mainTableView()->longPressRow({0, folder});
    EXPECT_EQ(spy->shared.size(), 1); // nothing in editing mode
    browser->cancelButtonAction();

    // Swapped: a tap on a file shows the sheet; a long press on a folder
    // still does.
    UserDefaults::standard().setBool(Pref::SwapLongpress, true);
    // With SwapLongpress on, a plain tap on a file shares it instead of opening it. A long press
    // on a folder still shares the folder.
    browser->mainTableView()->tapRow({0, file});
    ASSERT_EQ(spy->shared.size(), 2);
    EXPECT_EQ(spy->shared.last().value<FileInfoPtr>()->title(), "doc.txt");
    browser->mainTableView()->longPressRow({0, folder});
    ASSERT_EQ(spy->shared.size(), 3);
    EXPECT_EQ(spy->shared.last().value<FileInfoPtr>()->title(), "Folder");
    // The preference and the hook are global, so both are put back for the tests that follow.
    UserDefaults::standard().setBool(Pref::SwapLongpress, false);
    BVTableViewController::setOpenedFileAction({});
}

TEST_F(SelectionScreenTest, SwipingARowToTheLeftAsksToDeleteIt)
{
    makeFile("one.txt");
    makeFile("two.txt");
    BVLocalTableViewController *browser = showBrowser(2);
    platform::ListView *list = browser->mainTableView();
    list->layoutIfNeeded();
    const QRect rect = list->rectForRow({0, row(browser, "two.txt")});
    QWidget *viewport = list->viewport();
    // The press starts a quarter of the row width right of its centre. Ten moves of 12 px then
    // carry the pointer 120 px left, where the button is released.
    const QPoint start = list->widget()->mapTo(viewport, rect.center() + QPoint(rect.width() / 4, 0));
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(viewport, start - QPoint(12 * step, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start - QPoint(120, 0));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Are you sure you want to delete two.txt?\n");
    // Cancel leaves the file in place.
    ASSERT_TRUE(alert()->pressAction("Cancel"));
    EXPECT_TRUE(QFile::exists(docPath("two.txt")));
}

TEST_F(SelectionScreenTest, MenuAndShiftF10ShareTheKeyboardsEntryOrTheSelection)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        makeFile(name);
    BVLocalTableViewController *browser = showBrowser(3);
    // Key clicks only reach the list once the window is active and the list has focus.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    platform::ListView *list = browser->mainTableView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down); // from a.txt to b.txt
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    // Menu and Shift+F10 are each tried, and each must share the keyboard's current entry, b.txt,
    // as a single entry.
    for (const Case &c : {Case{Qt::Key_Menu, {}}, Case{Qt::Key_F10, Qt::ShiftModifier}}) {
        spy->shared.clear();
        QTest::keyClick(list, c.key, c.mods);
        // On failure the message names the key combination being tried.
        ASSERT_EQ(spy->shared.size(), 1) << QKeySequence(c.key | c.mods).toString().toStdString();
        EXPECT_EQ(spy->shared.first().value<FileInfoPtr>()->title(), "b.txt");
    }
    // In editing mode: the selection.
    browser->pushedNewBtn();
    list->tapRow({0, row(browser, "a.txt")});
    list->tapRow({0, row(browser, "c.txt")});
    list->setFocus();
    spy->shared.clear();
    // In editing mode the same key shares the selection as a list: a.txt, then c.txt.
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_EQ(spy->shared.size(), 1);
    const auto selection = spy->shared.first().value<QList<FileInfoPtr>>();
    ASSERT_EQ(selection.size(), 2);
    EXPECT_EQ(selection.at(0)->title(), "a.txt");
    EXPECT_EQ(selection.at(1)->title(), "c.txt");
}

// ---- dragging in the grid -----------------------------------------------------------

class GridDragTest : public SelectionScreenTest {
protected:
    // The grid's viewport point at the middle of an entry's item.
    static QPoint itemCentre(BVTableViewController *browser, const QString &name)
    {
        // Layout is brought up to date first so that rectForRow is current. The row's centre is
        // then mapped from the grid widget to the viewport, which is where the mouse events are
        // sent.
        platform::GridView *grid = browser->collectionView();
        grid->layoutIfNeeded();
        return grid->widget()->mapTo(grid->viewport(), grid->rectForRow({0, row(browser, name)}).center());
    }
    // Presses at `from` (grid viewport) and moves in steps by `by`; the
    // finger stays down.
    static void pressAndMove(BVTableViewController *browser, QPoint from, QPoint by, int steps = 5)
    {
        // Each move goes a fraction of by along the way: with by = (25, 0) and 5 steps, the
        // pointer reaches from + 5, 10, 15, 20 and 25 px.
        QWidget *viewport = browser->collectionView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int step = 1; step <= steps; ++step)
            QTest::mouseMove(viewport, from + by * step / steps);
    }
    // Moves on to a point of the window and lifts the finger there.
    static void dropAt(BVTableViewController *browser, QPoint windowPos)
    {
        QWidget *viewport = browser->collectionView()->viewport();
        // windowPos is given in window coordinates and converted for the viewport, so the release
        // can land over the navigation bar or another cell.
        const QPoint to = viewport->mapFrom(viewport->window(), windowPos);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }
    BVLocalTableViewController *showGrid(int entries)
    {
        // Shows the list first, then toggles to the grid and checks that the grid is shown.
        BVLocalTableViewController *browser = showBrowser(entries);
        browser->changeViewType();
        EXPECT_TRUE(browser->isGridShown());
        return browser;
    }
};

TEST_F(GridDragTest, AVerticalSwipeScrollsASidewaysDragPicksTheItemUp)
{
    // Thirty zero-padded names, file 00.txt to file 29.txt, give the grid enough items to scroll;
    // the scroll bar maximum is checked to be above 100.
    for (int i = 0; i < 30; ++i)
        makeFile(QString("file %1.txt").arg(i, 2, 10, QChar('0')));
    BVLocalTableViewController *browser = showGrid(30);
    platform::GridView *grid = browser->collectionView();
    QScrollBar *bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);

    struct Case {
        const char *what;
        QPoint by;
        bool picksUp;
    };
    // The cases pin down the pick-up rule. Sideways 20 px with 2 px of vertical movement does not
    // pick up; 21 px with 7 px does, and so does 30 px to the left with 3 px. A 30 px drag with 12
    // px of vertical movement does not, and neither does a 120 px vertical swipe.
    const Case cases[] = {
        {"mostly vertical swipe", QPoint(3, -120), false},
        {"sideways but too far up or down", QPoint(30, 12), false},
        {"sideways no further than the threshold", QPoint(20, 2), false},
        {"sideways past the threshold", QPoint(21, 7), true},
        {"to the left past the threshold", QPoint(-30, -3), true},
    };
    for (const Case &c : cases) {
        // Scrolling is reset for each case, so the item's position and the no-scroll check both
        // start from the top.
        bar->setValue(0);
        const QPoint from = itemCentre(browser, "file 04.txt");
        pressAndMove(browser, from, c.by);
        EXPECT_EQ(browser->dragInfo() != nullptr, c.picksUp) << c.what;
        if (c.picksUp) {
            EXPECT_EQ(browser->dragInfo()->title(), "file 04.txt") << c.what;
            ASSERT_TRUE(browser->movingCell()) << c.what;
            auto *alpha = qobject_cast<QGraphicsOpacityEffect *>(browser->movingCell()->graphicsEffect());
            ASSERT_TRUE(alpha);
            EXPECT_DOUBLE_EQ(alpha->opacity(), 0.8);
            // The lifted picture has opacity 0.8 and is 1.1 times the grid item's width, rounded.
            EXPECT_EQ(browser->movingCell()->width(), qRound(grid->itemSize().width() * 1.1)) << c.what;
            EXPECT_EQ(bar->value(), 0) << c.what; // a drag does not scroll
        } else if (c.by.y() < -100) {
            // Only the long vertical swipe is expected to scroll, and by more than 50.
            EXPECT_GT(bar->value(), 50) << c.what;
        }
        const QPoint end = from + c.by;
        // Releasing the button ends either gesture, and the drag state and moving picture must
        // both be cleared by the time it returns.
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, end);
        EXPECT_FALSE(browser->dragInfo()) << c.what;
        EXPECT_FALSE(browser->movingCell()) << c.what; // gone without animations
    }
    // None of the five gestures counts as a long press, so nothing is ever shared.
    EXPECT_TRUE(spy->shared.isEmpty());
}

TEST_F(GridDragTest, DroppingOnAFolderMovesOnItselfOrAFileDoesNothing)
{
    makeFile("a.txt", "a");
    makeFile("b.txt", "b");
    makeFolder("Folder");
    BVLocalTableViewController *browser = showGrid(3);
    QWidget *window = browser->collectionView()->window();
    // Converts an item's centre to window coordinates, which is what dropAt expects.
    const auto windowPoint = [&](const QString &name) {
        return browser->collectionView()->viewport()->mapTo(window, itemCentre(browser, name));
    };
    // On itself and on another file: no target, nothing moves.
    for (const char *target : {"a.txt", "b.txt"}) {
        pressAndMove(browser, itemCentre(browser, "a.txt"), QPoint(25, 0));
        ASSERT_TRUE(browser->dragInfo());
        // On a.txt itself the drop lands 2 px right of its centre; on b.txt it lands exactly on
        // the centre. In both cases the file stays where it is.
        dropAt(browser, windowPoint(target) + QPoint(target == QString("a.txt") ? 2 : 0, 0));
        EXPECT_TRUE(QFile::exists(docPath("a.txt"))) << target;
    }
    // On the folder: the folder is the target while the finger is there.
    pressAndMove(browser, itemCentre(browser, "a.txt"), QPoint(25, 0));
    QWidget *viewport = browser->collectionView()->viewport();
    // While the pointer hovers over it before the release, Folder becomes the drop target and its
    // cell becomes the grid's only selected index path.
    QTest::mouseMove(viewport, viewport->mapFrom(window, windowPoint("Folder")));
    ASSERT_TRUE(browser->dropInfo());
    EXPECT_EQ(browser->dropInfo()->title(), "Folder");
    const QList<platform::IndexPath> highlighted{{0, row(browser, "Folder")}};
    EXPECT_EQ(browser->collectionView()->selectedIndexPaths(), highlighted);
    dropAt(browser, windowPoint("Folder"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(docPath("Folder/a.txt")); }));
    EXPECT_FALSE(QFile::exists(docPath("a.txt")));
    // The listing loses a.txt once the move has finished.
    EXPECT_TRUE(waitUntil([&] { return names(browser) == QStringList{"b.txt", "Folder"}; }));
}

TEST_F(GridDragTest, DroppingLeftOfTheTitleInASubFolderMovesToTheParent)
{
    makeFile("Folder/inner.txt", "x");
    BVLocalTableViewController *root = showBrowser(1);
    // Tapping the folder row pushes a browser for Folder onto the navigation stack.
    root->mainTableView()->tapRow({0, 0});
    auto *sub = qobject_cast<BVLocalTableViewController *>(m_nav->topViewController());
    ASSERT_TRUE(sub && sub != root);
    ASSERT_TRUE(waitUntil([&] { return sub->listing().count() == 1; }));
    // changeViewType toggles between list and grid, so it is called only when the grid is not
    // already shown.
    if (!sub->isGridShown())
        sub->changeViewType();
    platform::NavigationBar *bar = m_nav->navigationBar();
    QWidget *window = bar->window();
    pressAndMove(sub, itemCentre(sub, "inner.txt"), QPoint(25, 0));
    ASSERT_TRUE(sub->dragInfo());
    // Over the title itself: no target.
    QWidget *viewport = sub->collectionView()->viewport();
    // The title's centre, mapped from the bar to the window and then to the viewport, is not a
    // drop target.
    QTest::mouseMove(viewport, viewport->mapFrom(window, bar->mapTo(window, bar->titleGeometry().center())));
    EXPECT_FALSE(sub->dropInfo());
    // A point 10 px left of the title, at half the bar's height, stands for the parent folder, so
    // inner.txt ends up directly in documents.
    dropAt(sub, bar->mapTo(window, QPoint(bar->titleGeometry().left() - 10, bar->height() / 2)));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(docPath("inner.txt")); }));
    EXPECT_FALSE(QFile::exists(docPath("Folder/inner.txt")));
}

TEST_F(GridDragTest, PausesDuringADragNeitherOpenASheetNorStopTheDrop)
{
    makeFile("a.txt", "a");
    makeFile("b.txt", "b");
    makeFolder("Folder");
    BVLocalTableViewController *browser = showGrid(3);
    QWidget *viewport = browser->collectionView()->viewport();
    const QPoint folder = itemCentre(browser, "Folder");
    // Picked up, a pause on the way, a pause over the folder, then dropped.
    pressAndMove(browser, itemCentre(browser, "a.txt"), QPoint(25, 0));
    ASSERT_TRUE(browser->dragInfo());
    // Each 700 ms wait holds the button still in the middle of the drag; the test expects no sheet
    // from either pause.
    QTest::qWait(700);
    QTest::mouseMove(viewport, folder);
    QTest::qWait(700);
    EXPECT_TRUE(spy->shared.isEmpty()) << "resting over the target is no long press";
    ASSERT_TRUE(browser->dropInfo());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, folder);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(docPath("Folder/a.txt")); })) << "a pause still drops";
    // Whatever slid under the press point afterwards gets no sheet either.
    QTest::qWait(700);
    EXPECT_TRUE(spy->shared.isEmpty());

    // A scrolling drag with a pause: no sheet for the row under the press.
    makeFile("c.txt");
    // Three entries once a.txt has moved into Folder and c.txt has appeared, so the grid is up to
    // date before the next press.
    ASSERT_TRUE(waitUntil([&] { return browser->listing().count() == 3; }));
    // A 40 px upward move is vertical, so it scrolls instead of picking up, and the pause that
    // follows must not open a sheet for b.txt.
    pressAndMove(browser, itemCentre(browser, "b.txt"), QPoint(0, -40));
    QTest::qWait(700);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, itemCentre(browser, "b.txt") + QPoint(0, -40));
    EXPECT_TRUE(spy->shared.isEmpty());
}

TEST_F(GridDragTest, TheDraggedPictureFollowsThePointerWhileItShrinksOverATarget)
{
    makeFile("a.txt", "a");
    makeFolder("Folder");
    BVLocalTableViewController *browser = showGrid(2);
    QWidget *viewport = browser->collectionView()->viewport();
    QWidget *window = viewport->window();
    // Animations are switched on so the shrink over the folder actually runs; they are switched
    // off again before the end.
    platform::Application::shared().setAnimationsEnabled(true);
    pressAndMove(browser, itemCentre(browser, "a.txt"), QPoint(25, 0));
    ASSERT_TRUE(browser->movingCell());
    // Onto the folder (the picture starts shrinking), then on past it while it does.
    const QPoint folder = itemCentre(browser, "Folder");
    QTest::mouseMove(viewport, folder);
    const QPoint further = folder + QPoint(6, 5);
    QTest::mouseMove(viewport, further);
    QTest::qWait(350); // the shrinking is over
    ASSERT_TRUE(browser->movingCell());
    // The moving picture's centre is compared in window coordinates, which is why the pointer is
    // mapped to the window as well.
    const QPoint centre = browser->movingCell()->geometry().center();
    const QPoint pointer = viewport->mapTo(window, further);
    // After the shrink, the picture's centre may be at most 2 px (Manhattan distance) from the
    // pointer.
    EXPECT_LE((centre - pointer).manhattanLength(), 2) << "the picture stays under the pointer";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, further);
    platform::Application::shared().setAnimationsEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(docPath("Folder/a.txt")); }));
}

TEST_F(GridDragTest, AnItemCarriedOutOfTheWindowLeavesAsAFileForOtherApplications)
{
    makeFile("a.txt", "a");
    makeFile("b.txt", "b");
    BVLocalTableViewController *browser = showGrid(2);
    QList<QUrl> handed;
    // A class-wide hook that takes the drag's mime data, copies its URLs and deletes it. It is
    // reset to empty at the end of the test.
    BVTableViewController::setExternalDragAction([&](QMimeData *data) {
        handed = data->urls();
        delete data;
    });
    QWidget *viewport = browser->collectionView()->viewport();
    pressAndMove(browser, itemCentre(browser, "b.txt"), QPoint(25, 0));
    ASSERT_TRUE(browser->dragInfo());
    // A point 30 px left of the window's edge, converted for the viewport.
    const QPoint outside = viewport->mapFrom(viewport->window(), QPoint(-30, 100));
    QTest::mouseMove(viewport, outside);
    // Just leaving the window, before any release, hands the file's URL on and ends the in-window
    // drag.
    EXPECT_EQ(handed, QList<QUrl>{QUrl::fromLocalFile(docPath("b.txt"))});
    EXPECT_FALSE(browser->movingCell()) << "the in-window drag ended";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, outside);
    EXPECT_TRUE(QFile::exists(docPath("b.txt"))) << "handed on, not moved";
    EXPECT_TRUE(spy->shared.isEmpty());

    // The list: a drag to the right hands the row's file on.
    handed.clear();
    browser->changeViewType();
    platform::ListView *list = browser->mainTableView();
    list->layoutIfNeeded();
    const QPoint start = list->widget()->mapTo(list->viewport(), list->rectForRow({0, row(browser, "a.txt")}).center());
    // In the list, six moves of 10 px to the right (60 px in all) start the same hand-off for the
    // row's file.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(list->viewport(), start + QPoint(10 * step, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, start + QPoint(60, 0));
    EXPECT_EQ(handed, QList<QUrl>{QUrl::fromLocalFile(docPath("a.txt"))});
    BVTableViewController::setExternalDragAction({});
}
