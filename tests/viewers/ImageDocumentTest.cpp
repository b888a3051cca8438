// The picture screen: opening, saving in place locally and in the cloud, and
// what a failed save, a cancel and an undecodable file do.
#include "ImageDocumentTest.h"
#include "PictureFixtures.h"

#include "components/imageeditor/ImageCanvas.h"
#include "components/imageeditor/ImageEditorViewController.h"
#include "icloud/RBiCloud.h"
#include "platform/media/PictureReader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ui/AlertController.h"
#include "viewers/ImageDocumentViewController.h"
#include "viewers/ImageFileEncoder.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QTest>

#include "platform/foundation/Dispatch.h"
#include "support/MainLoopWatchdog.h"

#include "support/MediaFixtures.h"
#include "support/PermissionsBind.h"

using namespace PictureFixtures;
using platform::AlertController;
using platform::NotificationCenter;

// Cropping to half the width and half the height keeps a quarter of the pixels. The size goal is
// therefore a quarter of the old file plus ten percent, and the saved quality is the highest
// 5-point step that fits under it.
TEST_F(ImageDocumentTest, ReSavingACroppedJpegMeetsTheSizeGoalWithTheHighestQualityThatFits)
{
    const QImage photo = noisyPhoto(1600, 1200);
    const QString path = makeFile(QStringLiteral("Photos/beach.jpg"), encode(photo, "jpeg", 97));
    const quint64 oldSize = quint64(QFileInfo(path).size());
    // The original must be large enough that the goal is a real constraint on the quality.
    ASSERT_GT(oldSize, 1'800'000u);

    ImageDocumentViewController *screen = open(path);
    ASSERT_TRUE(screen && screen->editor());
    EXPECT_EQ(screen->title(), QStringLiteral("beach"));
    // Half its width and half its height.
    screen->editor()->crop(QRect(400, 300, 800, 600));
    ASSERT_EQ(finishEditing(screen), true);

    EXPECT_EQ(root.presentedViewController(), nullptr);
    const QByteArray saved = TestHome::readFile(path);
    ASSERT_TRUE(isJpeg(saved));
    EXPECT_EQ(decoded(saved).size(), QSize(800, 600));
    // For example, an oldSize of 2,000,000 gives trunc(500,000) = 500,000, then floor(550,000.0) =
    // 550,000 bytes.
    const quint64 goal = quint64(std::floor(std::trunc(oldSize * 0.25) * 1.1));
    EXPECT_LE(quint64(saved.size()), goal);
    // The quality is the first from the top that fits: one step higher would not.
    const int quality = savedQuality();
    EXPECT_LT(quality, 100);
    // The quality is the highest step that fits only if the next step up, quality + 5, goes over
    // the goal.
    EXPECT_GT(quint64(ImageFileEncoder::jpeg(photo.copy(400, 300, 800, 600), quality + 5).size()), goal);
    // Exactly one file remains in the folder, so no temporary or extra file was left beside the
    // saved one.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("beach.jpg")});
}

TEST_F(ImageDocumentTest, EachNameIsSavedInPlaceInItsOwnFormat)
{
    struct Case {
        const char *name;
        const char *format; // of the bytes saved
    };
    // The extension alone picks the format, whatever the case: "JPG", "jpeg" and "JPEG" all give
    // JPEG, and "heic" gives HEIF.
    const Case cases[] = {
        {"shot.heic", "heif"}, {"shot.png", "png"}, {"shot.JPG", "jpeg"}, {"shot.jpeg", "jpeg"}, {"shot.JPEG", "jpeg"},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Every file starts as a PNG, whatever its name says.
        const QString path = makeFile(QStringLiteral("kinds/") + name, encode(noisyPhoto(60, 40), "png"));
        ImageDocumentViewController *screen = open(path);
        ASSERT_TRUE(screen);
        screen->editor()->rotateClockwise();
        ASSERT_EQ(finishEditing(screen), true) << c.name;
        // formatOfFile judges by content, so it shows what was written rather than what the name
        // says.
        EXPECT_EQ(platform::PictureReader::formatOfFile(path), QByteArray(c.format)) << c.name;
        // Rotating the 60 by 40 picture clockwise makes it 40 by 60.
        EXPECT_EQ(platform::PictureReader::read(path).size(), QSize(40, 60)) << c.name;
        EXPECT_EQ(scrolledTo.last(), path);
        EXPECT_EQ(root.presentedViewController(), nullptr) << c.name;
        QFile::remove(path);
    }
    // One finish announcement comes for each of the five saves.
    EXPECT_EQ(finished.size(), 5);
}

