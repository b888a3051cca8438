#include "CoordinatorFixture.h"

#include "components/fileaccess/TimedFileAccess.h"
#include "components/zip/ZipArchive.h"
#include "icloud/RBiCloud.h"

#include "platform/foundation/Dispatch.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

using namespace platform;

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
        bv->hideHUD(nullptr);
    }
    bv->setCoordinationCanceled(false);
}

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
    ASSERT_TRUE(waitUntil([] { return TimedFileAccess::hasPendingCoordination(); }));
    bv->hudWasCancelled();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(result.isUserCancelled());
    EXPECT_FALSE(methodRan);
    idle(200);
    EXPECT_EQ(topAlert(), nullptr);
    hold.release();
}

TEST_F(CoordinatorTest, ReadWriteCoordinatesBothURLs)
{
    const QString from = makeFile(QStringLiteral("from.txt"), "f");
    const QString to = docPath(QStringLiteral("to.txt"));
    std::atomic<bool> done{false};
    QList<QUrl> seen;
    bv->coordReadWriteFileAction(
        nullptr, QUrl::fromLocalFile(from), BVDelegate::ReadingResolvesSymbolicLink, QUrl::fromLocalFile(to),
        BVDelegate::WritingForReplacing, [&](const QUrl &a, const QUrl &b) { seen = {a, b}; },
        [&](const Error &) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(seen, QList<QUrl>({QUrl::fromLocalFile(from), QUrl::fromLocalFile(to)}));
}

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

TEST_F(CoordinatorTest, ShareSheetStandInCopiesTheText)
{
    bv->showActivityViewController(nullptr, QStringLiteral("shared text"));
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("shared text"));
    EXPECT_EQ(alert->message(), QStringLiteral("shared text"));
    alert->pressAction(0);
}

TEST_F(CoordinatorTest, ScrollNotificationCarriesThePath)
{
    QString during;
    NotificationCenter::defaultCenter().addObserver(this, BVDelegate::ScrollTableToFile, {},
                                                    [&](const Notification &) { during = bv->scrollToFile(); });
    bv->scrollTableToFile(QString());
    bv->scrollTableToFile(docPath("x.txt"));
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(browser->scrolledTo, QStringList{docPath("x.txt")}) << "an empty path posts nothing";
    EXPECT_EQ(during, docPath("x.txt"));
    EXPECT_TRUE(bv->scrollToFile().isEmpty());
}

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

// A signed-in drive with one document the server knows.
class CoordinatorCloudTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        auto &drive = CloudDrive::shared();
        if (!drive.isSignedIn())
            ASSERT_FALSE(drive.signIn());
        drive.setDefaultContainer(RBiCloud::DefaultContainerIdentifier, RBiCloud::DefaultContainerName);
        const QString container = drive.urlForUbiquityContainerIdentifier();
        ASSERT_FALSE(container.isEmpty());
        folder = container + QStringLiteral("/Documents");
        ASSERT_FALSE(FileManager::createDirectory(folder));
        path = folder + QStringLiteral("/Plan.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plan");
        f.close();
        drive.noteLocalChange(path);
        // The server knows the item once the drive has sent it.
        ASSERT_TRUE(waitUntil([&] { return !drive.publicLink(path).url.isEmpty(); }, 10000));
    }
    QString folder;
    QString path;
};

TEST_F(CoordinatorCloudTest, PublicLinkIsOfferedAsText)
{
    bv->shareDocument(QUrl::fromLocalFile(path), nullptr);
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(alert->message(), text);
    const QStringList parts = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 3) << text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("iCloud Document, Plan.txt, shared to public URL:"));
    EXPECT_TRUE(QUrl(parts[1]).isValid() && !QUrl(parts[1]).scheme().isEmpty()) << parts[1].toStdString();
    EXPECT_TRUE(parts[2].startsWith(QStringLiteral("Share expiration date: ")));
    EXPECT_TRUE(waitUntil([&] { return !bv->hudShown(); }));
    alert->pressAction(0);
}

