// The browsers at a desktop: the keyboard alone from folder to file to
// search, the Trash and its Undo, files exchanged with other applications
// through the clipboard and drops, and the header bar on a pad and a phone.
#include "BrowserReadings.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/LocalFolderLoader.h"

#include "app/BVDelegate.h"
#include "app/BVTabViewController.h"
#include "components/search/SearchViewController.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Trash.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileClipboard.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "LocalBrowserHome.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <memory>

#include <unistd.h>

using platform::UserDefaults;

// A single window holds a fresh tab controller for each showTabs call. The keyboard helpers send
// keys to whatever widget has the focus at that moment, so each step goes where a person's
// keystroke would.
class DesktopBrowserTest : public LocalBrowserHome {
protected:
    void SetUp() override
    {
        LocalBrowserHome::SetUp();
        // If the inherited setup failed fatally, no preferences are written into a home that is
        // not ready.
        if (HasFatalFailure())
            return;
        UserDefaults::standard().setBool(Pref::SearchShowLocation, false);
        // Deleting goes to the Trash unless a case turns permanent deletion on.
        UserDefaults::standard().setBool(Pref::DeletePermanently, false);
        UserDefaults::standard().setInteger(Pref::ViewTypeLocal, 0);
        outside.setAutoRemove(true);
    }
    void TearDown() override
    {
        // Every presented screen is dismissed before the tab controller is detached and destroyed,
        // so none of them outlives the controller that presented it.
        while (tabs && tabs->presentedViewController())
            tabs->dismiss(false);
        window.setRootViewController(nullptr);
        tabs.reset();
        // Tests replace the trash volume probe and the device idiom, so both are put back here:
        // the probe is cleared and the idiom returns to Pad.
        platform::Trash::setVolumeProbeForTesting({});
        platform::Device::setIdiom(platform::Device::Idiom::Pad);
        // Waits up to 10 s for background work such as copies and trash moves, then runs the
        // events it posted, before the inherited teardown clears the home.
        platform::Dispatch::waitForGlobalQueues(10000);
        QApplication::processEvents();
        LocalBrowserHome::TearDown();
    }

    // Builds a new tab controller and selects its first tab. The root browser is the first
    // controller in that tab's navigation controller, and it is stored in `nav` for top(). The
    // call waits until the root's listing holds `entries` items: with Projects, notes.txt and
    // zebra.txt that is 3.
    BVLocalTableViewController *showTabs(int entries)
    {
        tabs = std::make_unique<BVTabViewController>();
        window.resize(480, 700);
        window.setRootViewController(tabs.get());
        window.makeKeyAndVisible();
        tabs->setSelectedIndex(0);
        nav = qobject_cast<platform::NavigationController *>(tabs->viewControllers().value(0));
        auto *root = nav ? qobject_cast<BVLocalTableViewController *>(nav->viewControllers().value(0)) : nullptr;
        EXPECT_TRUE(root);
        EXPECT_TRUE(waitUntil([&] { return root && root->listing().count() == entries; })) << "first listing";
        // The window has the keyboard, as the one a person works in.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return root;
    }
    // What has the keyboard in the window (the offscreen platform may leave
    // the window inactive after a screen change; a person's window is active).
    QWidget *focus()
    {
        if (!window.isActiveWindow()) {
            window.activateWindow();
            QTest::qWaitForWindowActive(&window);
        }
        return window.focusWidget();
    }
    // A key as a person types it: to whatever has the keyboard now.
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        // A failed ASSERT ends only this helper. The calling test goes on, and the missing key
        // shows up in its later checks.
        QWidget *to = focus();
        ASSERT_TRUE(to) << "nothing has the keyboard";
        QTest::keyClick(to, Qt::Key(k), mods);
        QApplication::processEvents();
    }
    void type(const QString &text)
    {
        QWidget *to = focus();
        ASSERT_TRUE(to) << "nothing has the keyboard";
        QTest::keyClicks(to, text);
        QApplication::processEvents();
    }
    static platform::AlertController *alert()
    {
        // Null unless the topmost controller is an alert, so ASSERT_TRUE(alert()) checks that a
        // question is on screen and EXPECT_FALSE(alert()) checks that it has gone.
        return qobject_cast<platform::AlertController *>(platform::Application::shared().topMostViewController());
    }
    BVTableViewController *top() const { return qobject_cast<BVTableViewController *>(nav->topViewController()); }
    static QString currentName(BVTableViewController *browser)
    {
        // Gives a name only when exactly one item is the keyboard target. With none or several it
        // gives an empty string.
        const QList<FileInfoPtr> targets = browser->keyboardTargets();
        return targets.size() == 1 ? targets.first()->title() : QString();
    }
    // The home trash keeps each item under files/<name> and its record under
    // info/<name>.trashinfo, following the freedesktop.org Trash layout.
    static QString trashed(const QString &name) { return platform::Trash::homeTrash() + "/files/" + name; }
    static QString trashInfo(const QString &name) { return platform::Trash::homeTrash() + "/info/" + name + ".trashinfo"; }

    platform::Window window;
    std::unique_ptr<BVTabViewController> tabs;
    platform::NavigationController *nav = nullptr;
    QTemporaryDir outside; // another program's folder
};

