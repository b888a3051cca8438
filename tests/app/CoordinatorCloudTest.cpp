/*
 * Runs the coordinator's share, download check, duplicate, rename, zip and move actions against a
 * signed-in cloud drive. The fixture builds on CoordinatorTest. It picks the default ubiquity
 * container, creates the container's Documents folder and writes Plan.txt there. It then waits
 * until the drive reports a public link for that file, which the tests take to mean the server
 * knows the item. Each test drives BVDelegate through bv and checks both the files on disk and the
 * drive's view of them, polling for up to ten seconds where the drive works in the background.
 */
#include "CoordinatorFixture.h"

#include "components/zip/ZipArchive.h"
#include "icloud/RBiCloud.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

using namespace platform;

// A signed-in drive with one document the server knows.
class CoordinatorCloudTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        // The drive is a shared singleton, so a sign-in left over from an earlier test is reused.
        // signIn reports failure through an error that tests true, so ASSERT_FALSE passes on
        // success.
        auto &drive = CloudDrive::shared();
        if (!drive.isSignedIn()) {
            ASSERT_FALSE(drive.signIn());
        }
        // The container has to be chosen before urlForUbiquityContainerIdentifier is asked for it.
        // An empty answer means there is no container and ends the test here.
        drive.setDefaultContainer(RBiCloud::DefaultContainerIdentifier, RBiCloud::DefaultContainerName);
        const QString container = drive.urlForUbiquityContainerIdentifier();
        ASSERT_FALSE(container.isEmpty());
        folder = container + QStringLiteral("/Documents");
        // createDirectory, like the other FileManager and drive calls checked with ASSERT_FALSE,
        // returns an error that is false on success.
        ASSERT_FALSE(FileManager::createDirectory(folder));
        path = folder + QStringLiteral("/Plan.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plan");
        f.close();
        // Tells the drive about the write so it can send the file to the server.
        drive.noteLocalChange(path);
        // The server knows the item once the drive has sent it.
        ASSERT_TRUE(waitUntil([&] { return !drive.publicLink(path).url.isEmpty(); }, 10000));
    }
    // The container's Documents folder and the one document in it, shared by every test of this
    // fixture.
    QString folder;
    QString path;
};

TEST_F(CoordinatorCloudTest, PublicLinkIsOfferedAsText)
{
    // With a null sender only the path is shared. The sheet appears later, so the test polls
    // activityController.
    bv->shareDocument(QUrl::fromLocalFile(path), nullptr);
    ASSERT_TRUE(waitUntil([&] { return bv->activityController() != nullptr; }, 10000));
    const QString text = bv->activityController()->previewItem().toString();
    // The preview text is three blocks separated by blank lines: a heading that names the item,
    // the link itself, and the expiry line.
    const QStringList parts = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 3) << text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("iCloud Document, Plan.txt, shared to public URL:"));
    // Only the link's form is checked, because its address comes from the server.
    EXPECT_TRUE(QUrl(parts[1]).isValid() && !QUrl(parts[1]).scheme().isEmpty()) << parts[1].toStdString();
    EXPECT_TRUE(parts[2].startsWith(QStringLiteral("Share expiration date: ")));
    // The overlay shown while the share is prepared must be gone once the sheet is up.
    EXPECT_TRUE(waitUntil([&] { return !bv->hudShown(); }));
    // Cancelling keeps the sheet from staying presented into TearDown.
    bv->activityController()->cancel();
}

TEST_F(CoordinatorCloudTest, DownloadCheckShowsTheOverlayAndStartsTheDownload)
{
    const QUrl local = QUrl::fromLocalFile(makeFile(QStringLiteral("here.txt"), "h"));
    // A plain local file needs no download, so the result is at most 1 and no overlay appears.
    EXPECT_LE(bv->checkDownload(local, QString(), true), 1);
    EXPECT_FALSE(bv->hudShown()) << "nothing to wait for";

    // After eviction only the server copy is left, and the cloud reports state 2 for it. That is
    // the case in which checkDownload shows the overlay.
    ASSERT_FALSE(CloudDrive::shared().evictUbiquitousItem(path));
    ASSERT_EQ(RBiCloud::sharedCloud()->checkFileDownloadState(QUrl::fromLocalFile(path)), 2);
    // The second argument becomes the overlay's detail line, under the "Downloading <name>" label.
    EXPECT_EQ(bv->checkDownload(QUrl::fromLocalFile(path), QStringLiteral("1 of 2"), true), 2);
    ASSERT_TRUE(bv->hud());
    EXPECT_EQ(bv->hud()->labelText(), QStringLiteral("Downloading Plan.txt"));
    EXPECT_EQ(bv->hud()->detailsLabelText(), QStringLiteral("1 of 2"));
    EXPECT_TRUE(waitUntil(
        [&] { return RBiCloud::sharedCloud()->checkFileDownloadState(QUrl::fromLocalFile(path)) <= 1; }, 10000))
        << "the download was started";
    // Once downloaded, the file's content matches what SetUp wrote.
    EXPECT_EQ(readFile(path), QByteArray("plan"));
}

