/*
 * Tests the coordinator fixture's bv on its smaller duties: turning coordination errors into
 * alerts, coordinated read and write under a held file, and passing edit, delete and scroll
 * requests to the fixture's recording browser. It also covers sharing and the reset done at
 * start-up. Each test calls bv, then checks what it leaves behind: an alert (waitAlert waits for
 * one to appear, topAlert looks only at the present), the HUD flag, and the browser's records.
 */
#include "CoordinatorFixture.h"

#include "components/fileaccess/TimedFileAccess.h"

#include "platform/foundation/Dispatch.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace platform;

// The case table pins down the rule. A default Error, a user cancel, and a timeout while
// coordination was cancelled are all silent. A timeout without cancellation shows its own
// description. An NSLocalizedDescription entry in userInfo wins over the plain text. The return
// value is true exactly when a message is shown, and the HUD is hidden before that alert appears.
TEST_F(CoordinatorTest, ErrorMessageRuleOfCoordinatedAccess)
{
    Error withKey = Error::make(Error::CocoaDomain, Error::FileReadUnknown, QStringLiteral("plain"));
    withKey.userInfo.insert(QStringLiteral("NSLocalizedDescription"), QStringLiteral("from the key"));
    struct Case {
        Error error;
        bool coordinationCanceled;
        QString shown; // empty: no message
    };
    const Case cases[] = {
        {Error(), false, {}},
        {Error::cancelled(), false, {}},
        {TimedFileAccess::timeoutError(), true, {}},
        {TimedFileAccess::timeoutError(), false, TimedFileAccess::timeoutError().description},
        {withKey, false, QStringLiteral("from the key")},
    };
    for (const Case &c : cases) {
        bv->setCoordinationCanceled(c.coordinationCanceled);
        bv->showHUD(nullptr, QStringLiteral("Working"), QString(), false, 0);
        EXPECT_EQ(bv->reportCoordinationError(c.error), !c.shown.isEmpty());
        // A silent case can only check that no alert exists now, while a shown case has to wait
        // for the alert to arrive.
        AlertController *alert = c.shown.isEmpty() ? topAlert() : waitAlert();
        if (c.shown.isEmpty()) {
            EXPECT_EQ(alert, nullptr);
            EXPECT_TRUE(bv->hudShown());
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error!"));
            EXPECT_EQ(alert->message(), c.shown);
            EXPECT_FALSE(bv->hudShown()) << "the overlay goes first";
            alert->pressAction(0);
        }
        // Hides the HUD so that every case starts from the same state.
        bv->hideHUD(nullptr);
    }
    bv->setCoordinationCanceled(false);
}

// While IntentHold keeps the file busy, the read waits past 400 ms without completing. Once the
// hold's scope ends, it runs the method off the main thread and completes with a default Error,
// which tests false.
TEST_F(CoordinatorTest, CoordinatedReadWaitsWithoutLimitAndACancelIsSilent)
{
    const QString path = makeFile(QStringLiteral("busy.txt"), "x");
    const QUrl url = QUrl::fromLocalFile(path);
    std::atomic<bool> methodRan{false}, done{false}, methodOnMain{false};
    Error result;
    auto method = [&](const QUrl &u) {
        methodOnMain = Dispatch::isMainThread();
        methodRan = u == url;
    };
    auto completion = [&](const Error &e) {
        result = e;
        done = true;
    };

    {
        IntentHold hold(path);
        bv->coordReadFileAction(nullptr, url, BVDelegate::ReadingWithoutChanges, method, completion);
        idle(400); // no time limit: still waiting
        EXPECT_FALSE(done);
        EXPECT_TRUE(bv->cloudAccess() != nullptr);
    }
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(methodRan);
    EXPECT_FALSE(methodOnMain);
    EXPECT_FALSE(result);

    // The overlay's tap cancels the waiting coordination: no method, no message.
    done = methodRan = false;
    IntentHold hold(path);
    bv->showHUD(nullptr, QStringLiteral("Waiting"), QString(), true, 0);
    bv->coordWriteFileAction(nullptr, url, BVDelegate::WritingForReplacing, method, completion);
    // Cancels only once the coordination is actually pending, so the tap cancels the wait instead
    // of arriving before it.
    ASSERT_TRUE(waitUntil([] { return TimedFileAccess::hasPendingCoordination(); }));
    bv->hudWasCancelled();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(result.isUserCancelled());
    EXPECT_FALSE(methodRan);
    idle(200);
    EXPECT_EQ(topAlert(), nullptr);
    // This hold lives until the end of the function, so it is released here by hand.
    hold.release();
}