TEST_F(DesktopBrowserTest, TheKeyboardAloneOpensRenamesDeletesUndoesAndSearches)
{
    makeFile("Projects/plan.txt", "the plan");
    makeFile("notes.txt", "notes");
    makeFile("zebra.txt", "z");
    BVLocalTableViewController *root = showTabs(3);
    ASSERT_TRUE(waitUntil([&] { return focus() == root->mainTableView(); }))
        << "the keyboard starts in the rows";

    // Into a folder: its name typed, then Enter.
    type("pro");
    // Typing picks the row by a prefix that ignores case: "pro" finds "Projects".
    EXPECT_EQ(currentName(root), "Projects");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return top() != root && top()->listing().count() == 1; }));
    BVTableViewController *folder = top();
    ASSERT_TRUE(waitUntil([&] { return focus() == folder->mainTableView(); }));

    // A file opens with Enter and closes with Esc; Backspace goes back.
    key(Qt::Key_Down);
    EXPECT_EQ(currentName(folder), "plan.txt");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return tabs->presentedViewController() != nullptr; })) << "the file opened";
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !tabs->presentedViewController(); })) << "Esc closed it";
    ASSERT_TRUE(waitUntil([&] { return focus() == folder->mainTableView(); }))
        << "the keyboard is back in the rows";
    key(Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return top() == root; }));

    // F2: the name is selected without its extension; Enter renames.
    ASSERT_TRUE(waitUntil([&] { return focus() == root->mainTableView(); }));
    // Waiting longer than the keyboard input interval starts a new type-ahead, so "no" is not
    // appended to the earlier "pro".
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    type("no");
    ASSERT_EQ(currentName(root), "notes.txt");
    key(Qt::Key_F2);
    ASSERT_TRUE(alert());
    // The rename field takes the keyboard, and its selection covers the name without ".txt".
    auto *field = qobject_cast<QLineEdit *>(focus());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->selectedText(), "notes");
    // The typed text replaces the selection, so ".txt" stays and the file becomes memo.txt.
    type("memo");
    key(Qt::Key_Return);
    EXPECT_FALSE(alert());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(docPath("memo.txt")); }));
    ASSERT_TRUE(waitUntil([&] { return BrowserReadings::names(root).contains("memo.txt"); }));

    // Delete asks to move it to the Trash; Enter answers; Ctrl+Z brings it back.
    ASSERT_TRUE(waitUntil([&] { return focus() == root->mainTableView(); }));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    type("me");
    ASSERT_EQ(currentName(root), "memo.txt");
    key(Qt::Key_Delete);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Move memo.txt to the Trash?");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(docPath("memo.txt")); }));
    EXPECT_EQ(readFile(trashed("memo.txt")), "notes");
    // The .trashinfo record holds the original path percent-encoded, with "/" left as it is.
    EXPECT_TRUE(readFile(trashInfo("memo.txt")).contains("Path=" + QUrl::toPercentEncoding(docPath("memo.txt"), "/")));
    // Ctrl+Z is sent only once the keyboard is back inside the root's view, so the shortcut
    // reaches the browser.
    ASSERT_TRUE(waitUntil([&] { return focus() && root->view()->isAncestorOf(focus()); }));
    key(Qt::Key_Z, Qt::ControlModifier);
    // No wait here: the restore is done by the time key() has processed its events.
    EXPECT_EQ(readFile(docPath("memo.txt")), "notes");
    EXPECT_FALSE(QFile::exists(trashInfo("memo.txt")));
    ASSERT_TRUE(waitUntil([&] { return BrowserReadings::names(root).contains("memo.txt"); }));

    // Ctrl+F: the search screen; Down goes into the results, Enter chooses.
    key(Qt::Key_F, Qt::ControlModifier);
    // A QPointer becomes null if the search screen is destroyed, so the assert catches a screen
    // that never opened or has already gone.
    QPointer<SearchViewController> search = root->searchScreen();
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitUntil([&] { return focus() == search->searchBar(); }));
    type("zeb");
    BVTableViewController *results = root->resultsBrowser();
    ASSERT_TRUE(waitUntil([&] { return BrowserReadings::names(results) == QStringList{"zebra.txt"}; }));
    // Down moves the keyboard from the search field into the results list.
    key(Qt::Key_Down);
    EXPECT_EQ(focus(), results->mainTableView());
    key(Qt::Key_Return);
    // The result leads to its place and opens there.
    EXPECT_TRUE(waitUntil([&] {
        platform::ViewController *shown = tabs->presentedViewController();
        if (auto *wrapper = qobject_cast<platform::NavigationController *>(shown))
            shown = wrapper->topViewController();
        return shown && QString(shown->metaObject()->className()) == "TextDocumentViewController";
    }, 20000)) << "the chosen file opened; shown: "
               << (tabs->presentedViewController() ? tabs->presentedViewController()->metaObject()->className() : "none")
               << " over "
               << [&] {
                      // Evaluated only when the expectation fails, it names what the presented
                      // navigation controller shows on top.
                      auto *nav = qobject_cast<platform::NavigationController *>(tabs->presentedViewController());
                      return nav && nav->topViewController() ? nav->topViewController()->metaObject()->className()
                                                             : "nothing";
                  }()
               << ", alert: " << (alert() ? alert()->alertTitle().toStdString() : "none");
}

