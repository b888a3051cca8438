#include "CoordinatorFixture.h"

#include "components/fileaccess/TimedFileAccess.h"

#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QTest>

using namespace platform;

// ---- Rename

TEST_F(CoordinatorTest, RenameKeepsAHiddenExtensionAndPlacesTheCaretBeforeAShownOne)
{
    // taken.txt exists so that typing its name shows Rename disabled for a taken name.
    makeFile(QStringLiteral("taken.txt"));
    struct Case {
        bool showExtensions;
        QString shown;
        int caret; // -1: not checked
        QString typed;
        QString result;
    };
    // The cases chain through current. First, a.txt is renamed with extensions hidden: the field
    // shows "a", and typing "b" gives b.txt because the hidden ".txt" is kept. Then b.txt is
    // renamed with extensions shown, and the typed ".md" replaces ".txt".
    const Case cases[] = {
        {false, "a", -1, "b", "b.txt"},
        {true, "b.txt", 1, "c.md", "c.md"},
    };
    QString current = makeFile(QStringLiteral("a.txt"), "content");
    for (const Case &c : cases) {
        setBool(Pref::ShowFileExtensions, c.showExtensions);
        // Clearing makes waitFinished wait for this case's notification rather than the previous
        // case's.
        browser->finished.clear();
        // Fetching the entry before the rename creates the browser's FileInfo for the old path.
        // The notification must hand back this same object.
        const FileInfoPtr entry = browser->infoOfEntryWithFileURL(QUrl::fromLocalFile(current));
        bv->renameDocument(QUrl::fromLocalFile(current), nullptr);
        AlertController *alert = waitAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Rename"));
        EXPECT_EQ(actionTitles(alert), QStringList({"Cancel", "Rename"}));
        QLineEdit *field = alert->textFields().value(0);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("New Filename"));
        // A caret of -1 marks the hidden-extension case, where the whole field is selected
        // instead.
        if (c.caret >= 0) {
            // The name is selected up to the extension: typing replaces it.
            EXPECT_EQ(field->cursorPosition(), c.caret);
            // For "b.txt" with a caret of 1, the selection is "b", so typing replaces only the
            // name and the extension stays.
            EXPECT_EQ(field->selectedText(), c.shown.left(c.caret));
        } else {
            EXPECT_EQ(field->selectedText(), c.shown) << "a name without its extension is selected whole";
        }
        AlertAction *rename = alert->actions().last();
        // The field starts with the item's own name, which counts as taken, so Rename begins
        // disabled.
        EXPECT_FALSE(rename->isEnabled()) << "its own name is taken";
        // Live validation: a taken name, an empty one, then a free one.
        field->setText(c.showExtensions ? QStringLiteral("taken.txt") : QStringLiteral("taken"));
        EXPECT_FALSE(rename->isEnabled());
        field->clear();
        EXPECT_FALSE(rename->isEnabled());
        // Names that are not one path component would move the item elsewhere.
        for (const char *notAName : {"..", ".", "sub/b", "../b"}) {
            field->setText(QString::fromLatin1(notAName));
            EXPECT_FALSE(rename->isEnabled()) << notAName;
        }
        field->clear();
        // Typing a free name through keyClicks enables Rename.
        QTest::keyClicks(field, c.typed);
        EXPECT_TRUE(rename->isEnabled());
        ASSERT_TRUE(alert->pressAction(rename));
        ASSERT_TRUE(waitFinished());
        // A rename finishes with action 1 and the one entry it renamed.
        EXPECT_EQ(action(browser->finished.first()), 1);
        const QVariantList files = browser->finished.first().value(QStringLiteral("files")).toList();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files.first().value<FileInfoPtr>(), entry) << "the browser's entry from before the rename";
        const QString renamed = docPath(c.result);
        EXPECT_FALSE(FileManager::exists(current));
        EXPECT_EQ(readFile(renamed), QByteArray("content"));
        // The next case renames the file under its new name.
        current = renamed;
    }
    EXPECT_FALSE(bv->batchActionActive()) << "rename does not set the batch flag";

    // An item the browser does not list: "files" is empty; Cancel renames nothing.
    browser->knowsEverything = false;
    // With knowsEverything off and the cache emptied, infoOfEntryWithFileURL returns null for
    // every path, so the rename has no entry to report.
    browser->m_entries.clear();
    browser->finished.clear();
    bv->renameDocument(QUrl::fromLocalFile(current), nullptr);
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    alert->textFields().first()->setText(QStringLiteral("d.md"));
    ASSERT_TRUE(alert->pressAction(QStringLiteral("Rename")));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(browser->finished.first().value(QStringLiteral("files")).toList().size(), 0);
    // The "files" key is still present, holding an empty list.
    EXPECT_TRUE(browser->finished.first().contains(QStringLiteral("files")));
    bv->renameDocument(QUrl::fromLocalFile(docPath("d.md")), nullptr);
    alert = waitAlert();
    ASSERT_TRUE(alert);
    alert->textFields().first()->setText(QStringLiteral("e.md"));
    // Cancel must neither rename the file nor post a notification. idle gives any stray work 200
    // ms to show up before the checks.
    alert->pressAction(QStringLiteral("Cancel"));
    idle(200);
    EXPECT_TRUE(FileManager::exists(docPath("d.md")));
    // Still only the notification from the d.md rename.
    EXPECT_EQ(browser->finished.size(), 1);
}