TEST_F(CoordinatorCloudTest, DuplicateHandsTheCopyToTheDrive)
{
    // The ubique flag is set only around the duplicate. The copy is expected to end up in the
    // drive folder, with the private temporary directory left empty.
    bv->setUbiqueAction(true);
    bv->duplicateDocument({QUrl::fromLocalFile(path)}, nullptr);
    ASSERT_TRUE(waitFinished());
    bv->setUbiqueAction(false);
    // The copy takes " copy" before the extension, so Plan.txt becomes "Plan copy.txt" beside the
    // original.
    EXPECT_EQ(readFile(folder + QStringLiteral("/Plan copy.txt")), QByteArray("plan"));
    EXPECT_TRUE(FileManager::contentsOfDirectory(bv->temporaryDirectory()).isEmpty()) << "the private copy moved on";
    EXPECT_TRUE(waitUntil(
        [&] { return !CloudDrive::shared().publicLink(folder + QStringLiteral("/Plan copy.txt")).url.isEmpty(); },
        10000))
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
    // The four cases chain: each starts where the previous one ended, so one file holding "L" goes
    // local to local, into the drive, within the drive, and back out.
    const Case cases[] = {
        {local, docPath("renamed.txt")},                // local only
        {docPath("renamed.txt"), folder + "/in.txt"},   // into the drive
        {folder + "/in.txt", folder + "/still-in.txt"}, // within the drive
        {folder + "/still-in.txt", docPath("out.txt")}, // out of the drive
    };
    for (const Case &c : cases) {
        // renameItem returns an error that tests false on success. The destination is printed if a
        // case fails.
        EXPECT_FALSE(cloud->renameItem(c.from, c.to)) << c.to.toStdString();
        EXPECT_FALSE(FileManager::exists(c.from));
        EXPECT_EQ(readFile(c.to), QByteArray("L"));
    }
    // Renaming onto the existing Plan.txt fails with FileWriteFileExists, and Plan.txt keeps its
    // content.
    const platform::Error taken = cloud->renameItem(docPath("out.txt"), path);
    EXPECT_EQ(taken.code, Error::FileWriteFileExists);
    EXPECT_EQ(readFile(path), QByteArray("plan")) << "never replaces";
}

TEST_F(CoordinatorCloudTest, ZipIntoABrowserOfTheDrive)
{
    // A browser over the drive folder replaces the default one over Documents, so the finished
    // notification and the scroll request reach it.
    browser = std::make_unique<StandInBrowser>(folder);
    bv->setTableSender(browser.get());
    bv->zipDocument(nullptr, {QUrl::fromLocalFile(path)});
    ASSERT_TRUE(waitFinished());
    // The archive is named after the item without its extension and written into the browser's
    // folder. The browser is asked to scroll to it exactly once.
    EXPECT_EQ(browser->scrolledTo, QStringList{folder + QStringLiteral("/Plan.zip")});
    const QString out = home() + QStringLiteral("/out");
    // extract returns false on success. Unpacking into home/out shows that the archive holds
    // Plan.txt at its root.
    ASSERT_FALSE(brevane::zip::ZipArchive::extract(folder + QStringLiteral("/Plan.zip"), out));
    EXPECT_EQ(readFile(out + QStringLiteral("/Plan.txt")), QByteArray("plan"));
}

TEST_F(CoordinatorCloudTest, MoveWithinTheDrive)
{
    browser = std::make_unique<StandInBrowser>(folder);
    const QString sub = folder + QStringLiteral("/Sub");
    ASSERT_FALSE(FileManager::createDirectory(sub));
    // The sender browser, the item and the destination folder are passed in that order.
    bv->moveDocument(browser.get(), QUrl::fromLocalFile(path), QUrl::fromLocalFile(sub));
    ASSERT_TRUE(waitFinished());
    // The finished notification lists the item under its old path.
    EXPECT_EQ(StandInBrowser::filePaths(browser->finished.first()), QStringList{path});
    EXPECT_EQ(readFile(sub + QStringLiteral("/Plan.txt")), QByteArray("plan"));
    EXPECT_FALSE(FileManager::exists(path));
    // The drive serves a link under the new path once it has seen the move.
    EXPECT_TRUE(waitUntil(
        [&] { return !CloudDrive::shared().publicLink(sub + QStringLiteral("/Plan.txt")).url.isEmpty(); }, 10000))
        << "the drive follows the move";
}