TEST_F(DesktopBrowserTest, TheQuestionSaysWhetherTheTrashOrPermanentDeletionFollows)
{
    struct Case {
        const char *what;
        bool permanent;
        QString title;
        QString message;
        bool inTrash;
    };
    const Case cases[] = {
        {"to the Trash (the default)", false, "Move a.txt to the Trash?", "You can put it back with Undo (Ctrl+Z).",
         true},
        {"for good (the setting)", true, "Are you sure you want to delete a.txt?\n", "You cannot undo this action.",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::standard().setBool(Pref::DeletePermanently, c.permanent);
        // The Trash is emptied before each case. Otherwise the a.txt trashed in the first case
        // would make the permanent case's inTrash==false check fail.
        QDir(platform::Trash::homeTrash()).removeRecursively();
        makeFile("a.txt", "a");
        BVLocalTableViewController *root = showTabs(1);
        root->deleteDocumentWithUrl(QUrl::fromLocalFile(docPath("a.txt")));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->alertTitle(), c.title);
        EXPECT_EQ(alert()->message(), c.message);
        // Presses the question's preferred action, as Enter would.
        ASSERT_TRUE(alert()->pressAction(alert()->preferredAction()));
        ASSERT_TRUE(waitUntil([&] { return !QFile::exists(docPath("a.txt")); }));
        EXPECT_EQ(QFile::exists(trashed("a.txt")), c.inTrash);
        // Only a move to the Trash leaves a notice that offers Undo.
        EXPECT_EQ(root->trashNotice() != nullptr, c.inTrash) << "the notice with Undo";
        EXPECT_TRUE(waitUntil([&] { return root->listing().count() == 0; }));
        // The tabs are dropped, so the next case's showTabs builds a browser that reads the
        // changed preference afresh.
        window.setRootViewController(nullptr);
        tabs.reset();
    }
}

TEST_F(DesktopBrowserTest, SeveralItemsGoToTheTrashAndTheNoticesUndoBringsThemAllBack)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        makeFile(name, name);
    BVLocalTableViewController *root = showTabs(3);
    root->pushedNewBtn();
    // A second Ctrl+A keeps all three selected and does not toggle the selection off.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(root->selectedEntries().size(), 3);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(root->selectedEntries().size(), 3) << "Ctrl+A selects all, again and again";
    key(Qt::Key_Delete);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Move 3 items to the Trash?");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root->listing().count() == 0; }));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(readFile(trashed(name)), name);
    ASSERT_TRUE(root->trashNotice());
    auto *undo = root->trashNotice()->findChild<QAbstractButton *>("undoButton");
    ASSERT_TRUE(undo);
    QTest::mouseClick(undo, Qt::LeftButton);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(readFile(docPath(name)), name);
    EXPECT_TRUE(waitUntil([&] { return root->listing().count() == 3; }));
    // After one Undo there is nothing left to undo.
    EXPECT_FALSE(BVTableViewController::canUndoDeletion()) << "undone once";
}