TEST_F(CoordinatorTest, CaretAndSelectionOfATextInput)
{
    QLineEdit field(QStringLiteral("Report.pdf"));
    // selectTextForInput takes a start and a length. A length of 0 puts only the caret at 6, just
    // before ".pdf", while (0, 6) selects "Report".
    BVDelegate::selectTextForInput(&field, 6, 0);
    EXPECT_EQ(field.cursorPosition(), 6);
    EXPECT_FALSE(field.hasSelectedText());
    BVDelegate::selectTextForInput(&field, 0, 6);
    EXPECT_EQ(field.selectedText(), QStringLiteral("Report"));
}

// ---- Move

TEST_F(CoordinatorTest, AFolderCannotMoveIntoItself)
{
    const QString folder = makeFolder(QStringLiteral("Projects"));
    const QString inner = makeFolder(QStringLiteral("Projects/Inner"));
    // Both the folder itself and a folder inside it are refused with the same alert.
    for (const QString &destination : {folder, inner}) {
        bv->moveDocument(browser.get(), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(destination));
        // The error is presented on the sending browser's screen, not on the coordinator's.
        ASSERT_TRUE(waitUntil([&] { return browser->screen.presentedViewController() != nullptr; }));
        auto *alert = qobject_cast<AlertController *>(browser->screen.presentedViewController());
        ASSERT_TRUE(alert) << "shown on the browser";
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Move Error"));
        // The message names the moved folder after a line break.
        EXPECT_EQ(alert->message(), QStringLiteral("A Folder cannot be moved into itself.\n Projects"));
        alert->pressAction(0);
        // Dismissing the alert leaves no batch flag and no overlay behind, and no finished
        // notification is ever posted.
        EXPECT_FALSE(bv->batchActionActive());
        EXPECT_FALSE(bv->hudShown());
    }
    EXPECT_TRUE(FileManager::isDirectory(inner)) << "nothing moved";
    EXPECT_TRUE(browser->finished.isEmpty());
}

TEST_F(CoordinatorTest, SingleMoveSkipsItsOwnFolderAndMovesElsewhere)
{
    const QString file = makeFile(QStringLiteral("note.txt"), "n");
    const QString target = makeFolder(QStringLiteral("Target"));
    struct Case {
        QString destination;
        QString endsAt;
    };
    // Moving into the folder the file already sits in leaves it in place but still finishes with
    // action 4 and the entry. The second case really moves it.
    const Case cases[] = {{documents(), file}, {target, target + "/note.txt"}};
    for (const Case &c : cases) {
        browser->finished.clear();
        bv->moveDocument(browser.get(), QUrl::fromLocalFile(file), QUrl::fromLocalFile(c.destination));
        ASSERT_TRUE(waitFinished());
        EXPECT_EQ(action(browser->finished.first()), 4);
        EXPECT_EQ(StandInBrowser::filePaths(browser->finished.first()), QStringList{file});
        // This flag was recorded by the fixture's early observer before any browser cleared it,
        // and shows the move had set the batch flag.
        EXPECT_TRUE(browser->batchActiveWhenFinished.last());
        EXPECT_EQ(readFile(c.endsAt), QByteArray("n"));
    }
    EXPECT_EQ(bv->tableSender(), browser.get());
    EXPECT_TRUE(waitUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }))
        << "input is back once the overlay is hidden";
}

