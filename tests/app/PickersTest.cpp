// The add and import menus, the pickers, creating and importing, and the
// hand-over of documents, driven on the real application screens.
#include "ShellFixture.h"

#include "browser/BVTableViewController.h"
#include "browser/BViCloudTableViewController.h"
#include "components/passcode/PasscodeLock.h"
#include "components/passcode/PasscodeViewController.h"
#include "components/photopicker/CameraCaptureViewController.h"
#include "components/photopicker/PhotoPickerViewController.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/DocumentBrowserViewController.h"
#include "platform/ui/DocumentMenu.h"
#include "platform/ui/DocumentPicker.h"
#include "support/MediaFixtures.h"
#include "vocabulary/PreferenceKeys.h"

#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QImageWriter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// Records the "batchActionFinished" codes posted while it lives.
struct ActionLog {
    ActionLog()
    {
        // Registers under this object's address for BatchActionFinished. Each notification that
        // read() decodes appends its action code and object to two parallel lists, so
        // objects.value(actions.indexOf(code)) gives the object posted with that code.
        // Notifications that do not decode are ignored.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            static_cast<const void *>(this), Notify::BatchActionFinished, QVariant(), [this](const platform::Notification &n) {
                if (auto a = BatchActionFinished::read(n)) {
                    actions << int(a->action);
                    objects << a->object;
                }
            });
    }
    // Removing the observer keeps the callback, which captures this, from running after the log is
    // gone. Each log lives only inside its test or loop pass.
    ~ActionLog() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
    QList<int> actions;
    QList<QVariant> objects;
    platform::NotificationCenter::Token token = 0;
};

// A picture whose JPEG bytes depend on the quality chosen.
QImage noisyPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed yields the same picture on every run, so a stored JPEG can be compared byte for
    // byte with jpeg(picture, 90).
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Converted to RGB888 before writing, at the quality given; the camera test re-encodes at 90
    // to reproduce the stored file.
    writer.write(image.convertToFormat(QImage::Format_RGB888));
    return out;
}

// "Take Photo or Video" from the local "Add Item" sheet, as a person picks it.
CameraCaptureViewController *openCameraFromSheet(BVTableViewController *local, BVDelegate *bv)
{
    // Opens the add-item sheet. Returns null if the top screen is not an alert or it lacks the
    // camera action. Otherwise it polls up to five seconds and returns the last cast, which is
    // null on timeout.
    local->chooseNew(nullptr);
    auto *sheet = qobject_cast<platform::AlertController *>(bv->getTopMostViewController());
    if (!sheet || !sheet->pressAction(QStringLiteral("Take Photo or Video")))
        return nullptr;
    CameraCaptureViewController *camera = nullptr;
    waitUntil([&] {
        camera = qobject_cast<CameraCaptureViewController *>(bv->getTopMostViewController());
        return camera != nullptr;
    }, 5000);
    return camera;
}
} // namespace

class PickersTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(outside.isValid());
        // Points the photo library at outside/Pictures, then makes that folder, so that imported
        // assets come from outside the documents folder.
        platform::PhotoLibrary::setFolders({outside.path() + QStringLiteral("/Pictures")});
        QDir(outside.path()).mkpath(QStringLiteral("Pictures"));
        // No camera by default, so menus lack the camera row unless a test turns it on; TearDown
        // clears the override with nullopt.
        platform::Camera::setAvailableOverride(false);
        launch();
        tab->setSelectedIndex(0);
        local = qobject_cast<BVTableViewController *>(tab->getViewControllerAtIndex(0));
        ASSERT_TRUE(local);
    }
    void TearDown() override
    {
        platform::Camera::setAvailableOverride(std::nullopt);
        // Clears any passcode a test set, so the lock does not carry into the next test.
        PasscodeLock::shared().removePasscode();
        ShellTest::TearDown();
    }
    platform::DocumentMenu *topMenu() const
    {
        // Null when the top screen is not a document menu, which is how the tests check that a
        // cancelled menu has gone.
        return qobject_cast<platform::DocumentMenu *>(bv->getTopMostViewController());
    }
    QString outsideFile(const QString &name, const QByteArray &content)
    {
        const QString path = outside.path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static platform::PhotoAsset asset(const QString &path)
    {
        // An asset carries only its path and file name.
        platform::PhotoAsset a;
        a.path = path;
        a.fileName = QFileInfo(path).fileName();
        return a;
    }

    QTemporaryDir outside; // stands for the user's folders outside the app
    BVTableViewController *local = nullptr;
};