TEST_F(ImageDocumentTest, SuccessfulSaveTellsTheBrowserAndSelectsTheFile)
{
    // This stands in for the file browser. Only senderScreen matters here, because the finish
    // announcement carries that screen as its object.
    struct Browser : BVTableSender {
        RecordingScreen screen;
        QUrl path() const override { return {}; }
        FileInfoPtr infoOfEntryWithFileURL(const QUrl &) const override { return {}; }
        bool editFile(const QUrl &, int, bool) override { return false; }
        void deleteDocuments(const QList<QUrl> &) override {}
        platform::ViewController *senderScreen() override { return &screen; }
    } browser;
    const QString path = makeFile(QStringLiteral("a.png"), encode(noisyPhoto(30, 30), "png"));
    ImageDocumentViewController *screen = open(path);
    screen->setBrowser(&browser);
    screen->editor()->flipHorizontally();
    ASSERT_EQ(finishEditing(screen), true);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().action, BatchAction::EditorSaved);
    EXPECT_EQ(finished.first().object.value<QObject *>(), &browser.screen);
    EXPECT_EQ(scrolledTo, QStringList{path});
}

TEST_F(ImageDocumentTest, FailedLocalSaveKeepsTheEditorOpenAndSaysWhy)
{
    const QString path = makeFile(QStringLiteral("locked/picture.png"), encode(noisyPhoto(50, 30), "png"));
    const QByteArray before = TestHome::readFile(path);
    const QString folder = QFileInfo(path).absolutePath();
    ImageDocumentViewController *screen = open(path);
    screen->editor()->rotateClockwise();
    screen->editor()->addStroke(QPolygonF{QPointF(3, 3), QPointF(20, 40)}, Qt::red, 4);

    // Without write permission on its folder, no file can be created or replaced there. The save
    // fails before anything changes.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        PermissionsBind bind;
        EXPECT_EQ(finishEditing(screen), false);
    }
    // Permissions are restored before the checks, so the second save can work and the temporary
    // home can be removed later.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_EQ(root.presentedViewController(), screen);
    AlertController *alert = alertOver(screen);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("picture.png"))) << alert->message().toStdString();
    EXPECT_EQ(TestHome::readFile(path), before);
    // Listing hidden files as well shows that the failed save left no partial or temporary file
    // behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.png")});
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(screen->lastError());
    // Both edits, the rotation and the stroke, are still applied, ready to save again.
    EXPECT_EQ(screen->editor()->edits().applied().size(), 2);

    // Once the folder can be written again, the same edits save.
    alert->pressAction(QStringLiteral("OK"));
    EXPECT_EQ(finishEditing(screen), true);
    EXPECT_EQ(root.presentedViewController(), nullptr);
    // The 50 by 30 picture, rotated clockwise, is saved as 30 by 50.
    EXPECT_EQ(decoded(TestHome::readFile(path)).size(), QSize(30, 50));
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(ImageDocumentTest, CloudSavesGoThroughTheStoreAndAFailureKeepsTheEditorOpen)
{
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    // The container is made on the server by a worker; the tool needs it.
    platform::CloudDrive::waitForNetworked(10000);
    const QString docs = cloud->ubiquitousDocumentsDirectoryURL().toLocalFile();
    ASSERT_FALSE(docs.isEmpty());
    const QString path = makeFile(docs + QStringLiteral("/cloud.jpg"), encode(noisyPhoto(80, 60), "jpeg", 90));
    const QUrl url = QUrl::fromLocalFile(path);

    ImageDocumentViewController *screen = nullptr;
    bool answered = false;
    ImageDocumentViewController::openCloudData(url, TestHome::readFile(path), &root,
                                               [&](ImageDocumentViewController *opened) {
                                                   answered = true;
                                                   screen = opened;
                                               });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 20000));
    ASSERT_TRUE(screen);
    // A screen opened from cloud data is marked as a cloud file, so its saves go through the cloud
    // store.
    EXPECT_TRUE(screen->ubique());
    screen->editor()->rotateCounterClockwise();

    ASSERT_FALSE(platform::CloudDrive::shared().signOut());
    // With the drive signed out, the save fails. The file keeps its old 80 by 60 size and nothing
    // is announced.
    EXPECT_EQ(finishEditing(screen), false);
    ASSERT_TRUE(alertOver(screen));
    EXPECT_EQ(root.presentedViewController(), screen);
    EXPECT_EQ(decoded(TestHome::readFile(path)).size(), QSize(80, 60));
    EXPECT_TRUE(finished.isEmpty());

    alertOver(screen)->pressAction(QStringLiteral("OK"));
    ASSERT_FALSE(platform::CloudDrive::shared().signIn());
    // After signing back in, the same rotation saves, and the picture is now 60 by 80.
    EXPECT_EQ(finishEditing(screen), true);
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_EQ(decoded(TestHome::readFile(path)).size(), QSize(60, 80));
    EXPECT_EQ(finished.size(), 1);
    // The shared cloud object outlives the test, so its query, observers and info map are cleared
    // here.
    if (cloud->query())
        cloud->query()->stopQuery();
    cloud->removeObserving();
    cloud->clearInfoMap();
}