TEST_F(CoordinatorTest, MoveOntoATakenNameAsks)
{
    const QString target = makeFolder(QStringLiteral("Target"));
    const QString file = makeFile(QStringLiteral("same.txt"), "moving");
    makeFile(QStringLiteral("Target/same.txt"), "staying");
    // Extensions are hidden, so the prompt's field works on names without ".txt".
    setBool(Pref::ShowFileExtensions, false);

    // directorySelected is the picker's answer: the destination folder and the items chosen for
    // it.
    bv->directorySelected(QUrl::fromLocalFile(target), {QUrl::fromLocalFile(file)});
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Exists"));
    EXPECT_EQ(alert->message(), QStringLiteral("same.txt already exists at Target."));
    // The last action starts disabled because the field holds the taken name.
    EXPECT_FALSE(alert->actions().last()->isEnabled());
    alert->pressAction(QStringLiteral("Cancel"));
    // Cancel ends the move with no notification, no batch flag, and the source untouched.
    idle(200);
    EXPECT_FALSE(bv->batchActionActive());
    EXPECT_TRUE(browser->finished.isEmpty());
    EXPECT_EQ(readFile(file), QByteArray("moving"));

    bv->directorySelected(QUrl::fromLocalFile(target), {QUrl::fromLocalFile(file)});
    alert = waitAlert();
    ASSERT_TRUE(alert);
    // The alert can appear while input is still ignored, so typing waits until input is accepted
    // again.
    ASSERT_TRUE(waitUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }))
        << "the prompt takes input";
    QLineEdit *field = alert->textFields().first();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("other")); // extensions hidden: ".txt" is kept
    ASSERT_TRUE(alert->pressAction(QStringLiteral("Rename")));
    ASSERT_TRUE(waitFinished());
    // The file arrives under the new name, and the file already there keeps its content.
    EXPECT_EQ(readFile(target + "/other.txt"), QByteArray("moving"));
    EXPECT_EQ(readFile(target + "/same.txt"), QByteArray("staying"));
    EXPECT_FALSE(FileManager::exists(file));
}

TEST_F(CoordinatorTest, CancelDuringABatchMoveEndsItWithAllCollectedEntries)
{
    const QString target = makeFolder(QStringLiteral("Target"));
    const QString one = makeFile(QStringLiteral("one.txt"), "1");
    const QString two = makeFile(QStringLiteral("two.txt"), "2");
    const QString three = makeFile(QStringLiteral("three.txt"), "3");
    // The second item is busy elsewhere, so the batch waits on it.
    IntentHold hold(two);
    bv->directorySelected(QUrl::fromLocalFile(target),
                          {QUrl::fromLocalFile(one), QUrl::fromLocalFile(two), QUrl::fromLocalFile(three)});
    // The test proceeds once one.txt has moved and the batch is waiting on two.txt's coordination.
    ASSERT_TRUE(waitUntil(
        [&] { return FileManager::exists(target + "/one.txt") && TimedFileAccess::hasPendingCoordination(); }));
    EXPECT_TRUE(bv->batchActionActive());
    // During the batch the batch flag is set and input is ignored.
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
    bv->hudWasCancelled(); // the tap on the overlay
    // The cancel finishes the batch while two.txt is still held. The hold is released only
    // afterwards, so the notification cannot come from two.txt moving.
    ASSERT_TRUE(waitFinished());
    hold.release();
    EXPECT_EQ(action(browser->finished.first()), 4);
    // The finished list holds every collected entry, including the two that never moved.
    EXPECT_EQ(StandInBrowser::filePaths(browser->finished.first()), QStringList({one, two, three}));
    EXPECT_EQ(readFile(two), QByteArray("2"));
    EXPECT_EQ(readFile(three), QByteArray("3"));
    idle(200);
    EXPECT_EQ(topAlert(), nullptr) << "a cancel is not an error";
    // Releasing the hold must not bring a second notification.
    EXPECT_EQ(browser->finished.size(), 1);
}