TEST_F(DesktopBrowserTest, AnItemNoTrashCanTakeIsKeptUntilThePersonSaysDeleteForGood)
{
    makeFile("keep.txt", "k");
    // The documents lie on a volume whose trash cannot be made.
    const QString top = documents();
    // A plain file named .Trash-<uid> at the top of the documents takes the name a per-volume
    // trash folder would need, so none can be created there.
    QFile blocker(top + "/.Trash-" + QString::number(::getuid()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // For any path under the documents the probe reports the documents folder as the volume top,
    // and for other paths it reports none.
    platform::Trash::setVolumeProbeForTesting([top](const QString &path) -> std::optional<QString> {
        if (path.startsWith(top + "/"))
            return top;
        return std::nullopt;
    });
    BVLocalTableViewController *root = showTabs(1);
    // The Cancel pass comes first and keeps the file, so the Delete pass still has it to delete.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "deleted for good" : "kept");
        root->deleteDocumentWithUrl(QUrl::fromLocalFile(docPath("keep.txt")));
        ASSERT_TRUE(alert());
        ASSERT_TRUE(alert()->pressAction("Move to Trash"));
        // The second question comes only after the move to the Trash has been tried and failed,
        // hence the wait.
        ASSERT_TRUE(waitUntil([&] { return alert() && alert()->alertTitle().contains("cannot be moved to the Trash"); }));
        EXPECT_EQ(alert()->alertTitle(), "keep.txt cannot be moved to the Trash. Delete it permanently?");
        EXPECT_TRUE(QFile::exists(docPath("keep.txt")));
        ASSERT_TRUE(alert()->pressAction(confirm ? "Delete" : "Cancel"));
        if (confirm)
            EXPECT_TRUE(waitUntil([&] { return !QFile::exists(docPath("keep.txt")); }));
        else
            EXPECT_EQ(readFile(docPath("keep.txt")), "k");
    }
}

TEST_F(DesktopBrowserTest, CopyCutAndPasteFilesWithinBrevaneAndWithFileManagers)
{
    makeFile("a.txt", "a");
    makeFolder("Inside");
    BVLocalTableViewController *root = showTabs(2);
    ASSERT_TRUE(waitUntil([&] { return focus() == root->mainTableView(); }));
    type("a");
    ASSERT_EQ(currentName(root), "a.txt");
    key(Qt::Key_C, Qt::ControlModifier);
    // Starts true, so the check below proves the call itself set it to false for a copy.
    bool cut = true;
    EXPECT_EQ(platform::FileClipboard::filesOnClipboard(&cut), QList<QUrl>{QUrl::fromLocalFile(docPath("a.txt"))});
    EXPECT_FALSE(cut);
    // File managers read "copy" or "cut", a newline and then the file URLs.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files"),
              "copy\n" + QUrl::fromLocalFile(docPath("a.txt")).toEncoded());

    // Pasted into a folder: a copy; into its own folder: the name is asked.
    root->mainTableView()->tapRow({0, int(root->indexOfEntryWithFileURL(QUrl::fromLocalFile(docPath("Inside"))))});
    ASSERT_TRUE(waitUntil([&] { return top() != root; }));
    BVTableViewController *inside = top();
    ASSERT_TRUE(waitUntil([&] { return focus() == inside->mainTableView(); }));
    key(Qt::Key_V, Qt::ControlModifier);
    // The copy is made in place: the name shows before its bytes are in.
    EXPECT_TRUE(waitUntil([&] { return readFile(docPath("Inside/a.txt")) == "a"; }));
    EXPECT_TRUE(QFile::exists(docPath("a.txt")));
    ASSERT_TRUE(waitUntil([&] { return focus() == inside->mainTableView(); }));
    // The second paste into the same folder collides with the existing a.txt. The "Exists"
    // question then offers a free name in its first text field, and Return accepts it.
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; })) << "a.txt is taken there";
    EXPECT_EQ(alert()->alertTitle(), "Exists");
    ASSERT_TRUE(alert()->actions().last()->isEnabled()) << "a free name is offered";
    const QString offered = alert()->textFields().value(0)->text();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(docPath("Inside/" + offered)); })) << offered.toStdString();

    // A file manager's cut: moved in, and the clipboard no longer offers it.
    QFile theirs(outside.path() + "/from elsewhere.txt");
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("theirs");
    theirs.close();
    // setMimeData below gives the clipboard ownership of this object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData("x-special/gnome-copied-files",
                  "cut\n" + QUrl::fromLocalFile(theirs.fileName()).toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(waitUntil([&] { return focus() == inside->mainTableView(); }));
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(docPath("Inside/from elsewhere.txt")); }));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(theirs.fileName()); })) << "a cut moves";
    EXPECT_TRUE(platform::FileClipboard::filesOnClipboard().isEmpty());
}