TEST_F(PickersTest, TheAddMenuOffersTheCameraOnlyWhenOneIsFound)
{
    // Runs once without and once with the camera override.
    for (bool camera : {false, true}) {
        platform::Camera::setAvailableOverride(camera);
        bv->openOpenDocumentPicker(local);
        platform::DocumentMenu *menu = topMenu();
        ASSERT_TRUE(menu);
        QStringList expected{"Import", "Voice Memo", "New Image", "New Text", "New Folder…",
                             platform::DocumentMenu::browseTitle()};
        // The camera row goes at index 2, right after "Voice Memo".
        if (camera)
            expected.insert(2, QStringLiteral("Take Photo or Video"));
        EXPECT_EQ(menu->rowTitles(), expected) << "camera " << camera;
        EXPECT_EQ(menu->modalPresentationStyle(), platform::ViewController::PresentationStyle::Popover);
        menu->cancel();
        // Cancelling must take the menu off the top.
        EXPECT_FALSE(topMenu());
    }
}

TEST_F(PickersTest, TheImportMenuOffersTheClipboardOnlyForATypeWithAnExtension)
{
    struct Case {
        const char *mime;
        bool offered;
    };
    // An unknown MIME type against text/plain: only the type with a known extension gets "From
    // Clipboard".
    for (const Case &c : {Case{"application/x-brevane-no-such-type", false}, Case{"text/plain", true}}) {
        auto *data = new QMimeData;
        data->setData(QString::fromLatin1(c.mime), "hello");
        // The clipboard takes ownership of the QMimeData, so each pass allocates a fresh one.
        QGuiApplication::clipboard()->setMimeData(data);
        bv->openImportDocumentPicker(local);
        platform::DocumentMenu *menu = topMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->rowTitles().contains(QStringLiteral("From Clipboard")), c.offered) << c.mime;
        // The photo library row is offered in both cases.
        EXPECT_TRUE(menu->rowTitles().contains(QStringLiteral("From Photo Library")));
        menu->cancel();
    }
}

TEST_F(PickersTest, SavingTheClipboardWritesOneFilePerTypeAndNeverOverwrites)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("first"));
    ActionLog log;
    local->savePasteBoard(nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("second"));
    // The second save finds Clipboard.txt taken and writes "Clipboard 1.txt". Each save posts code
    // 2, giving {2, 2}.
    local->savePasteBoard(nullptr);
    EXPECT_EQ(readFile(docPath("Clipboard.txt")), QByteArray("first"));
    EXPECT_EQ(readFile(docPath("Clipboard 1.txt")), QByteArray("second"));
    // Exactly two clipboard files: the first is neither overwritten nor duplicated.
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files).filter("Clipboard").size(), 2);
    EXPECT_EQ(log.actions, (QList<int>{2, 2}));
}

TEST_F(PickersTest, ImportedAssetsOfOneNameGetFreeNames)
{
    const QString a = outsideFile("Pictures/a/IMG_0001.JPG", "one");
    // Same file name from two folders; the second is stored with " 1" before its extension.
    const QString b = outsideFile("Pictures/b/IMG_0001.JPG", "two");
    ActionLog log;
    local->importAssets({asset(a), asset(b)});
    ASSERT_TRUE(waitUntil([&] { return log.actions.contains(2); }, 10000));
    EXPECT_EQ(readFile(docPath("IMG_0001.JPG")), QByteArray("one"));
    EXPECT_EQ(readFile(docPath("IMG_0001 1.JPG")), QByteArray("two"));
    // The import copies, so the library's file stays.
    EXPECT_TRUE(QFileInfo::exists(a)) << "the library keeps its pictures";
}