TEST_F(ImageDocumentTest, CancelWritesNothing)
{
    const QString path = makeFile(QStringLiteral("keep.jpg"), encode(noisyPhoto(64, 48), "jpeg"));
    const QByteArray before = TestHome::readFile(path);
    // Comparing the modification time as well as the bytes shows the file was not rewritten, even
    // with identical content.
    const QDateTime modified = QFileInfo(path).lastModified();
    ImageDocumentViewController *screen = open(path);
    screen->editor()->rotateClockwise();
    screen->editor()->cancelButton()->click();
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_EQ(TestHome::readFile(path), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(scrolledTo.isEmpty());
}

TEST_F(ImageDocumentTest, UndecodablePictureOpensNothingAndSaysSoOnce)
{
    const QString path = makeFile(QStringLiteral("broken.jpg"), QByteArray("\xff\xd8\xff\xe0 not really a picture", 26));
    // The open returns no screen, and an alert names the file instead.
    EXPECT_EQ(open(path), nullptr);
    auto *alert = qobject_cast<AlertController *>(root.presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->message().contains(QStringLiteral("broken.jpg"))) << alert->message().toStdString();
    // Only one alert is shown; no second alert is stacked on top of it.
    EXPECT_EQ(alert->presentedViewController(), nullptr);
    alert->pressAction(QStringLiteral("OK"));
    EXPECT_EQ(root.presentedViewController(), nullptr);
}

TEST_F(ImageDocumentTest, TurningTheWindowDropsTheToolButKeepsTheEdits)
{
    const QString path = makeFile(QStringLiteral("turn.png"), encode(noisyPhoto(40, 40), "png"));
    ImageDocumentViewController *screen = open(path);
    screen->editor()->rotateClockwise();
    // The crop tool is active when the window turns from portrait to landscape.
    screen->editor()->setTool(ImageEditorViewController::Tool::Crop);
    window->resize(500, 900);
    // Each resize is delivered before the next one, so the editor sees both orientations.
    QCoreApplication::processEvents();
    window->resize(900, 500);
    QCoreApplication::processEvents();
    // The turn drops the active tool, but the rotation stays applied.
    EXPECT_EQ(screen->editor()->tool(), ImageEditorViewController::Tool::None);
    EXPECT_EQ(screen->editor()->edits().applied().size(), 1);
}

TEST_F(ImageDocumentTest, NewImageAsksWhereAndHowThroughTheSaveScreen)
{
    const QString folder = makeFolder(QStringLiteral("new"));
    ImageDocumentViewController *screen = ImageDocumentViewController::newImage(QSize(320, 240), folder, false, &root);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->newFile());
    EXPECT_EQ(screen->title(), QStringLiteral("New Image"));
    screen->editor()->addStroke(QPolygonF{QPointF(10, 10), QPointF(300, 200)}, Qt::blue, 8);

    // Cancelling the save screen writes nothing and keeps the editor.
    SaveTableViewController *save = askWhere(screen, [screen] { screen->editor()->done(); });
    ASSERT_TRUE(save);
    // The save screen offers PNG and JPG and starts on index 1, JPG. It proposes the title as the
    // name and the given folder as the place.
    EXPECT_EQ(save->filetypes(), (QStringList{QStringLiteral("PNG"), QStringLiteral("JPG")}));
    EXPECT_EQ(save->filetypesDescription(), save->filetypes());
    EXPECT_EQ(save->selectedType(), 1);
    EXPECT_EQ(save->fileName(), QStringLiteral("New Image"));
    EXPECT_EQ(save->path(), folder);
    save->cancel();
    EXPECT_EQ(root.presentedViewController(), screen);
    // Cancelling the save screen writes nothing and returns to the editor.
    EXPECT_TRUE(QDir(folder).isEmpty());

    // As JPG it is written at three-quarter quality.
    save = askWhere(screen, [screen] { screen->editor()->done(); });
    ASSERT_TRUE(save);
    ASSERT_EQ(awaitSave(screen, [save] { save->save(); }), true);
    const QByteArray saved = TestHome::readFile(folder + QStringLiteral("/New Image.jpg"));
    ASSERT_TRUE(isJpeg(saved));
    // A new image saved as JPG is written at quality 75.
    EXPECT_EQ(savedQuality(), 75);
    EXPECT_EQ(decoded(saved).size(), QSize(320, 240));
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(ImageDocumentTest, NewImageCanBeSavedAsPng)
{
    const QString folder = makeFolder(QStringLiteral("new"));
    ImageDocumentViewController *screen = ImageDocumentViewController::newImage(QSize(64, 48), folder, false, &root);
    SaveTableViewController *save = askWhere(screen, [screen] { screen->editor()->done(); });
    ASSERT_TRUE(save);
    // Index 0 picks PNG. The name is then typed and checked before saving.
    save->pickType(0);
    save->filenameField()->setText(QStringLiteral("Sketch"));
    save->checkFileName(QStringLiteral("Sketch"));
    ASSERT_EQ(awaitSave(screen, [save] { save->save(); }), true);
    const QByteArray saved = TestHome::readFile(folder + QStringLiteral("/Sketch.png"));
    EXPECT_TRUE(isPng(saved));
    EXPECT_EQ(decoded(saved).size(), QSize(64, 48));
}

TEST_F(ImageDocumentTest, SaveAsCopyWritesANewFileAndKeepsEditingTheOriginal)
{
    const QString path = makeFile(QStringLiteral("Trip/beach.jpg"), encode(noisyPhoto(120, 80), "jpeg", 90));
    const QByteArray original = TestHome::readFile(path);
    ImageDocumentViewController *screen = open(path);
    ASSERT_TRUE(screen);
    screen->editor()->rotateClockwise();

    QAbstractButton *copy = screen->editor()->barButton(QStringLiteral("Save as Copy"));
    ASSERT_TRUE(copy);
    SaveTableViewController *save = askWhere(screen, [copy] { copy->click(); });
    ASSERT_TRUE(save);
    // The proposed copy name is the original base name with " copy" added, in the original's own
    // extension.
    EXPECT_EQ(save->fileName(), QStringLiteral("beach copy"));
    EXPECT_EQ(save->chosenExtension(), QStringLiteral("jpg"));
    ASSERT_EQ(awaitSave(screen, [save] { save->save(); }), true);

    const QString copyPath = docPath(QStringLiteral("Trip/beach copy.jpg"));
    // The copy holds the edit: 120 by 80, rotated clockwise, is 80 by 120. The original file is
    // untouched.
    EXPECT_EQ(decoded(TestHome::readFile(copyPath)).size(), QSize(80, 120));
    EXPECT_EQ(TestHome::readFile(path), original);
    // Still open on the original, with the edits.
    EXPECT_EQ(root.presentedViewController(), screen);
    EXPECT_EQ(screen->fileName(), QStringLiteral("beach.jpg"));
    EXPECT_EQ(screen->editor()->edits().applied().size(), 1);
    // The browser is told to scroll to the copy, not to the original.
    EXPECT_EQ(scrolledTo.last(), copyPath);

    // Undo Save takes the copy away again.
    QAbstractButton *undo = screen->editor()->barButton(QStringLiteral("Undo Save"));
    ASSERT_TRUE(undo && undo->isVisible());
    bool undone = false;
    // undoFinished reports whether the undo worked, and the test waits for a true answer.
    QObject::connect(screen, &ImageDocumentViewController::undoFinished, [&undone](bool ok) { undone = ok; });
    undo->click();
    ASSERT_TRUE(waitUntil([&] { return undone; }));
    EXPECT_FALSE(QFile::exists(copyPath));
    EXPECT_FALSE(undo->isVisible());
    // Undoing the copy deletes it, so only the original remains in the folder.
    EXPECT_EQ(QDir(docPath(QStringLiteral("Trip"))).entryList(QDir::Files), QStringList{QStringLiteral("beach.jpg")});
}

TEST_F(ImageDocumentTest, SaveKeepsTheScreenOpenAndUndoSavePutsTheOriginalBytesBack)
{
    const QString path = makeFile(QStringLiteral("shot.png"), encode(noisyPhoto(90, 60), "png"));
    const QByteArray original = TestHome::readFile(path);
    ImageDocumentViewController *screen = open(path);
    ASSERT_TRUE(screen);
    QAbstractButton *saveButton = screen->editor()->barButton(QStringLiteral("Save"));
    QAbstractButton *undo = screen->editor()->barButton(QStringLiteral("Undo Save"));
    ASSERT_TRUE(saveButton && undo);
    EXPECT_FALSE(undo->isVisible());

    // Two saves in place, the screen staying up after each.
    screen->editor()->crop(QRect(0, 0, 60, 40));
    ASSERT_EQ(awaitSave(screen, [saveButton] { saveButton->click(); }), true);
    EXPECT_EQ(root.presentedViewController(), screen);
    // Cropping the 90 by 60 picture saves a 60 by 40 file. Afterwards the screen has no unsaved
    // changes.
    EXPECT_EQ(decoded(TestHome::readFile(path)).size(), QSize(60, 40));
    EXPECT_FALSE(screen->hasUnsavedChanges());
    screen->editor()->rotateClockwise();
    EXPECT_TRUE(screen->hasUnsavedChanges());
    // Ctrl+S reaches the editor only through the focused canvas, so the focus is set first.
    screen->editor()->canvas()->setFocus();
    ASSERT_EQ(awaitSave(screen, [screen] { QTest::keyClick(screen->editor()->canvas(), Qt::Key_S, Qt::ControlModifier); }),
              true);
    // The second save rotates the 60 by 40 crop to 40 by 60. Each save sends its own finish
    // announcement.
    EXPECT_EQ(decoded(TestHome::readFile(path)).size(), QSize(40, 60));
    EXPECT_EQ(finished.size(), 2);
    ASSERT_TRUE(undo->isVisible());

    // The file as it was opened, byte for byte; the edits stay to save again.
    bool undone = false;
    QObject::connect(screen, &ImageDocumentViewController::undoFinished, [&undone](bool ok) { undone = ok; });
    undo->click();
    ASSERT_TRUE(waitUntil([&] { return undone; }));
    // Undo Save restores the bytes as they were when the file was opened, before both saves, not
    // just before the last one.
    EXPECT_EQ(TestHome::readFile(path), original);
    EXPECT_FALSE(undo->isVisible());
    EXPECT_TRUE(screen->hasUnsavedChanges());
    // The crop and the rotation stay applied, so the picture counts as unsaved again.
    EXPECT_EQ(screen->editor()->edits().applied().size(), 2);

    // Cancel now leaves the original alone.
    screen->editor()->cancelButton()->click();
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_EQ(TestHome::readFile(path), original);
}

TEST_F(ImageDocumentTest, PreviousAndNextGoThroughTheFolderAndAskBeforeDroppingChanges)
{
    const QImage base = noisyPhoto(40, 30);
    makeFile(QStringLiteral("Album/b 10.png"), encode(base, "png"));
    // Each picture has its own size, so editedSize shows which one is on screen: a is 10x30, b 9
    // is 20x30, b 10 is 40x30, and c is 30x30. notes.txt is not a picture and is left out.
    makeFile(QStringLiteral("Album/b 9.webp"), encode(base.scaled(20, 30), "webp"));
    makeFile(QStringLiteral("Album/a.JPG"), encode(base.scaled(10, 30), "jpeg"));
    makeFile(QStringLiteral("Album/notes.txt"), "not a picture");
    makeFile(QStringLiteral("Album/c.tiff"), encode(base.scaled(30, 30), "tiff"));
    ImageDocumentViewController *screen = open(docPath(QStringLiteral("Album/b 9.webp")));
    ASSERT_TRUE(screen);
    ImageEditorViewController *editor = screen->editor();
    ASSERT_TRUE(waitUntil([&] { return !screen->siblings().isEmpty(); }));
    // Names in the order a person reads them: "b 9" before "b 10".
    EXPECT_EQ(screen->siblings(), (QStringList{"a.JPG", "b 9.webp", "b 10.png", "c.tiff"}));
    // The screen opened on "b 9.webp", which has "a.JPG" before it, so Previous is enabled.
    EXPECT_TRUE(editor->previousButton()->isEnabled());

    const auto showing = [&](const char *title, QSize size) {
        return waitUntil([&] { return editor->isReady() && screen->title() == QLatin1String(title); }) &&
               editor->editedSize() == size;
    };
    editor->canvas()->setFocus();
    // Right arrow and Page Down both move to the next picture.
    QTest::keyClick(editor->canvas(), Qt::Key_Right);
    EXPECT_TRUE(showing("b 10", QSize(40, 30)));
    QTest::keyClick(editor->canvas(), Qt::Key_PageDown);
    EXPECT_TRUE(showing("c", QSize(30, 30)));
    // c.tiff is the last picture, so Next is disabled.
    EXPECT_FALSE(editor->nextButton()->isEnabled());

    // Changes not saved: the user is asked first.
    editor->rotateClockwise();
    editor->previousButton()->click();
    auto *alert = alertOver(screen);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->message().contains(QStringLiteral("c.tiff"))) << alert->message().toStdString();
    // Cancel stays on c and keeps its rotation.
    alert->pressAction(QStringLiteral("Cancel"));
    EXPECT_EQ(screen->title(), QStringLiteral("c"));
    EXPECT_EQ(editor->edits().applied().size(), 1);
    editor->previousButton()->click();
    ASSERT_TRUE(alertOver(screen));
    // Discard drops the edits and moves to the previous picture.
    alertOver(screen)->pressAction(QStringLiteral("Discard"));
    EXPECT_TRUE(showing("b 10", QSize(40, 30)));
    EXPECT_TRUE(editor->edits().isEmpty());

    // Done saves the picture shown now.
    editor->flipHorizontally();
    ASSERT_EQ(finishEditing(screen), true);
    EXPECT_EQ(scrolledTo.last(), docPath(QStringLiteral("Album/b 10.png")));
    // PNG is lossless, so the saved picture must equal the horizontal mirror of the original
    // exactly.
    EXPECT_TRUE(decoded(TestHome::readFile(docPath(QStringLiteral("Album/b 10.png")))) == base.mirrored(true, false));
}

