// Mouse and keyboard on the toolkit's lists, grids, alerts and bars, driven
// by real input events as a person at a desktop would.
#include "UiTestSupport.h"

#include "platform/foundation/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FileClipboard.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

using namespace platform;

namespace {

// Rows named by a list of names; records what the view reports.
struct Names : CollectionDataSource, CollectionDelegate {
    // Row titles, one per row. numberOfRows ignores the section index, so every section reports
    // the same rows.
    QStringList names;
    // Events the view reports: "open N" on selection and "long N" on a long press. The tests
    // compare this list exactly.
    QStringList events;
    int numberOfRows(CollectionView *, int) override { return int(names.size()); }
    void configureCell(CollectionView *, Cell *cell, const IndexPath &p) override { cell->setTitle(names.at(p.row)); }
    QString titleForRow(CollectionView *, const IndexPath &p) override { return names.at(p.row); }
    void didSelectRow(CollectionView *, const IndexPath &p) override { events << QStringLiteral("open %1").arg(p.row); }
    void didLongPressRow(CollectionView *, const IndexPath &p, const QPoint &) override
    {
        events << QStringLiteral("long %1").arg(p.row);
    }
};

// A pause of the pointer, longer than a long press takes.
void holdStill(int ms = 700) { QTest::qWait(ms); }

} // namespace