TEST_F(PickersTest, CancellingAnImportKeepsWhatWasMadeAndEndsTheBatch)
{
    QList<platform::PhotoAsset> assets;
    assets << asset(outsideFile(QStringLiteral("Pictures/P0.JPG"), "x"));
    // A large second asset, copied in slices, is under way when the cancel comes.
    const QString big = outsideFile(QStringLiteral("Pictures/B1.MOV.JPG"), QByteArray());
    // Growing an empty file to 2 << 30 = 2,147,483,648 bytes leaves it sparse, so it takes little
    // disk space, yet the copy takes long enough to be cancelled midway.
    ASSERT_TRUE(QFile(big).resize(qint64(2) << 30)); // sparse
    assets << asset(big) << asset(outsideFile(QStringLiteral("Pictures/P2.JPG"), "x"));
    ActionLog log;
    local->importAssets(assets);
    // Waits until the first asset has landed, then cancels through the overlay while the large one
    // is copying.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(docPath("P0.JPG")); }, 10000));
    bv->hudWasCancelled();
    // Code 2 must still be posted after a cancel; the wait allows up to 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return log.actions.contains(2); }, 30000));
    // Letting background queues drain ensures that no late write lands after the checks below.
    platform::Dispatch::waitForGlobalQueues(5000);
    EXPECT_TRUE(QFileInfo::exists(docPath("P0.JPG")));
    EXPECT_FALSE(QFileInfo::exists(docPath("B1.MOV.JPG"))) << "no partial file";
    EXPECT_FALSE(QFileInfo::exists(docPath("P2.JPG")));
    // Only P0.JPG remains; hidden files are counted too, so no leftover temporary file may remain.
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PickersTest, TheCameraScreenSaysWhyWithoutACameraAndTakesNothing)
{
    platform::Camera::setAvailableOverride(true); // the menu offers it; the machine has none
    CameraCaptureViewController *camera = openCameraFromSheet(local, bv);
    ASSERT_TRUE(camera);
    // The screen reports a problem text within five seconds.
    ASSERT_TRUE(waitUntil([&] { return !camera->problem().isEmpty(); }, 5000));
    EXPECT_FALSE(camera->isReady());
    // The shutter button is found by its object name and must be disabled.
    auto *shutter = camera->view()->findChild<QPushButton *>(QStringLiteral("shutter"));
    ASSERT_TRUE(shutter);
    EXPECT_FALSE(shutter->isEnabled());
    // Pressing the shutter anyway must store nothing, as the final check shows.
    camera->shutter();
    // QPointer goes null if the screen is deleted, so the wait passes whether it is deleted or
    // merely no longer on top.
    QPointer<CameraCaptureViewController> screen(camera);
    camera->cancel();
    ASSERT_TRUE(waitUntil([&] { return !screen || bv->getTopMostViewController() != screen; }, 5000));
    EXPECT_TRUE(QDir(documents()).entryList(QDir::Files).isEmpty());
}

