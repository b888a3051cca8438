/*
 * Tests the long file actions started through bv: duplicate, zip, unzip, and a move onto another
 * file system, plus a quit request while one of them runs. Each action ends either in an entry in
 * the browser's finished list, plus a scroll to the new item, or in an alert. Tests wait for that
 * end, then check the files created, the temporary directory, and the HUD's progress and Cancel
 * button. A cancel must remove whatever was partly made and show no alert.
 */
#include "CoordinatorFixture.h"

#include "components/zip/ZipArchive.h"
#include "platform/ui/Application.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {

// Sorted, so comparisons do not depend on the order in which the directory is read.
QStringList listing(const QString &folder)
{
    QStringList names = FileManager::contentsOfDirectory(folder);
    names.sort();
    return names;
}

} // namespace

// ---- Duplicate

TEST_F(CoordinatorTest, DuplicateNamesCopiesAndScrollsOnlyForOneItem)
{
    const QString report = makeFile(QStringLiteral("Report.pdf"), "pdf");
    const QString a = makeFile(QStringLiteral("a.txt"), "a");
    const QString b = makeFile(QStringLiteral("b.txt"), "b");
    struct Case {
        QStringList items;
        QStringList created;
        QStringList scrolled;
    };
    const Case cases[] = {
        {{report}, {docPath("Report copy.pdf")}, {docPath("Report copy.pdf")}},
        {{report}, {docPath("Report copy 1.pdf")}, {docPath("Report copy 1.pdf")}},
        {{a, b}, {docPath("a copy.txt"), docPath("b copy.txt")}, {}},
    };
    for (const Case &c : cases) {
        browser->finished.clear();
        browser->scrolledTo.clear();
        bv->duplicateDocument(fileURLs(c.items), nullptr);
        ASSERT_TRUE(waitFinished()) << c.items.join(' ').toStdString();
        EXPECT_EQ(action(browser->finished.first()), 2);
        EXPECT_TRUE(browser->batchActiveWhenFinished.last()) << "set while the action ran";
        for (const QString &p : c.created)
            EXPECT_EQ(readFile(p), readFile(c.items.at(c.created.indexOf(p)))) << p.toStdString();
        EXPECT_EQ(browser->scrolledTo, c.scrolled);
        EXPECT_EQ(topAlert(), nullptr);
    }
}

// With a missing middle item, the first copy stays, the last is never made, the batch flag is
// cleared, and no finished entry is recorded.
TEST_F(CoordinatorTest, DuplicateStopsAtTheFirstFailure)
{
    const QString first = makeFile(QStringLiteral("first.txt"), "1");
    const QString missing = docPath(QStringLiteral("missing.txt"));
    const QString last = makeFile(QStringLiteral("last.txt"), "3");
    bv->duplicateDocument({QUrl::fromLocalFile(first), QUrl::fromLocalFile(missing), QUrl::fromLocalFile(last)},
                          nullptr);
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->alertTitle().isEmpty()) << "titled with the error's description";
    EXPECT_TRUE(FileManager::exists(docPath("first copy.txt"))) << "items before the failure stay copied";
    EXPECT_FALSE(FileManager::exists(docPath("last copy.txt")));
    EXPECT_FALSE(bv->batchActionActive());
    EXPECT_TRUE(browser->finished.isEmpty()) << "no notification after a failure";
    alert->pressAction(0);
}

// ---- Zip