class DesktopInputTest : public ScreenTest {
protected:
    // Fills the names with zero-padded titles (row 7 becomes "row 0007"). It then wires the source
    // as both data source and delegate, sizes the view to 400×500, reloads and shows it.
    // processEvents lets layout finish so rects and cells can be queried at once. Names are
    // appended, so a source that already holds names grows.
    template <typename View> std::unique_ptr<View> makeView(Names &source, int rows)
    {
        for (int i = 0; i < rows; ++i)
            source.names << QStringLiteral("row %1").arg(i, 4, 10, QLatin1Char('0'));
        auto view = std::make_unique<View>(window.get());
        view->setDataSource(&source);
        view->setDelegate(&source);
        view->resize(400, 500);
        view->reloadData();
        window->makeKeyAndVisible();
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
};

TEST_F(DesktopInputTest, ADragIsNeverALongPressAndAPressThatLeavesItsSlopIsOver)
{
    Names source;
    // An edge drag on a parent (as the side menu's) beside the list's own gestures.
    QWidget area(window.get());
    area.setGeometry(0, 0, 420, 520);
    auto list = makeView<ListView>(source, 200);
    list->setParent(&area);
    list->setGeometry(0, 0, 400, 500);
    list->show();
    area.show();
    int edgeDrags = 0;
    // Only Began is counted, so each edge drag adds exactly one no matter how many Changed states
    // follow.
    new ScreenEdgePanGestureRecognizer(&area, [&](GestureRecognizer *g) {
        if (g->state() == GestureRecognizer::State::Began)
            ++edgeDrags;
    });
    struct Case {
        const char *what;
        QPoint start; // in the list's viewport
        QList<QPoint> moves; // offsets from the start, with a pause after each
        bool longPress;
    };
    // Only the last two cases stay within the slop the whole time and expect a long press. Every
    // other case moves far enough to end the press, including the one that moves 20 px out and
    // then comes back before holding.
    const Case cases[] = {
        {"a drag up to scroll, paused midway", {200, 300}, {{0, -60}, {0, -120}}, false},
        {"a drag down past the top, paused", {200, 100}, {{0, 40}, {0, 80}}, false},
        {"a sideways drag, paused", {200, 150}, {{60, 0}}, false},
        {"an edge drag that opens a menu, paused", {5, 150}, {{80, 5}}, false},
        {"out of the slop and back, then held", {200, 150}, {{20, 0}, {0, 0}}, false},
        {"held still", {200, 150}, {{0, 0}}, true},
        {"held with a tremble inside the slop", {200, 150}, {{3, 2}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The scroll position and layout are reset before each case, so the same start point hits
        // the same row each time.
        list->verticalScrollBar()->setValue(0);
        list->layoutIfNeeded();
        source.events.clear();
        QWidget *viewport = list->viewport();
        const QPoint start = c.start;
        int pressed = -1;
        // Finds the row under the start point by mapping it from the viewport into the list's
        // content widget and testing each visible row's rect.
        for (const IndexPath &p : list->indexPathsForVisibleRows())
            if (list->rectForRow(p).contains(list->widget()->mapFrom(viewport, start)))
                pressed = p.row;
        ASSERT_GE(pressed, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Each offset is reached in four steps. For example {0, -60} moves through -15, -30, -45
        // and -60, and each offset is followed by a 700 ms pause.
        for (const QPoint &to : c.moves) {
            // In steps, as a mouse moves.
            for (int step = 1; step <= 4; ++step)
                QTest::mouseMove(viewport, start + to * step / 4);
            holdStill();
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + c.moves.last());
        QCoreApplication::processEvents();
        // A press that moved out of the slop must report nothing, not even an open. A press held
        // in the slop must report exactly one long press on the pressed row.
        EXPECT_EQ(source.events, c.longPress ? QStringList{QStringLiteral("long %1").arg(pressed)} : QStringList());
    }
    // Of all seven cases, only the one starting at x = 5 begins the parent's edge pan.
    EXPECT_EQ(edgeDrags, 1) << "the edge drag still drags";
}

TEST_F(DesktopInputTest, KeysMoveTheCurrentRowInListsAndGrids)
{
    // The same key steps run on a list and on a grid, each with 2000 rows and a fresh source.
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "list");
        Names source;
        std::unique_ptr<CollectionView> view;
        if (grid)
            view = makeView<GridView>(source, 2000);
        else
            view = makeView<ListView>(source, 2000);
        view->setFocus();
        ASSERT_TRUE(view->hasFocus());
        // Items on the first line: side by side with the first.
        int line = 0;
        while (view->rectForRow({0, line}).top() == view->rectForRow({0, 0}).top())
            ++line;
        ASSERT_EQ(line > 1, grid);
        // Giving the view focus makes row 0 current without opening it.
        EXPECT_EQ(view->currentRow().row, 0) << "the focus shows where the keyboard is";
        ASSERT_TRUE(view->cellForRow({0, 0}));
        EXPECT_TRUE(view->cellForRow({0, 0})->isCurrent()) << "a visible ring";
        struct Step {
            int key;
            int row; // -1: one page further than before (more than 2 lines)
        };
        // End and Home jump to the last and first rows, and Down at the end or Up at the start
        // stays put. Down moves one line, Right moves one item only in a grid, and Left goes back.
        // With 4 items per line, for example, Down gives 4, Right 5, Left 4, and Page Down at
        // least 12.
        const Step steps[] = {
            {Qt::Key_End, 1999},
            {Qt::Key_Down, 1999},
            {Qt::Key_Home, 0},
            {Qt::Key_Up, 0},
            {Qt::Key_Down, line},
            {Qt::Key_Right, grid ? line + 1 : line},
            {Qt::Key_Left, line},
            {Qt::Key_PageDown, -1},
        };
        int before = 0;
        for (const Step &s : steps) {
            QTest::keyClick(view.get(), Qt::Key(s.key));
            const int now = view->currentRow().row;
            if (s.row >= 0)
                EXPECT_EQ(now, s.row) << QKeySequence(s.key).toString().toStdString();
            else
                EXPECT_GE(now, before + 2 * line) << "Page Down: a screenful further";
            // The current row is in sight, ringed.
            Cell *cell = view->cellForRow({0, now});
            ASSERT_TRUE(cell) << now;
            EXPECT_TRUE(view->indexPathsForVisibleRows().contains(IndexPath{0, now})) << now;
            EXPECT_TRUE(cell->isCurrent());
            before = now;
        }
        EXPECT_TRUE(source.events.isEmpty()) << "moving opens nothing";
        // Return opens the current row. Menu and Shift+F10 both report a long press on it, giving
        // exactly these three events in order.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTest::keyClick(view.get(), Qt::Key_Menu);
        QTest::keyClick(view.get(), Qt::Key_F10, Qt::ShiftModifier);
        const QString at = QString::number(view->currentRow().row);
        EXPECT_EQ(source.events, QStringList({"open " + at, "long " + at, "long " + at}));
    }
}

TEST_F(DesktopInputTest, TypingLettersJumpsToTheFirstNameThatStartsWithThem)
{
    Names source;
    // The view is made with no rows, then given fixed names and reloaded, so row numbers match
    // this list.
    auto list = makeView<ListView>(source, 0);
    source.names = {"Apple", "banana", "Blueberry", "cherry", "Blue Moon"};
    list->reloadData();
    list->setFocus();
    struct Case {
        QString typed;
        int row;
    };
    // Matching ignores case and includes spaces. "b" finds banana before Blueberry, "bl" finds
    // Blueberry, "C" finds cherry, and "blue " finds only "Blue Moon". "z" matches nothing and
    // leaves row 4 current, and "a" finds Apple.
    const Case cases[] = {{"b", 1}, {"bl", 2}, {"C", 3}, {"blue ", 4}, {"z", 4}, {"a", 0}};
    for (const Case &c : cases) {
        // Waiting past the keyboard input interval makes each case a new search rather than an
        // extension of the previous letters.
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // a new name
        QTest::keyClicks(list.get(), c.typed);
        EXPECT_EQ(list->currentRow().row, c.row) << c.typed.toStdString();
    }
}

TEST_F(DesktopInputTest, AClickSelectsAndADoubleClickOpensOnThePadAndATapOpensOnThePhone)
{
    // When the desktop style opens items on a single click, the first case would not hold, so the
    // test is skipped.
    if (QGuiApplication::styleHints()->singleClickActivation())
        GTEST_SKIP() << "this desktop opens items on a single click";
    struct Case {
        const char *what;
        CollectionView::ClickBehavior behavior;
        Device::Idiom idiom;
        bool doubleClick;
        QStringList events;
        bool selected; // the row is marked afterwards
    };
    // With desktop behaviour on a pad, a click only selects and a double click opens. On a phone,
    // or with tap behaviour, a single click opens. The row ends up selected in every case.
    const Case cases[] = {
        {"desktop click on a pad", CollectionView::ClickBehavior::Desktop, Device::Idiom::Pad, false, {}, true},
        {"desktop double click on a pad", CollectionView::ClickBehavior::Desktop, Device::Idiom::Pad, true, {"open 1"}, true},
        {"desktop click on a phone", CollectionView::ClickBehavior::Desktop, Device::Idiom::Phone, false, {"open 1"}, true},
        {"tap view on a pad", CollectionView::ClickBehavior::Tap, Device::Idiom::Pad, false, {"open 1"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Device::setIdiom(c.idiom);
        Names source;
        auto list = makeView<ListView>(source, 5);
        list->setClickBehavior(c.behavior);
        Cell *cell = list->cellForRow({0, 1});
        ASSERT_TRUE(cell);
        // Waiting past the double-click interval keeps the previous case's click from combining
        // with this one into a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50); // no click of the case before counts
        if (c.doubleClick)
            QTest::mouseDClick(cell, Qt::LeftButton, {}, QPoint(20, 10));
        else
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(source.events, c.events);
        EXPECT_EQ(list->selectedIndexPaths().contains(IndexPath{0, 1}), c.selected);
        EXPECT_EQ(list->currentRow().row, 1) << "the keyboard goes on from the clicked row";
    }
    // The idiom is static and set per case, so it is reset to Pad for later tests.
    Device::setIdiom(Device::Idiom::Pad);
}

TEST_F(DesktopInputTest, EnterPressesTheDefaultButtonAndEscTheCancelButton)
{
    struct Case {
        const char *what;
        QStringList actions; // "Cancel" is the cancel style
        bool preferLast;     // a preferred action is set (the last)
        int key;
        QString pressed; // empty: none
    };
    const Case cases[] = {
        {"a question: Enter answers it", {"Cancel", "Delete"}, false, Qt::Key_Return, "Delete"},
        {"keypad Enter too", {"Cancel", "Delete"}, false, Qt::Key_Enter, "Delete"},
        {"a question: Esc cancels", {"Cancel", "Delete"}, false, Qt::Key_Escape, "Cancel"},
        {"many answers and no default: Enter presses the focused first button",
         {"Cancel", "Zip", "Don't Zip"}, false, Qt::Key_Return, "Cancel"},
        {"many answers with a default", {"Cancel", "Zip", "Don't Zip"}, true, Qt::Key_Return, "Don't Zip"},
    };
    RecordingScreen root;
    showRoot(&root);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString pressed;
        auto *alert = new AlertController(QStringLiteral("Question"), QString(), AlertController::Style::Alert);
        // "Cancel" gets the cancel style and every other title the default style. Each handler
        // captures its title by value because the loop reference does not outlive the loop.
        for (const QString &title : c.actions)
            alert->addAction(title, title == "Cancel" ? AlertAction::Style::Cancel : AlertAction::Style::Default,
                             [&pressed, title](AlertAction *) { pressed = title; });
        if (c.preferLast)
            alert->setPreferredAction(alert->actions().last());
        ASSERT_TRUE(root.present(alert, false));
        // The focus widget must lie inside the alert's view, so the key below reaches the alert
        // and not the screen under it.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "the keyboard went to the alert";
        EXPECT_TRUE(alert->view()->isAncestorOf(focus)) << "not to the screen under it";
        QTest::keyClick(focus, Qt::Key(c.key));
        EXPECT_EQ(pressed, c.pressed);
        // Every key, Esc included, dismisses the alert, which leaves the root free for the next
        // case's present().
        EXPECT_FALSE(root.presentedViewController());
    }
}

TEST_F(DesktopInputTest, ANarrowBarKeepsItsActionsInAnOverflowMenu)
{
    auto *screenPtr = new RecordingScreen(QStringLiteral("A document with a long name.txt"));
    RecordingScreen &screen = *screenPtr;
    NavigationController nav(screenPtr);
    QStringList ran;
    // Makes a bar item, parented to the screen, whose handler appends its own title to ran.
    const auto item = [&](const QString &title) {
        return new BarButtonItem(title, [&ran, title](BarButtonItem *) { ran << title; }, &screen);
    };
    screen.navigationItem()->setLeftBarButtonItem(item(QStringLiteral("Cancel")));
    screen.navigationItem()->setRightBarButtonItems(
        {item(QStringLiteral("Find")), item(QStringLiteral("Share")), item(QStringLiteral("Save")),
         item(QStringLiteral("Done"))});
    showRoot(&nav);
    NavigationBar *bar = nav.navigationBar();
    struct Case {
        int width;
        bool overflow;
    };
    // At 900 px all five items fit. At 360 and 300 px some move into an overflow menu, and going
    // back to 900 must remove the overflow button again.
    for (const Case &c : {Case{900, false}, Case{360, true}, Case{300, true}, Case{900, false}}) {
        SCOPED_TRACE(c.width);
        nav.view()->resize(c.width, 600);
        QCoreApplication::processEvents();
        ASSERT_EQ(bar->width(), c.width);
        EXPECT_EQ(bar->overflowButton() != nullptr, c.overflow);
        // Every action is either a visible button or in the menu.
        QStringList reachable;
        // Each title must be reachable exactly once, either as a visible button inside the bar's
        // width or as an overflow item. The sorted union must therefore equal the five titles with
        // no duplicates.
        for (QAbstractButton *b : bar->leftButtons() + bar->rightButtons())
            if (b->isVisible()) {
                reachable << b->text();
                EXPECT_LE(b->geometry().right(), bar->width()) << b->text().toStdString() << " lies inside the bar";
            }
        for (BarButtonItem *i : bar->overflowItems())
            reachable << i->title();
        reachable.sort();
        EXPECT_EQ(reachable, QStringList({"Cancel", "Done", "Find", "Save", "Share"}));
        if (c.overflow) {
            ASSERT_TRUE(bar->overflowButton()->isVisible());
            // The menu is built on demand and owned here by the unique_ptr. Triggering its "Save"
            // entry must run that item's handler.
            std::unique_ptr<QMenu> menu(bar->makeOverflowMenu(nullptr));
            ran.clear();
            for (QAction *a : menu->actions())
                if (a->text() == "Save")
                    a->trigger();
            // Save is the third right item. The handler is checked only when Save is in the
            // overflow at this width, since otherwise the menu has no "Save" entry.
            if (bar->overflowItems().contains(screen.navigationItem()->rightBarButtonItems().at(2)))
                EXPECT_EQ(ran, QStringList{"Save"});
        }
    }
    // The controller is a local, so it is detached from the window before it goes out of scope.
    window->setRootViewController(nullptr);
}

TEST_F(DesktopInputTest, TheBarFollowsTheScreensTitleAfterASaveUnderANewName)
{
    auto *screenPtr = new RecordingScreen(QStringLiteral("Old.txt"));
    RecordingScreen &screen = *screenPtr;
    NavigationController nav(screenPtr);
    showRoot(&nav);
    EXPECT_EQ(nav.navigationBar()->titleText(), "Old.txt");
    screen.setTitle(QStringLiteral("New.txt"));
    // Changing the screen's title updates the bar at once, with no further event processing.
    EXPECT_EQ(nav.navigationBar()->titleText(), "New.txt");
    // A bar title of the screen's own choosing stays.
    screen.navigationItem()->setTitle(QStringLiteral("Editing"));
    screen.setTitle(QStringLiteral("Newer.txt"));
    EXPECT_EQ(nav.navigationBar()->titleText(), "Editing");
    window->setRootViewController(nullptr);
}

TEST(FileClipboardTest, ReadsTheFileManagersFormatsAndOnlyLocalFiles)
{
    struct Case {
        const char *what;
        QList<QPair<QString, QByteArray>> formats;
        QStringList files;
        bool cut;
    };
    // These cases cover the text/uri-list, x-special/gnome-copied-files and
    // application/x-kde-cutselection formats. The gnome format's first line reads "copy" or "cut",
    // and the kde flag is "1" for cut. Percent-escapes are decoded. Non-file URLs and repeated
    // files are dropped. A cut with no files reports no cut, and plain text is not read as a file.
    const Case cases[] = {
        {"a uri list", {{"text/uri-list", "file:///a/one.txt\r\nfile:///a/two%20words.txt\r\n"}},
         {"/a/one.txt", "/a/two words.txt"}, false},
        {"GNOME's copy", {{"x-special/gnome-copied-files", "copy\nfile:///a/one.txt\nfile:///b/%C3%A9t%C3%A9.txt"}},
         {"/a/one.txt", "/b/été.txt"}, false},
        {"GNOME's cut", {{"x-special/gnome-copied-files", "cut\nfile:///a/one.txt"}}, {"/a/one.txt"}, true},
        {"KDE's cut", {{"text/uri-list", "file:///a/one.txt\r\n"}, {"application/x-kde-cutselection", "1"}},
         {"/a/one.txt"}, true},
        {"KDE's copy", {{"text/uri-list", "file:///a/one.txt\r\n"}, {"application/x-kde-cutselection", "0"}},
         {"/a/one.txt"}, false},
        {"web addresses and duplicates are left out",
         {{"text/uri-list", "https://example.org/x\r\nfile:///a/one.txt\r\nfile:///a/one.txt\r\nsmb://h/s\r\n"}},
         {"/a/one.txt"}, false},
        {"no files: no cut either", {{"x-special/gnome-copied-files", "cut\n"}}, {}, false},
        {"plain text is no file", {{"text/plain", "/a/one.txt"}}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        for (const auto &[format, bytes] : c.formats)
            data.setData(format, bytes);
        // The flag starts as the opposite of the expected value, which proves that files() writes
        // it.
        bool cut = !c.cut;
        QStringList files;
        for (const QUrl &url : FileClipboard::files(&data, &cut))
            files << url.toLocalFile();
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(cut, c.cut);
    }
    // What we write reads back, in every format.
    for (const bool cut : {false, true}) {
        // Writing two files must produce the gnome format (verb, then one encoded URL per line
        // with no trailing newline), the kde flag and the URL list. Reading them back must give
        // two files and the same cut flag.
        std::unique_ptr<QMimeData> written(
            FileClipboard::mimeData({QUrl::fromLocalFile("/a/x y.txt"), QUrl::fromLocalFile("/b")}, cut));
        EXPECT_EQ(written->data(FileClipboard::GnomeCopiedFiles),
                  QByteArray(cut ? "cut" : "copy") + "\nfile:///a/x%20y.txt\nfile:///b");
        EXPECT_EQ(written->data(FileClipboard::KdeCutSelection), cut ? "1" : "0");
        EXPECT_EQ(written->urls(), QList<QUrl>({QUrl::fromLocalFile("/a/x y.txt"), QUrl::fromLocalFile("/b")}));
        bool readCut = !cut;
        EXPECT_EQ(FileClipboard::files(written.get(), &readCut).size(), 2);
        EXPECT_EQ(readCut, cut);
    }
}

TEST_F(DesktopInputTest, TabMovesTheKeyboardBetweenTheRowsAndTheBarsButtons)
{
    auto *screen = new RecordingScreen(QStringLiteral("Rows"));
    NavigationController nav(screen);
    int edits = 0;
    screen->navigationItem()->setRightBarButtonItem(
        new BarButtonItem(QStringLiteral("Edit"), [&](BarButtonItem *) { ++edits; }, screen));
    Names source;
    source.names = {"a", "b"};
    // The list is a child of the screen's view, so it shares the window's tab chain with the
    // navigation bar's buttons.
    auto *list = new ListView(screen->view());
    list->setDataSource(&source);
    list->setDelegate(&source);
    list->setGeometry(0, 0, 400, 300);
    list->reloadData();
    showRoot(&nav);
    window->activateWindow();
    // Focus changes and key events need an active window, so the test waits for activation before
    // giving the list focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    list->setFocus();
    ASSERT_TRUE(list->cellForRow({0, 0}) && list->cellForRow({0, 0})->isCurrent());
    // Round the window with Tab until the bar's button has the keyboard.
    QAbstractButton *edit = nav.navigationBar()->rightButtons().value(0);
    ASSERT_TRUE(edit);
    // Tab is sent to whichever widget has focus, at most 10 times, until the Edit button has the
    // keyboard.
    for (int i = 0; i < 10 && !edit->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(edit->hasFocus()) << "Tab reaches the bar";
    EXPECT_FALSE(list->cellForRow({0, 0})->isCurrent()) << "the ring went with the keyboard";
    // Space activates the focused button, which counts one edit.
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(edits, 1);
    // A click on a bar button leaves the keyboard where it was.
    list->setFocus();
    // A mouse click runs the button but must not take the focus away from the list.
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(edits, 2);
    EXPECT_TRUE(list->hasFocus());
    window->setRootViewController(nullptr);
}