TEST_F(PickersTest, WhatTheCameraTakesIsStoredUnderItsOwnNames)
{
    platform::Camera::setAvailableOverride(true);
    const QImage picture = noisyPicture(64, 48);
    QString log;
    // A half-second red 32×24 recording in the app's temporary folder stands in for what the
    // camera records.
    const QString recording = QDir(platform::AppHome::temporaryDirectory()).filePath(QStringLiteral("capture-1.mov"));
    ASSERT_TRUE(makeColourVideo(recording, {{"red", 0.5}}, QStringLiteral("32x24"), {}, &log)) << log.toStdString();
    // The bytes are read now because the recording is expected to be moved away.
    const QByteArray movie = readFile(recording);
    struct Case {
        const char *what;
        CameraCapture capture;
        const char *stored;
    };
    // Photos are stored as IMAGE.JPG, then IMAGE 1.JPG when that is taken; the video is stored as
    // Movie.MOV.
    const Case cases[] = {{"photo", {picture, {}}, "IMAGE.JPG"},
                          {"second photo", {picture, {}}, "IMAGE 1.JPG"},
                          {"video", {{}, recording}, "Movie.MOV"}};
    for (const Case &c : cases) {
        CameraCaptureViewController *camera = openCameraFromSheet(local, bv);
        ASSERT_TRUE(camera) << c.what;
        ActionLog log;
        // What the capture signals deliver.
        if (c.capture.isVideo())
            camera->videoRecorded(c.capture.videoPath);
        else
            camera->imageCaptured(c.capture.image);
        // Each capture must post code 7 and close the camera screen.
        ASSERT_TRUE(waitUntil([&] { return log.actions.contains(7); }, 10000)) << c.what;
        EXPECT_FALSE(qobject_cast<CameraCaptureViewController *>(bv->getTopMostViewController())) << c.what;
        const QString stored = docPath(c.stored);
        if (c.capture.isVideo()) {
            EXPECT_EQ(readFile(stored), movie) << "moved in whole";
            EXPECT_FALSE(QFileInfo::exists(recording)) << "the recording is not left in the temporary folder";
        } else {
            QImageReader reader(stored);
            EXPECT_EQ(reader.format(), QByteArray("jpeg")) << c.what;
            EXPECT_EQ(reader.size(), QSize(64, 48)) << c.what;
            // Equal bytes require the deterministic picture above, encoded at quality 90.
            EXPECT_EQ(readFile(stored), jpeg(picture, 90)) << "JPEG at quality 90";
        }
    }
    // Three stored files in all, hidden ones counted.
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(PickersTest, ARecordingThatCannotBeMovedInIsToldOnceAndLeavesNothing)
{
    platform::Camera::setAvailableOverride(true);
    CameraCaptureViewController *camera = openCameraFromSheet(local, bv);
    ASSERT_TRUE(camera);
    ActionLog log;
    // Reports a recording at a path that was never created.
    camera->videoRecorded(QDir(platform::AppHome::temporaryDirectory()).filePath(QStringLiteral("capture-lost.mov")));
    platform::AlertController *alert = nullptr;
    // The alert is captured inside the lambda so the checks below can use it.
    ASSERT_TRUE(waitUntil([&] { return (alert = topAlert()) != nullptr; }, 10000));
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Import failed"));
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_FALSE(bv->hudShown());
    // After its first action is pressed, no second alert follows, no batch code is posted and no
    // file is left.
    alert->pressAction(0);
    EXPECT_FALSE(topAlert()) << "said once";
    EXPECT_TRUE(log.actions.isEmpty());
    EXPECT_TRUE(QDir(documents()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PickersTest, ThePhotoPickerRefusesMoreThanTwentyFiveAssets)
{
    // 26 files, one more than the picker allows.
    for (int i = 0; i < 26; ++i)
        outsideFile(QStringLiteral("Pictures/S%1.png").arg(i), "x");
    local->handleImagePickerMulti();
    auto *picker = qobject_cast<PhotoPickerViewController *>(bv->getTopMostViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return picker->isLoaded(); }, 10000));
    ASSERT_EQ(picker->assets().size(), 26);
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(picker->toggleAsset(i));
    // The 26th toggle is refused, leaving 25 selected and the counter at "25 of 25 selected".
    EXPECT_FALSE(picker->toggleAsset(25));
    EXPECT_EQ(picker->selectedAssets().size(), 25);
    EXPECT_EQ(picker->counterText(), QStringLiteral("25 of 25 selected"));
    picker->cancel();
}

TEST_F(PickersTest, APickedDocumentIsCopiedFromOutsideAndMovedInsideTheStores)
{
    struct Case {
        const char *name;
        bool inside;
    };
    for (const Case &c : {Case{"outside.txt", false}, Case{"inside.txt", true}}) {
        // The inside source is made under Sub in documents; the outside one lives in the temporary
        // folder.
        const QString source =
            c.inside ? makeFile(QStringLiteral("Sub/") + c.name, "data") : outsideFile(c.name, "data");
        ActionLog log;
        local->didPickDocumentAtURL(QUrl::fromLocalFile(source));
        ASSERT_TRUE(waitUntil([&] { return log.actions.contains(2); }, 5000)) << c.name;
        EXPECT_EQ(readFile(docPath(c.name)), QByteArray("data"));
        // The source survives only when it came from outside: outside files are copied, inside
        // ones moved.
        EXPECT_EQ(QFileInfo::exists(source), !c.inside) << c.name;
    }
}

TEST_F(PickersTest, APickedPipeIsRefusedAndALinkBringsItsFile)
{
    const QString original = outsideFile("original.txt", "words");
    const QString link = outside.path() + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(original, link));
    ActionLog log;
    local->didPickDocumentAtURL(QUrl::fromLocalFile(link));
    ASSERT_TRUE(waitUntil([&] { return log.actions.contains(2); }, 5000));
    // The link is followed: a regular file holding the target's contents is stored, not a link.
    EXPECT_FALSE(QFileInfo(docPath("link.txt")).isSymLink());
    EXPECT_EQ(readFile(docPath("link.txt")), QByteArray("words"));

    const QString pipe = outside.path() + QStringLiteral("/pipe");
    // mkfifo makes a named pipe readable only by the owner, and returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    local->didPickDocumentAtURL(QUrl::fromLocalFile(pipe));
    platform::AlertController *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = topAlert()) != nullptr; }, 5000)) << "the copy waits on the pipe";
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Import failed"));
    // The pipe is refused with a message containing "not a document", and nothing named "pipe" is
    // stored.
    EXPECT_TRUE(alert->message().contains(QStringLiteral("not a document"))) << alert->message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(docPath("pipe")));
    alert->dismiss(false);
}