TEST_F(CoordinatorTest, ZipPutsTheArchiveInTheBrowsersFolder)
{
    const QString a = makeFile(QStringLiteral("src/a.txt"), "alpha");
    const QString b = makeFile(QStringLiteral("src/b.txt"), "beta");
    makeFile(QStringLiteral("Photos/one.jpg"), "jpg");
    makeFile(QStringLiteral("Photos/deep/two.jpg"), "jpg2");
    struct Case {
        QStringList items;
        QString archive;
        QStringList contents; // of the extracted archive
    };
    const Case cases[] = {
        {{a}, "a.zip", {"a.txt"}},
        {{a, b}, "Archive.zip", {"a.txt", "b.txt"}},
        {{a, b}, "Archive 1.zip", {"a.txt", "b.txt"}},
        {{docPath("Photos")}, "Photos.zip", {"deep", "one.jpg"}}, // a folder: its contents
    };
    for (const Case &c : cases) {
        browser->finished.clear();
        browser->scrolledTo.clear();
        bv->zipDocument(nullptr, fileURLs(c.items));
        ASSERT_TRUE(waitFinished()) << c.archive.toStdString();
        EXPECT_EQ(action(browser->finished.first()), 3);
        const QString archive = docPath(c.archive);
        EXPECT_EQ(browser->scrolledTo, QStringList{archive});
        // &c - cases is the case index, giving each case its own output folder ("out-0" and so
        // on).
        const QString out = home() + QStringLiteral("/out-") + QString::number(&c - cases);
        // A false result from extract means success, as with create further down.
        ASSERT_FALSE(brevane::zip::ZipArchive::extract(archive, out)) << c.archive.toStdString();
        EXPECT_EQ(listing(out), c.contents);
    }
    EXPECT_EQ(readFile(home() + "/out-0/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(listing(bv->temporaryDirectory()), QStringList()) << "no working file left behind";
    EXPECT_FALSE(bv->batchActionActive()) << "zip does not set the batch flag";
}

// Even with an empty list the action records a finished entry, with no scroll and the HUD hidden.
TEST_F(CoordinatorTest, ZipWithNothingCollectedStillEnds)
{
    bv->zipDocument(nullptr, {});
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(action(browser->finished.first()), 3);
    EXPECT_FALSE(bv->hudShown());
    EXPECT_TRUE(browser->scrolledTo.isEmpty());
}

class LongActionTest : public CoordinatorTest {
protected:
    // A folder large enough that zipping it takes a while (data that does not
    // compress); `name` is relative to Documents, or absolute.
    QString makeLargeFolder(const QString &name)
    {
        // Each part is 8 << 20 = 8 MiB. There are 16 parts, 128 MiB in all, each filled from a
        // different seed (1 to 16), so the data does not shrink when zipped. fillRange takes size
        // / 4 words of 32 bits.
        QByteArray block(8 << 20, Qt::Uninitialized);
        for (int i = 0; i < 16; ++i) {
            QRandomGenerator(uint(i + 1)).fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            makeFile(name + QStringLiteral("/part%1.bin").arg(i), block);
        }
        return docPath(name);
    }
};

// The overlay of a long zip shows its progress and a Cancel button; Cancel
// stops it and nothing is left, neither an archive nor a working file.
TEST_F(LongActionTest, ZipShowsProgressAndCancelLeavesNothing)
{
    const QString folder = makeLargeFolder(QStringLiteral("Big"));
    bv->zipDocument(nullptr, fileURLs({folder}));
    // Waits up to 30000 ms for a HUD with a Cancel button and progress above zero, which shows
    // that the zip is under way.
    ASSERT_TRUE(waitUntil([&] { return bv->hud() && bv->hud()->cancelButton() && bv->hud()->progress() > 0; }, 30000));
    EXPECT_EQ(bv->hud()->mode(), ProgressHUD::Mode::Determinate);
    EXPECT_TRUE(bv->hasRunningAction());
    QTest::mouseClick(bv->hud()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFinished(1));
    EXPECT_TRUE(waitUntil([&] { return !bv->hasRunningAction(); }, 10000));
    EXPECT_FALSE(FileManager::exists(docPath("Big.zip")));
    EXPECT_EQ(listing(bv->temporaryDirectory()), QStringList()) << "no working file left behind";
    EXPECT_EQ(topAlert(), nullptr) << "a cancel is no error";
}

// Duplicating a large folder shows progress and Cancel; Cancel removes the
// partial copy and ends the action quietly.
TEST_F(LongActionTest, DuplicateShowsProgressAndCancelLeavesNothing)
{
    const QString folder = makeLargeFolder(QStringLiteral("Big"));
    bv->duplicateDocument(fileURLs({folder}), nullptr);
    ASSERT_TRUE(waitUntil([&] { return bv->hud() && bv->hud()->cancelButton() && bv->hud()->progress() > 0; }, 30000));
    EXPECT_TRUE(bv->runningActionName().contains(QStringLiteral("Big")));
    QTest::mouseClick(bv->hud()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFinished(1));
    EXPECT_TRUE(waitUntil([&] { return !bv->hasRunningAction(); }, 10000));
    EXPECT_EQ(listing(documents()), QStringList{"Big"}) << "no partial copy";
    EXPECT_EQ(topAlert(), nullptr) << "a cancel is no error";
}

// A move onto another file system is a copy in pieces: progress and a
// Cancel button that works although the screen takes no input meanwhile;
// Cancel leaves the item where it was and nothing at the destination, and a
// move let run to its end leaves it only at the destination.
TEST_F(LongActionTest, AMoveAcrossFileSystemsShowsProgressAndCancelKeepsTheItem)
{
    // QTemporaryDir removes this folder when the test ends. Without a second file system the test
    // stops here.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/brevane-move-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid()) << "a second file system (/dev/shm) is needed";
    const QString source = makeLargeFolder(elsewhere.path() + QStringLiteral("/Big"));
    bv->moveDocument(browser.get(), QUrl::fromLocalFile(source), QUrl::fromLocalFile(documents()));
    ASSERT_TRUE(waitUntil([&] { return bv->hud() && bv->hud()->cancelButton() && bv->hud()->progress() > 0; }, 30000));
    // The screen ignores input while the move runs, yet the HUD's Cancel button still has to work.
    EXPECT_TRUE(platform::Application::shared().isIgnoringInteractionEvents());
    QTest::mouseClick(bv->hud()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFinished(1));
    EXPECT_TRUE(waitUntil([&] { return !bv->hasRunningAction(); }, 10000));
    EXPECT_FALSE(FileManager::exists(docPath("Big"))) << "no partial copy";
    EXPECT_EQ(listing(source).size(), 16) << "the item stays whole";
    EXPECT_EQ(topAlert(), nullptr) << "a cancel is no error";

    // The second move is left to finish and must leave only the destination.
    browser->finished.clear();
    bv->moveDocument(browser.get(), QUrl::fromLocalFile(source), QUrl::fromLocalFile(documents()));
    ASSERT_TRUE(waitUntil([&] { return !browser->finished.isEmpty(); }, 60000));
    EXPECT_EQ(listing(docPath("Big")).size(), 16);
    EXPECT_FALSE(FileManager::exists(source));
}

// Unzipping a large archive shows progress and Cancel; Cancel leaves neither
// the folder nor the hidden work folder beside it.
TEST_F(LongActionTest, UnzipShowsProgressAndCancelLeavesNothing)
{
    // 512 MiB of zeros: a small archive that takes a while to unpack.
    const QString zeros = home() + QStringLiteral("/src/zeros.bin");
    makeFile(zeros);
    // Extends the empty file to 512 << 20 bytes, all zeros, so the archive is small but unpacking
    // it takes a while.
    ASSERT_TRUE(QFile::resize(zeros, qint64(512) << 20));
    const QString archive = docPath(QStringLiteral("Zeros.zip"));
    ASSERT_FALSE(brevane::zip::ZipArchive::create({zeros}, archive));
    bv->unZipDocument(nullptr, QUrl::fromLocalFile(archive));
    // On failure the message reports the HUD, the running flag, any alert text and the contents of
    // Documents.
    ASSERT_TRUE(waitUntil([&] { return bv->hud() && bv->hud()->cancelButton() && bv->hud()->progress() > 0; }, 30000))
        << "hud " << (bv->hud() != nullptr) << " running " << bv->hasRunningAction() << " alert "
        << (topAlert() ? topAlert()->message().toStdString() : std::string()) << " docs "
        << listing(documents()).join(' ').toStdString();
    QTest::mouseClick(bv->hud()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !bv->hasRunningAction(); }, 30000));
    // A cancel must leave only the archive, without the extracted folder or a work folder.
    EXPECT_TRUE(waitUntil([&] { return listing(documents()) == QStringList{"Zeros.zip"}; }, 10000))
        << listing(documents()).join(' ').toStdString();
    EXPECT_EQ(topAlert(), nullptr) << "a cancel is no error";
}

