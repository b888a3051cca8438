// The folder browser: new items and the pickers that bring items in.

#include "BVTableViewController.h"

#include "EntryImageLoader.h"
#include "viewers/BVMusicImporter.h"
#include "viewers/ImageDocumentViewController.h"
#include "viewers/TextDocumentViewController.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"

#include "components/photopicker/CameraCaptureViewController.h"
#include "components/photopicker/PhotoPickerViewController.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DocumentPicker.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Theme.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

using platform::AlertAction;
using platform::AlertController;
using platform::L;

namespace {
// Builds the browser's commands for adding items: an action sheet offering a new folder, text or
// image, plus either the document pickers or the camera and photo library. The new-folder prompt
// checks each typed name against the folder as it is typed. Pickers and the camera are presented
// modally, and their completions run only after the dismissal ends, through a QPointer, so a
// browser that is gone by then does nothing. Every presentation that fails deletes the controller
// it made, since nothing else took it.
QPixmap glyph(char32_t code, const QColor &color)
{
    return platform::IconFont::image(code, 24, color, QSize(30, 30));
}

// A name the new-folder prompt accepts: one path component, not "." or "..".
bool isFolderName(const QString &name)
{
    // A name holding a NUL character is refused too, and the empty name keeps Ok disabled.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
} // namespace

QString BVTableViewController::getFileName(const QString &name) const
{
    return platform::freePathInFolder(path().toLocalFile(), name);
}

void BVTableViewController::pushediCloudDriveBtn(QObject *)
{
    BVCoordinator::shared()->openOpenDocumentPicker(this);
}

void BVTableViewController::chooseNew(QWidget *anchor)
{
    auto *sheet = new AlertController(QString(), L("Add Item"), AlertController::Style::ActionSheet);
    const QColor text = platform::Theme::current().color(platform::Theme::Color::PrimaryText);
    const QColor folder = platform::Theme::current().color(platform::Theme::Color::Tint);
    QPointer<BVTableViewController> self(this);
    // The helper captures the sheet by reference, which is fine because it only runs inside this
    // method; each action's closure holds a QPointer, so a choice made after the browser has gone
    // runs nothing.
    auto add = [&](const QString &title, char32_t code, const QColor &color, std::function<void()> run) {
        AlertAction *a = sheet->addAction(title, AlertAction::Style::Default, [self, run](AlertAction *) {
            if (self)
                run();
        });
        a->setImage(glyph(code, color));
    };
    add(L("Create Folder…"), 0xF434, folder, [this] { newFolder(); });
    add(L("Create Text"), 0xF417, text, [this] { newText(); });
    add(L("Create Image"), 0xF4A2, text, [this] { newImage(); });
    // The two groups never both appear: document pickers, or else the camera and the photo
    // library, each offered only when available.
    if (offersDocumentPickers()) {
        add(L("Open"), 0xF409, text, [this] { BVCoordinator::shared()->openOpenDocumentPicker(this); });
        add(L("Import"), 0xF41F, text, [this] { BVCoordinator::shared()->openImportDocumentPicker(this); });
    } else {
        if (platform::Camera::isAvailable())
            add(L("Take Photo or Video"), 0xF3F5, text, [this] { handleImagePicker(1, true); });
        if (platform::PhotoLibrary::isAvailable())
            add(L("Photo Library"), 0xF432, text, [this] { handleImagePickerMulti(); });
    }
    sheet->addAction(L("Cancel"), AlertAction::Style::Cancel);
    // With no anchor widget, the popover hangs from the coordinator's activity item.
    sheet->setPopoverSource(anchor ? anchor : BVCoordinator::shared()->activityItem());
    if (!present(sheet, true))
        delete sheet;
}

void BVTableViewController::newFolder()
{
    auto *alert = new AlertController(L("New Folder"), QString(), AlertController::Style::Alert);
    QLineEdit *field = alert->addTextField([](QLineEdit *f) {
        f->setPlaceholderText(L("New Folder"));
        f->setEchoMode(QLineEdit::Normal);
    });
    // The folder is copied when the prompt opens, so both the live check and the creation use that
    // folder even if the browser moves on.
    const QString folder = path().toLocalFile();
    alert->addAction(L("Cancel"), AlertAction::Style::Cancel);
    QPointer<BVTableViewController> self(this);
    QPointer<QLineEdit> input(field);
    AlertAction *ok = alert->addAction(L("Ok"), AlertAction::Style::Default, [self, input, folder](AlertAction *) {
        if (!input || !self)
            return;
        const QString created = folder + QLatin1Char('/') + input->text();
        // On failure the error is shown and nothing is scrolled or posted; on success the listing
        // scrolls to the new folder and a Created batch notice goes out.
        if (const platform::Error error = platform::FileManager::createDirectory(created, true)) {
            BVCoordinator::shared()->showMessage(self, L("Error!"), error.description);
            return;
        }
        BVCoordinator::shared()->scrollTableToFile(created);
        BatchActionFinished::post(self->notificationObject(), BatchAction::Created);
    });
    // Ok starts disabled because the field starts empty.
    ok->setEnabled(false);
    // Live check: a name that is free in the folder. The field goes with the
    // alert, and so does the watch.
    QObject::connect(field, &QLineEdit::textChanged, ok, [ok, folder](const QString &text) {
        // Enabled only for a valid name with nothing at that path; a dangling link fails exists()
        // yet is caught by isSymLink(). Example: "a/b" stays disabled because of the slash.
        ok->setEnabled(isFolderName(text) && !QFileInfo::exists(folder + QLatin1Char('/') + text) &&
                       !QFileInfo(folder + QLatin1Char('/') + text).isSymLink());
    });
    if (!present(alert, true))
        delete alert;
}

void BVTableViewController::newText()
{
    TextDocumentViewController::newDocument(path().toLocalFile(), isUbique(), this);
}

void BVTableViewController::newImage()
{
    // As large as the screen in pixels.
    QSize pixels(1024, 768);
    // Fallback 1024×768 without a primary screen; a 1280×800 screen at ratio 2 gives 2560×1600.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        pixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    ImageDocumentViewController::newImage(pixels, path().toLocalFile(), isUbique(), this);
}

void BVTableViewController::handleImagePicker(int sourceType, bool)
{
    // Any other source type opens a photo picker limited to one asset; the bool argument is not
    // used.
    if (sourceType == 1) {
        openCamera();
        return;
    }
    auto *picker = new PhotoPickerViewController(1);
    picker->setThumbnailFunction([](const QString &file, const QSize &box) {
        return EntryImageLoader::makeThumbnail(file, QFileInfo(file).suffix(), box);
    });
    picker->setModalPresentationStyle(platform::ViewController::PresentationStyle::FormSheet);
    QPointer<BVTableViewController> self(this);
    picker->didCancel = [](PhotoPickerViewController *p) { p->dismiss(true); };
    picker->didFinishPicking = [self, sourceType](PhotoPickerViewController *p,
                                                  const QList<platform::PhotoAsset> &assets) {
        // Processing waits for the dismissal to end and skips an empty pick; only the first asset
        // is used.
        p->dismiss(true, [self, assets, sourceType] {
            if (self && !assets.isEmpty())
                self->processAsset(assets.first(), sourceType);
        });
    };
    if (!present(picker, true))
        delete picker;
}

void BVTableViewController::openCamera()
{
    // Captures are written into the app's temporary directory.
    auto *camera = new CameraCaptureViewController(platform::AppHome::temporaryDirectory());
    const bool pad = platform::Device::idiom() == platform::Device::Idiom::Pad;
    // Form sheet on a pad, full screen on every other idiom.
    camera->setModalPresentationStyle(pad ? platform::ViewController::PresentationStyle::FormSheet
                                          : platform::ViewController::PresentationStyle::FullScreen);
    QPointer<BVTableViewController> self(this);
    camera->didCancel = [](CameraCaptureViewController *c) { c->dismiss(true); };
    camera->didFinishCapture = [self](CameraCaptureViewController *c, const CameraCapture &capture) {
        c->dismiss(true, [self, capture] {
            if (self) {
                self->processCapture(capture);
            } else if (capture.isVideo()) {
                QFile::remove(capture.videoPath);
            }
        });
    };
    if (!present(camera, true))
        delete camera;
}

void BVTableViewController::handleImagePickerMulti()
{
    // Up to MaxPickedAssets may be chosen, and every picked asset goes to importAssets once the
    // picker has closed.
    auto *picker = new PhotoPickerViewController(MaxPickedAssets);
    picker->setThumbnailFunction([](const QString &file, const QSize &box) {
        return EntryImageLoader::makeThumbnail(file, QFileInfo(file).suffix(), box);
    });
    picker->setModalPresentationStyle(platform::ViewController::PresentationStyle::FormSheet);
    QPointer<BVTableViewController> self(this);
    picker->didCancel = [](PhotoPickerViewController *p) { p->dismiss(true); };
    picker->didFinishPicking = [self](PhotoPickerViewController *p, const QList<platform::PhotoAsset> &assets) {
        p->dismiss(true, [self, assets] {
            if (self)
                self->importAssets(assets);
        });
    };
    if (!present(picker, true))
        delete picker;
}

void BVTableViewController::chooseSongs(QWidget *)
{
    auto *importer = new BVMusicImporter(this);
    importer->chooseSongs(this);
}