TEST_F(PickersTest, APickedDocumentWhoseNameIsTakenAsksAndACancelLeavesBoth)
{
    makeFile("report.txt", "mine");
    const QString source = outsideFile("report.txt", "theirs");
    local->didPickDocumentAtURL(QUrl::fromLocalFile(source));
    // The name clash is asked about at once, so the alert is read with no wait.
    platform::AlertController *alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Exists"));
    EXPECT_TRUE(alert->message().startsWith(QStringLiteral("report.txt already exists at ")));
    ASSERT_TRUE(alert->pressAction(QStringLiteral("Cancel")));
    // Queues and events are drained before the files are read, so any late copy would show up.
    platform::Dispatch::waitForGlobalQueues(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(docPath("report.txt")), QByteArray("mine"));
    EXPECT_EQ(readFile(source), QByteArray("theirs"));
}

TEST_F(PickersTest, TheAddItemSheetOffersThePhotoLibraryLocallyAndTheDriveItsPickers)
{
    platform::CloudDrive &drive = platform::CloudDrive::shared();
    if (!drive.isSignedIn()) {
        ASSERT_FALSE(drive.signIn());
    }
    // The cloud browser must report itself available before tab 1 is used.
    ASSERT_TRUE(waitUntil([] { return BViCloudTableViewController::iCloudAvailable(); }, 5000));
    struct Case {
        int tab;
        QStringList extra;
    };
    // Tab 0 adds Photo Library, and tab 1 adds Open and Import, between the three Create actions
    // and Cancel.
    for (const Case &c : {Case{0, {"Photo Library"}}, Case{1, {"Open", "Import"}}}) {
        auto *browser = qobject_cast<BVTableViewController *>(tab->getViewControllerAtIndex(c.tab));
        ASSERT_TRUE(browser) << c.tab;
        browser->chooseNew(nullptr);
        platform::AlertController *sheet = topAlert();
        ASSERT_TRUE(sheet) << c.tab;
        EXPECT_EQ(actionTitles(sheet),
                  QStringList({"Create Folder…", "Create Text", "Create Image"}) + c.extra + QStringList{"Cancel"})
            << c.tab;
        sheet->pressAction(QStringLiteral("Cancel"));
    }
}