TEST_F(DesktopBrowserTest, FilesDroppedFromAFileManagerAreCopiedIntoTheFolderUnderThePointer)
{
    makeFolder("Target");
    makeFile("b.txt");
    BVLocalTableViewController *root = showTabs(2);
    QFile theirs(outside.path() + "/dropped.txt");
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("dropped");
    theirs.close();
    platform::ListView *list = root->mainTableView();
    // Lays out the rows first so their rectangles are valid before points are taken from them.
    list->layoutIfNeeded();
    const auto pointAt = [&](const QString &name) {
        const int row = int(root->indexOfEntryWithFileURL(QUrl::fromLocalFile(docPath(name))));
        // Row rectangles are in the list widget's coordinates, and the drag events go to the
        // viewport, so each row's centre is mapped into the viewport.
        return list->widget()->mapTo(list->viewport(), list->rectForRow({0, row}).center());
    };
    struct Case {
        const char *what;
        QPoint at;
        QString landsAt;
    };
    const Case cases[] = {
        {"on a folder", pointAt("Target"), "Target/dropped.txt"},
        {"on a file: the folder shown", pointAt("b.txt"), "dropped.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        // A web link next to the file does not get the drop refused.
        data.setUrls({QUrl::fromLocalFile(theirs.fileName()), QUrl("https://example.org/not-a-file")});
        QDragEnterEvent enter(c.at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted()) << "files are welcome";
        QDropEvent drop(QPointF(c.at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The drop is done as a copy even when a move is also offered.
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        // Dropping on a folder puts the file inside it. Dropping on a file puts it in the folder
        // being shown, here the documents root.
        EXPECT_TRUE(waitUntil([&] { return readFile(docPath(c.landsAt)) == "dropped"; })) << c.landsAt.toStdString();
        EXPECT_TRUE(QFile::exists(theirs.fileName())) << "copied, not taken";
    }
    // Text is no file: refused.
    QMimeData text;
    text.setText("just words");
    // Text alone is refused as early as the drag entering.
    QDragEnterEvent enter(pointAt("Target"), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(DesktopBrowserTest, TheSortBarIsInSightOnAPadAndAboveTheFirstRowOnAPhone)
{
    makeFile("Sub/inner.txt");
    makeFile("a.txt");
    for (const auto idiom : {platform::Device::Idiom::Pad, platform::Device::Idiom::Phone}) {
        const bool phone = idiom == platform::Device::Idiom::Phone;
        SCOPED_TRACE(phone ? "phone" : "pad");
        platform::Device::setIdiom(idiom);
        BVLocalTableViewController *root = showTabs(2);
        // The phone hides the header and its sort control from the start, and the pad shows them.
        EXPECT_EQ(root->isHeaderHidden(), phone) << "at start";
        EXPECT_EQ(root->sortSegmentedControl()->isVisible(), !phone);
        // After a pulled refresh and a reload the header keeps the hidden state it had.
        root->pulledRefresh();
        ASSERT_TRUE(waitUntil([&] { return !LocalFolderLoader::reloadInProgress(); }));
        root->reloadData();
        EXPECT_EQ(root->isHeaderHidden(), phone) << "after a reload";
        root->mainTableView()->tapRow({0, int(root->indexOfEntryWithFileURL(QUrl::fromLocalFile(docPath("Sub"))))});
        ASSERT_TRUE(waitUntil([&] { return top() != root && top()->listing().count() == 1; }));
        EXPECT_EQ(top()->isHeaderHidden(), phone) << "in a sub-folder";
        // A drag that ends scrolled down hides it only on the phone.
        top()->scrollViewDidEndDragging(200);
        EXPECT_EQ(top()->isHeaderHidden(), phone);
        // The tabs are dropped so the next idiom starts fresh, and TearDown sets the idiom back to
        // Pad.
        window.setRootViewController(nullptr);
        tabs.reset();
    }
}