// Quitting while a zip runs asks first; "Cancel" goes on, "Quit" stops the
// zip, lets it remove what it made, then quits. With nothing running it quits at once.
TEST_F(LongActionTest, QuittingDuringAZipAsksAndCleansUp)
{
    // With nothing running, the quit callback is called at once, inside requestQuit.
    int quits = 0;
    bv->requestQuit([&] { ++quits; });
    EXPECT_EQ(quits, 1);

    const QString folder = makeLargeFolder(QStringLiteral("Big"));
    bv->zipDocument(nullptr, fileURLs({folder}));
    ASSERT_TRUE(waitUntil([&] { return bv->hasRunningAction() && bv->hud() && bv->hud()->progress() > 0; }, 30000));
    bv->requestQuit([&] { ++quits; });
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Quit Brevane?"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("zipping “Big”"))) << alert->message().toStdString();
    EXPECT_EQ(actionTitles(alert), QStringList({"Quit", "Cancel"}));
    alert->pressAction(QStringLiteral("Cancel"));
    idle(100);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(bv->hasRunningAction() || FileManager::exists(docPath("Big.zip"))) << "the zip goes on";
    // The zip can finish while the first alert is open; in that case the second question cannot be
    // tested.
    if (!bv->hasRunningAction())
        GTEST_SKIP() << "the zip ended before the second question";

    bv->requestQuit([&] { ++quits; });
    alert = waitAlert();
    ASSERT_TRUE(alert);
    alert->pressAction(QStringLiteral("Quit"));
    ASSERT_TRUE(waitUntil([&] { return quits == 2; }, 30000));
    // The callback runs only after the zip has stopped and removed its partial archive and working
    // file.
    EXPECT_FALSE(bv->hasRunningAction()) << "quit only once the zip has stopped";
    EXPECT_FALSE(FileManager::exists(docPath("Big.zip")));
    EXPECT_EQ(listing(bv->temporaryDirectory()), QStringList()) << "no working file left behind";
}