TEST_F(ImageDocumentTest, ALargePictureOpensWhileTheWindowAnswersAndClosingFirstIsSafe)
{
    // About 24 million pixels: decoding them takes far longer than a frame.
    QImage large(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(large.scanLine(y)), large.width(), qRgb(y % 256, 90, (y / 16) % 256));
    const QString big = makeFile(QStringLiteral("Large/big.png"), encode(large, "png"));
    makeFile(QStringLiteral("Large/small.png"), encode(noisyPhoto(30, 20), "png"));
    MainLoopWatchdog watchdog;
    watchdog.setPhase(QStringLiteral("opening the large picture"));
    ImageDocumentViewController *screen = open(big);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->editor()->editedSize(), QSize(6000, 4000));
    // The watchdog checks that the event loop kept answering while the picture was read.
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);

    // Moving to the large one and closing before it is read.
    ASSERT_TRUE(waitUntil([&] { return screen->siblings().size() == 2; }));
    // The siblings sort "big.png" before "small.png". Step 1 goes to the small picture, and step
    // -1 returns to the large one, which is still being read when the screen is cancelled.
    screen->editor()->showPicture(1);
    ASSERT_TRUE(waitUntil([&] { return screen->editor()->isReady(); }));
    watchdog.setPhase(QStringLiteral("going back to the large picture"));
    screen->editor()->showPicture(-1);
    EXPECT_FALSE(screen->editor()->isReady());
    screen->editor()->cancelButton()->click();
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);
    // The reading ends after the screen has gone, and its answer is dropped.
    platform::Dispatch::waitForGlobalQueues(30000);
    QCoreApplication::processEvents();
}