TEST_F(PickersTest, NewFolderIsOfferedOnlyForAFreeName)
{
    makeFolder("Taken");
    local->newFolder();
    platform::AlertController *alert = topAlert();
    ASSERT_TRUE(alert);
    QLineEdit *field = alert->textFields().value(0);
    platform::AlertAction *ok = alert->action(QStringLiteral("Ok"));
    ASSERT_TRUE(field && ok);
    struct Case {
        const char *text;
        bool enabled;
    };
    // Empty, taken, ".." and names that climb out with "../" all disable Ok. "Fresh" is set last,
    // so pressing Ok creates it.
    for (const Case &c : {Case{"", false}, Case{"Taken", false}, Case{"..", false}, Case{"../Escape", false},
                          Case{"Fresh", true}}) {
        field->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(ok->isEnabled(), c.enabled) << c.text;
    }
    ActionLog log;
    ASSERT_TRUE(alert->pressAction(ok));
    EXPECT_TRUE(QFileInfo(docPath("Fresh")).isDir());
    // Creating the folder posts exactly one code 2.
    EXPECT_EQ(log.actions, QList<int>{2});
}

TEST_F(PickersTest, PickingInTheDocumentBrowserOpensTheShareSheetAndPostsActionEightForTheCloudTab)
{
    const QString source = outsideFile("picked.pdf", "%PDF");
    bv->openDocumentPicker(nullptr);
    auto *browser = qobject_cast<platform::DocumentBrowserViewController *>(bv->getTopMostViewController());
    ASSERT_TRUE(browser);
    // The browser has a single trailing button, titled "Done".
    ASSERT_EQ(browser->additionalTrailingNavigationBarButtonItems().size(), 1);
    EXPECT_EQ(browser->additionalTrailingNavigationBarButtonItems().first()->title(), QStringLiteral("Done"));
    ActionLog log;
    QSignalSpy shared(bv, &BVDelegate::activitySheetRequested);
    // Go to the folder, type the name and press the dialog's own Open button.
    QFileDialog *dialog = browser->fileDialog();
    ASSERT_TRUE(dialog);
    // Drives the real dialog: the folder is set, the name typed into fileNameEdit, then Open is
    // clicked once enabled.
    dialog->setDirectory(outside.path());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("picked.pdf"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_TRUE(buttons);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Open"));
    ASSERT_TRUE(waitUntil([&] { return open->isEnabled(); }, 5000));
    open->click();
    // Both code 8 and a share-sheet request must arrive.
    ASSERT_TRUE(waitUntil([&] { return log.actions.contains(8) && !shared.isEmpty(); }, 5000));
    // The object posted with code 8 must be tab 1's controller, compared as a QObject pointer
    // inside a QVariant.
    EXPECT_EQ(log.objects.value(log.actions.indexOf(8)),
              QVariant::fromValue(static_cast<QObject *>(tab->getViewControllerAtIndex(1))));
    // The request's second argument is the picked file's URL.
    EXPECT_EQ(shared.first().at(1).toUrl(), QUrl::fromLocalFile(source));
    // The pick is remembered until the share sheet it opened starts afresh.
    EXPECT_TRUE(waitUntil([&] { return !bv->fileChosen(); }, 2000));
    // theUrl still holds the source after fileChosen has been cleared.
    EXPECT_EQ(bv->theUrl(), QUrl::fromLocalFile(source));
    // The sheet itself comes a moment later, for the picked document.
    ASSERT_TRUE(waitUntil([&] { return bv->activityController() && !bv->hudShown(); }, 5000));
    // The share controller previews the picked document.
    EXPECT_EQ(bv->activityController()->previewItem(), QVariant(QUrl::fromLocalFile(source)));
}

TEST_F(PickersTest, ACancelledMoveEmptiesTheInboxAndPostsActionSix)
{
    // A file waiting in Inbox, and a separate file the move is started for.
    const QString item = makeFile("Inbox/handed.txt", "x");
    const QString kept = makeFile("kept.txt", "k");
    ActionLog log;
    bv->openMoveDocumentPicker(local, QUrl::fromLocalFile(kept));
    ASSERT_TRUE(waitUntil([&] { return bv->documentPicker() && bv->documentPicker()->dialog(); }, 5000));
    bv->documentPicker()->cancel();
    ASSERT_TRUE(waitUntil([&] { return log.actions.contains(6); }, 5000));
    // The cancel empties Inbox but keeps the folder, and leaves the moved file untouched.
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_TRUE(QFileInfo(platform::AppHome::inbox()).isDir());
    EXPECT_EQ(readFile(kept), QByteArray("k"));
}

TEST_F(PickersTest, AHandedInDocumentWaitsForTheUnlock)
{
    // Sets a passcode and raises the lock before the document arrives.
    ASSERT_TRUE(PasscodeLock::shared().setPasscode(QStringLiteral("1234")));
    PasscodeLock::shared().showAuthentication();
    ASSERT_TRUE(PasscodeLock::shared().isLocked());
    const QUrl url = app->receiveDocument(outsideFile("note.txt", "hello"));
    ASSERT_FALSE(url.isEmpty());
    platform::Dispatch::waitForGlobalQueues(2000);
    QCoreApplication::processEvents();
    // While locked, the URL is held in sendURL and the lock screen stays on top.
    EXPECT_EQ(bv->sendURL(), url) << "kept while locked";
    EXPECT_TRUE(QByteArray(bv->getTopMostViewController()->metaObject()->className()).contains("Passcode"));
    // As the lock screen does on the right passcode: it goes, then reports.
    if (auto *lock = PasscodeLock::shared().currentScreen())
        lock->dismiss(false);
    QCoreApplication::processEvents();
    tab->authenticatedByPasscode();
    // After the unlock the held URL is cleared, and a screen other than the tab and the lock comes
    // on top.
    ASSERT_TRUE(waitUntil([&] { return bv->sendURL().isEmpty(); }, 5000));
    ASSERT_TRUE(waitUntil([&] {
        platform::ViewController *top = bv->getTopMostViewController();
        return top && top != tab && !QByteArray(top->metaObject()->className()).contains("Passcode");
    }, 10000));
}

TEST_F(PickersTest, AHandedInDocumentOpensTheShareSheetWhenTapAndLongPressAreSwapped)
{
    struct Case {
        bool swap;
        bool shared;
    };
    for (const Case &c : {Case{true, true}, Case{false, false}}) {
        // With SwapLongpress on, exactly one share request with the received URL is expected; with
        // it off, none.
        setBool(Pref::SwapLongpress, c.swap);
        QSignalSpy shared(bv, &BVDelegate::activitySheetRequested);
        platform::ViewController *before = bv->getTopMostViewController();
        const QUrl url = app->receiveDocument(outsideFile(QStringLiteral("handed-%1.txt").arg(c.swap), "hello"));
        ASSERT_FALSE(url.isEmpty());
        // Either way the hand-over ends with a new screen on top: the viewer,
        // or what the share sheet shows.
        ASSERT_TRUE(waitUntil([&] { return bv->getTopMostViewController() != before; }, 10000)) << "swap " << c.swap;
        platform::Dispatch::waitForGlobalQueues(2000);
        QCoreApplication::processEvents();
        EXPECT_EQ(shared.size(), c.shared ? 1 : 0) << "swap " << c.swap;
        if (c.shared) {
            EXPECT_EQ(shared.first().at(1).toUrl(), url);
        }
        // Whatever new screen arrived is dismissed, so the next case starts from the same top
        // screen.
        if (platform::ViewController *top = bv->getTopMostViewController(); top && top != before)
            top->dismiss(false);
        QCoreApplication::processEvents();
    }
}