TEST_F(CoordinatorCloudTest, DownloadCheckShowsTheOverlayAndStartsTheDownload)
{
    const QUrl local = QUrl::fromLocalFile(makeFile(QStringLiteral("here.txt"), "h"));
    EXPECT_LE(bv->checkDownload(local, QString(), true), 1);
    EXPECT_FALSE(bv->hudShown()) << "nothing to wait for";

    ASSERT_FALSE(CloudDrive::shared().evictUbiquitousItem(path));
    ASSERT_EQ(RBiCloud::sharedCloud()->checkFileDownloadState(QUrl::fromLocalFile(path)), 2);
    EXPECT_EQ(bv->checkDownload(QUrl::fromLocalFile(path), QStringLiteral("1 of 2"), true), 2);
    ASSERT_TRUE(bv->hud());
    EXPECT_EQ(bv->hud()->labelText(), QStringLiteral("Downloading Plan.txt"));
    EXPECT_EQ(bv->hud()->detailsLabelText(), QStringLiteral("1 of 2"));
    EXPECT_TRUE(waitUntil([&] { return RBiCloud::sharedCloud()->checkFileDownloadState(QUrl::fromLocalFile(path)) <= 1; }, 10000))
        << "the download was started";
    EXPECT_EQ(readFile(path), QByteArray("plan"));
}

TEST_F(CoordinatorCloudTest, DuplicateHandsTheCopyToTheDrive)
{
    bv->setUbiqueAction(true);
    bv->duplicateDocument({QUrl::fromLocalFile(path)}, nullptr);
    ASSERT_TRUE(waitFinished());
    bv->setUbiqueAction(false);
    EXPECT_EQ(readFile(folder + QStringLiteral("/Plan copy.txt")), QByteArray("plan"));
    EXPECT_TRUE(FileManager::contentsOfDirectory(bv->temporaryDirectory()).isEmpty()) << "the private copy moved on";
    EXPECT_TRUE(waitUntil([&] { return !CloudDrive::shared().publicLink(folder + QStringLiteral("/Plan copy.txt")).url.isEmpty(); }, 10000))
        << "the drive took the copy";
}

TEST_F(CoordinatorCloudTest, StoreRenameWorksWithinAndAcrossTheDrive)
{
    RBiCloud *cloud = RBiCloud::sharedCloud();
    const QString local = makeFile(QStringLiteral("local.txt"), "L");
    struct Case {
        QString from;
        QString to;
    };
    const Case cases[] = {
        {local, docPath("renamed.txt")},                  // local only
        {docPath("renamed.txt"), folder + "/in.txt"},     // into the drive
        {folder + "/in.txt", folder + "/still-in.txt"},   // within the drive
        {folder + "/still-in.txt", docPath("out.txt")},   // out of the drive
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(cloud->renameItem(c.from, c.to)) << c.to.toStdString();
        EXPECT_FALSE(FileManager::exists(c.from));
        EXPECT_EQ(readFile(c.to), QByteArray("L"));
    }
    const platform::Error taken = cloud->renameItem(docPath("out.txt"), path);
    EXPECT_EQ(taken.code, Error::FileWriteFileExists);
    EXPECT_EQ(readFile(path), QByteArray("plan")) << "never replaces";
}

TEST_F(CoordinatorCloudTest, ZipIntoABrowserOfTheDrive)
{
    browser = std::make_unique<StandInBrowser>(folder);
    bv->setTableSender(browser.get());
    bv->zipDocument(nullptr, {QUrl::fromLocalFile(path)});
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(browser->scrolledTo, QStringList{folder + QStringLiteral("/Plan.zip")});
    const QString out = home() + QStringLiteral("/out");
    ASSERT_FALSE(brevane::zip::ZipArchive::extract(folder + QStringLiteral("/Plan.zip"), out));
    EXPECT_EQ(readFile(out + QStringLiteral("/Plan.txt")), QByteArray("plan"));
}

TEST_F(CoordinatorCloudTest, MoveWithinTheDrive)
{
    browser = std::make_unique<StandInBrowser>(folder);
    const QString sub = folder + QStringLiteral("/Sub");
    ASSERT_FALSE(FileManager::createDirectory(sub));
    bv->moveDocument(browser.get(), QUrl::fromLocalFile(path), QUrl::fromLocalFile(sub));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(StandInBrowser::filePaths(browser->finished.first()), QStringList{path});
    EXPECT_EQ(readFile(sub + QStringLiteral("/Plan.txt")), QByteArray("plan"));
    EXPECT_FALSE(FileManager::exists(path));
    EXPECT_TRUE(waitUntil([&] { return !CloudDrive::shared().publicLink(sub + QStringLiteral("/Plan.txt")).url.isEmpty(); }, 10000))
        << "the drive follows the move";
}