// The method receives the read URL and the write URL in the order they were passed in.
TEST_F(CoordinatorTest, ReadWriteCoordinatesBothURLs)
{
    const QString from = makeFile(QStringLiteral("from.txt"), "f");
    const QString to = docPath(QStringLiteral("to.txt"));
    std::atomic<bool> done{false};
    QList<QUrl> seen;
    bv->coordReadWriteFileAction(
        nullptr, QUrl::fromLocalFile(from), BVDelegate::ReadingResolvesSymbolicLink, QUrl::fromLocalFile(to),
        BVDelegate::WritingForReplacing,
        [&](const QUrl &a, const QUrl &b) {
            seen = {a, b};
        },
        [&](const Error &) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(seen, QList<QUrl>({QUrl::fromLocalFile(from), QUrl::fromLocalFile(to)}));
}

// editDocument hands the browser the tuple (url, -1, false). The HUD stays up only when the
// browser reports that the file opened. deleteDocuments passes the whole list on and removes
// nothing itself.
TEST_F(CoordinatorTest, EditAndDeleteGoToTheBrowser)
{
    const QUrl url = QUrl::fromLocalFile(makeFile(QStringLiteral("doc.txt")));
    for (bool opened : {true, false}) {
        browser->edited.clear();
        browser->editAnswer = opened;
        bv->showHUD(nullptr, QStringLiteral("Opening"), QString(), false, 0);
        bv->editDocument(url, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !browser->edited.isEmpty(); }));
        EXPECT_EQ(browser->edited.first(), std::make_tuple(url, -1, false));
        EXPECT_EQ(bv->hudShown(), opened) << "the overlay goes when the file does not open";
        bv->hideHUD(nullptr);
    }
    const QList<QUrl> items{url, QUrl::fromLocalFile(docPath("other.txt"))};
    bv->deleteDocuments(nullptr, items);
    EXPECT_EQ(browser->deleted, QList<QList<QUrl>>{items});
    EXPECT_TRUE(FileManager::exists(url.toLocalFile())) << "the coordinator deletes nothing itself";
}

// Sharing a file that is only local ends in an "Error" alert that names the file, with the HUD
// hidden.
TEST_F(CoordinatorTest, PublicLinkOfALocalFileFails)
{
    const QUrl url = QUrl::fromLocalFile(makeFile(QStringLiteral("local.txt")));
    bv->shareDocument(url, nullptr);
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error"));
    EXPECT_EQ(alert->message(), QStringLiteral("Sharing of local.txt failed."));
    EXPECT_FALSE(bv->hudShown());
    alert->pressAction(0);
}

// The share sheet previews the text, and its copy activity puts that text on the clipboard.
TEST_F(CoordinatorTest, ShareSheetCopiesAText)
{
    bv->showActivityViewController(nullptr, QStringLiteral("shared text"));
    ASSERT_TRUE(waitUntil([&] { return bv->activityController() && !bv->hudShown(); }));
    platform::ActivityViewController *sheet = bv->activityController();
    EXPECT_EQ(sheet->previewItem(), QVariant(QStringLiteral("shared text")));
    ASSERT_TRUE(sheet->chooseActivity(platform::ActivityViewController::TypeCopyToPasteboard));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("shared text"));
}

// During the notification, scrollToFile holds the path. It is empty again afterwards, and an empty
// path sends nothing to the browser.
TEST_F(CoordinatorTest, ScrollNotificationCarriesThePath)
{
    QString during;
    NotificationCenter::defaultCenter().addObserver(this, Notify::ScrollTableToFile, {},
                                                    [&](const Notification &) { during = bv->scrollToFile(); });
    bv->scrollTableToFile(QString());
    bv->scrollTableToFile(docPath("x.txt"));
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(browser->scrolledTo, QStringList{docPath("x.txt")}) << "an empty path posts nothing";
    EXPECT_EQ(during, docPath("x.txt"));
    EXPECT_TRUE(bv->scrollToFile().isEmpty());
}

// initBVDelegate stores the controller and resets the batch flag, the chosen flag, the URL, the
// compress flag and the cloud access.
TEST_F(CoordinatorTest, StartUpClearsTheActionFields)
{
    bv->setBatchActionActive(true);
    bv->setFileChosen(true);
    bv->setTheUrl(QUrl::fromLocalFile(docPath("x")));
    bv->setCompressAttachments(true);
    bv->initBVDelegate(tab);
    EXPECT_EQ(bv->controller(), tab);
    EXPECT_FALSE(bv->batchActionActive());
    EXPECT_FALSE(bv->fileChosen());
    EXPECT_TRUE(bv->theUrl().isEmpty());
    EXPECT_FALSE(bv->compressAttachments());
    EXPECT_EQ(bv->cloudAccess(), nullptr);
    EXPECT_EQ(bv->mainWindow(), static_cast<QWidget *>(app->window()));
}