TEST_F(CoordinatorTest, FailedMoveReportsTheEntriesHandledSoFar)
{
    const QString target = makeFolder(QStringLiteral("Target"));
    const QString one = makeFile(QStringLiteral("one.txt"), "1");
    // gone.txt is never created, so moving it fails.
    const QString gone = docPath(QStringLiteral("gone.txt"));
    const QString three = makeFile(QStringLiteral("three.txt"), "3");
    bv->directorySelected(QUrl::fromLocalFile(target),
                          {QUrl::fromLocalFile(one), QUrl::fromLocalFile(gone), QUrl::fromLocalFile(three)});
    ASSERT_TRUE(waitFinished());
    // The report lists entries up to and including the failing one. three.txt is absent because
    // the batch stops there.
    EXPECT_EQ(StandInBrowser::filePaths(browser->finished.first()), QStringList({one, gone}));
    // Unlike a cancel, a failure raises an alert.
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->alertTitle().isEmpty());
    alert->pressAction(0);
    EXPECT_TRUE(FileManager::exists(target + "/one.txt"));
    EXPECT_TRUE(FileManager::exists(three)) << "nothing after the failure moves";
}

TEST_F(CoordinatorTest, LocalMoveChoosesItsFolderInTheDestinationBrowser)
{
    makeFolder(QStringLiteral("Target"));
    const QString one = makeFile(QStringLiteral("one.txt"), "1");
    const QString two = makeFile(QStringLiteral("two.txt"), "2");
    const QList<QUrl> files = fileURLs({one, two});

    // The picker opens as a navigation stack presented on the coordinator's own controller.
    bv->openLocalMoveDocumentPicker(nullptr, files);
    auto *nav = qobject_cast<NavigationController *>(bv->controller()->presentedViewController());
    ASSERT_TRUE(nav);
    auto *top = BrowseDestinationTableViewTableViewController::topLevelOf(nav);
    ASSERT_TRUE(top);
    // The first file's path is the source, and all the files travel together as the multi-action
    // set.
    EXPECT_EQ(top->sourcePath(), one);
    EXPECT_EQ(top->multiActionFiles(), files);
    // Row 0 of the top level pushes the Documents browser.
    top->tableView()->tapRow({0, 0});
    auto *docs = qobject_cast<BrowseDestinationTableViewTableViewController *>(nav->topViewController());
    ASSERT_TRUE(docs && docs != top);
    EXPECT_EQ(docs->path(), documents());
    // Select is off in Documents because both files already live there.
    EXPECT_FALSE(docs->selectButton()->isEnabled()) << "the items are there already";
    // Tapping Target's row pushes its browser, whose select button starts the move.
    docs->tableView()->tapRow({0, docs->files().indexOf(QUrl::fromLocalFile(docPath("Target")))});
    auto *target = qobject_cast<BrowseDestinationTableViewTableViewController *>(nav->topViewController());
    ASSERT_TRUE(target && target != docs);
    ASSERT_TRUE(target->selectButton()->trigger());

    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(action(browser->finished.first()), 4);
    EXPECT_EQ(readFile(docPath("Target/one.txt")), QByteArray("1"));
    EXPECT_EQ(readFile(docPath("Target/two.txt")), QByteArray("2"));
    // Finishing the move dismisses the picker.
    EXPECT_EQ(bv->controller()->presentedViewController(), nullptr) << "the browser is closed";

    // An external entry is judged by where its local copy lives.
    const QString moved = docPath("Target/one.txt");
    const QString local = makeFile(QStringLiteral("Elsewhere/one.txt"), "1");
    FileInfoPtr entry = browser->infoOfEntryWithFileURL(QUrl::fromLocalFile(moved));
    entry->external = true;
    entry->localURL = QUrl::fromLocalFile(local);
    bv->openLocalMoveDocumentPicker(nullptr, {QUrl::fromLocalFile(moved)});
    nav = qobject_cast<NavigationController *>(bv->controller()->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(BrowseDestinationTableViewTableViewController::topLevelOf(nav)->sourcePath(), local);
    // Cancelling dismisses the picker without a move.
    BrowseDestinationTableViewTableViewController::topLevelOf(nav)->cancel();
    EXPECT_EQ(bv->controller()->presentedViewController(), nullptr);
}