TEST_F(ImageDocumentTest, SavingAnAnimationInPlaceAsksFirst)
{
    const QString path = docPath(QStringLiteral("moving.webp"));
    QDir().mkpath(documents());
    QString log;
    ASSERT_TRUE(
        runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=48x32:r=5:d=1", "-c:v", "libwebp_anim", "-loop", "0", path}, &log))
        << log.toStdString();
    const QByteArray original = TestHome::readFile(path);
    ImageDocumentViewController *screen = open(path);
    ASSERT_TRUE(screen);
    // The ffmpeg output is read as an animation.
    EXPECT_TRUE(screen->editor()->source()->isAnimated());
    screen->editor()->rotateClockwise();

    // Done is pressed twice in this test, and each time the test waits for the alert.
    const auto askedAfterDone = [&] {
        screen->editor()->done();
        return waitUntil([&] { return alertOver(screen) != nullptr; });
    };
    ASSERT_TRUE(askedAfterDone());
    EXPECT_EQ(alertOver(screen)->alertTitle(), QStringLiteral("Replace the Animation?"));
    alertOver(screen)->pressAction(QStringLiteral("Cancel"));
    EXPECT_EQ(TestHome::readFile(path), original);
    EXPECT_EQ(root.presentedViewController(), screen);

    ASSERT_TRUE(askedAfterDone());
    ASSERT_EQ(awaitSave(screen, [&] { alertOver(screen)->pressAction(QStringLiteral("Replace")); }), true);
    // One still picture, in the file's own format.
    EXPECT_EQ(platform::PictureReader::formatOfFile(path), "webp");
    // Replacing the animation leaves a single still WebP. The 48 by 32 frames, rotated clockwise,
    // become 32 by 48.
    EXPECT_EQ(platform::PictureReader::inspect(path).animated, false);
    EXPECT_EQ(decoded(TestHome::readFile(path)).size(), QSize(32, 48));
    EXPECT_EQ(root.presentedViewController(), nullptr);
}