// ---- Unzip

class UnzipTest : public CoordinatorTest {
protected:
    // The source file lies in Documents/src, which is why "src" appears in later listings of
    // Documents.
    QString makeArchive(const QString &name)
    {
        const QString src = makeFile(QStringLiteral("src/inside.txt"), "inside");
        const QString archive = docPath(name);
        EXPECT_FALSE(brevane::zip::ZipArchive::create({src}, archive));
        return archive;
    }
};

TEST_F(UnzipTest, ExtractsBesideTheArchive)
{
    const QString archive = makeArchive(QStringLiteral("Photos.zip"));
    bv->unZipDocument(nullptr, QUrl::fromLocalFile(archive));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(action(browser->finished.first()), 3);
    EXPECT_EQ(browser->scrolledTo, QStringList{docPath("Photos")});
    EXPECT_TRUE(waitUntil([&] { return readFile(docPath("Photos/inside.txt")) == "inside"; }));
    EXPECT_TRUE(waitUntil([&] { return !bv->hudShown(); }));
}

// When the target folder exists, the alert proposes a name that is also taken, so Rename starts
// disabled. Cancel extracts nothing, and a free name typed into the field extracts there.
TEST_F(UnzipTest, ExistingTargetAsksAndCancelDoesNothing)
{
    const QString archive = makeArchive(QStringLiteral("Photos.zip"));
    makeFolder(QStringLiteral("Photos"));
    bv->unZipDocument(nullptr, QUrl::fromLocalFile(archive));
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Exists"));
    EXPECT_EQ(alert->message(), QStringLiteral("Please enter a new name"));
    EXPECT_EQ(actionTitles(alert), QStringList({"Cancel", "Rename"}));
    EXPECT_FALSE(alert->actions().last()->isEnabled()) << "the proposed name is taken";
    alert->pressAction(QStringLiteral("Cancel"));
    idle(300);
    EXPECT_TRUE(browser->finished.isEmpty());
    EXPECT_TRUE(browser->scrolledTo.isEmpty());
    EXPECT_EQ(listing(docPath("Photos")), QStringList());
    EXPECT_EQ(listing(documents()), QStringList({"Photos", "Photos.zip", "src"}));

    // A new name extracts there.
    bv->unZipDocument(nullptr, QUrl::fromLocalFile(archive));
    alert = waitAlert();
    ASSERT_TRUE(alert);
    QLineEdit *field = alert->textFields().value(0);
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Photos 2"));
    ASSERT_TRUE(alert->pressAction(QStringLiteral("Rename")));
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(browser->scrolledTo, QStringList{docPath("Photos 2")});
    EXPECT_TRUE(waitUntil([&] { return readFile(docPath("Photos 2/inside.txt")) == "inside"; }));
}

TEST_F(UnzipTest, ABrokenArchiveSaysSo)
{
    const QString bad = makeFile(QStringLiteral("broken.zip"), "this is not an archive");
    bv->unZipDocument(nullptr, QUrl::fromLocalFile(bad));
    AlertController *alert = waitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error"));
    // The message names the archive, then says why in the engine's words.
    const QStringList parts = alert->message().split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 2) << alert->message().toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Zipping of broken.zip failed."));
    EXPECT_FALSE(parts[1].trimmed().isEmpty());
    // A failed unzip leaves no folder named after the archive.
    EXPECT_FALSE(FileManager::exists(docPath("broken"))) << "no half-filled folder";
    alert->pressAction(0);
}
