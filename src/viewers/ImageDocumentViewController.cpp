#include "ImageDocumentViewController.h"

#include "ImageFileEncoder.h"

#include "EditorScreenSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using platform::AlertAction;
using platform::AlertController;
using platform::Error;
using platform::ViewController;

using editor::baseName;
using editor::showError;

namespace {

// The size of the screen-sized proxy the editor works on.
QSize previewBound()
{
    QSize bound(2048, 2048);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        const int side = std::clamp(std::max(pixels.width(), pixels.height()), 1024, 4096);
        bound = QSize(side, side);
    }
    return bound;
}


} // namespace

QStringList ImageDocumentViewController::newImageTypes()
{
    return {QStringLiteral("PNG"), QStringLiteral("JPG")};
}

QStringList ImageDocumentViewController::existingImageTypes()
{
    return {QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("JPEG")};
}

ImageDocumentViewController::ImageDocumentViewController(std::unique_ptr<ImageSource> image, QObject *parent)
    : ViewController(parent), m_source(std::move(image))
{
    if (m_source)
        m_originalSize = QSizeF(m_source->size());
    setModalPresentationStyle(PresentationStyle::FullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
}

ImageDocumentViewController::ImageDocumentViewController(const QImage &image, QObject *parent)
    : ImageDocumentViewController(ImageSource::fromImage(image, previewBound()), parent)
{
}

ImageDocumentViewController::~ImageDocumentViewController() = default;

ImageDocumentViewController *ImageDocumentViewController::presentOver(ImageDocumentViewController *screen,
                                                                      ViewController *presenter)
{
    if (presenter && presenter->topPresentedViewController()->present(screen, true))
        return screen;
    qWarning() << "The picture editor could not be presented for" << screen->fileName();
    delete screen;
    return nullptr;
}

ImageDocumentViewController *ImageDocumentViewController::openFile(const QString &filePath, ViewController *presenter)
{
    Error error;
    std::unique_ptr<ImageSource> source = ImageSource::open(filePath, previewBound(), &error);
    if (!source) {
        showError(presenter, error.description);
        return nullptr;
    }
    auto *screen = new ImageDocumentViewController(std::move(source));
    const QFileInfo info(filePath);
    screen->setFileName(info.fileName());
    screen->setPath(info.absolutePath());
    return presentOver(screen, presenter);
}

ImageDocumentViewController *ImageDocumentViewController::openCloudData(const QUrl &url, const QByteArray &data,
                                                                        ViewController *presenter)
{
    Error error;
    std::unique_ptr<ImageSource> source = ImageSource::openData(data, previewBound(), &error);
    if (!source && url.isLocalFile()) // HEIC decodes from the file only
        source = ImageSource::open(url.toLocalFile(), previewBound(), &error);
    if (!source) {
        showError(presenter, error.description);
        return nullptr;
    }
    auto *screen = new ImageDocumentViewController(std::move(source));
    const QFileInfo info(url.toLocalFile());
    screen->setFileName(info.fileName());
    screen->setPath(info.absolutePath());
    screen->setUrl(url);
    screen->setUbique(true);
    return presentOver(screen, presenter);
}

ImageDocumentViewController *ImageDocumentViewController::newImage(const QSize &pixels, const QString &folder,
                                                                   bool ubique, ViewController *presenter)
{
    QImage blank(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    blank.fill(Qt::white);
    auto *screen = new ImageDocumentViewController(blank);
    screen->setFileName(QStringLiteral("New Image.jpg"));
    screen->setPath(folder);
    screen->setUbique(ubique);
    screen->setNewFile(true);
    return presentOver(screen, presenter);
}

void ImageDocumentViewController::setBrowser(BVTableSender *browser)
{
    m_browserScreen = browser ? browser->senderScreen() : nullptr;
}

QWidget *ImageDocumentViewController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    view->installEventFilter(this);
    return view;
}

void ImageDocumentViewController::viewDidLoad()
{
    m_editor = new ImageEditorViewController(std::move(m_source), this);
    m_editor->setDelegate(this);
    addChildViewController(m_editor);
    view()->layout()->addWidget(m_editor->view());
}

void ImageDocumentViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    setTitle(baseName(m_fileName));
    if (m_editor)
        m_editor->setTitle(baseName(m_fileName));
}

bool ImageDocumentViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Turning the window between portrait and landscape drops the tool in use
    // (its rectangle or line belongs to the old layout); edits stay.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) {
        const bool landscape = view()->width() > view()->height();
        if (landscape != m_landscape) {
            m_landscape = landscape;
            if (m_editor) {
                m_editor->cancelCurrentTool();
                m_editor->refreshImageView();
            }
        }
    }
    return ViewController::eventFilter(watched, event);
}

void ImageDocumentViewController::imageEditorDidFinish(ImageEditorViewController *, const QImage &image)
{
    if (m_saving)
        return;
    m_image = image;
    platform::NavigationController *navigation = prepareSaveScreen();
    if (!navigation) {
        failSave(QDir(m_path).filePath(m_fileName),
                 Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The save screen is missing.")));
        return;
    }
    if (m_newFile) {
        m_saveNavigation = navigation;
        if (!present(navigation, true))
            delete navigation;
        return;
    }
    // In place: the save screen is not shown; its type choice for the name
    // (PNG when the extension names none of the types) decides the format.
    const QString fullPath = QDir(m_path).filePath(m_fileName);
    saveFileDetails(SaveTableViewController::saveScreenOf(navigation), fullPath);
    delete navigation;
}

platform::NavigationController *ImageDocumentViewController::prepareSaveScreen()
{
    const QStringList types = m_newFile ? newImageTypes() : existingImageTypes();
    return SaveTableViewController::instantiateNavigation({types, types, m_fileName, m_path, m_ubique, this});
}

SaveTableViewController *ImageDocumentViewController::saveScreen() const
{
    return SaveTableViewController::saveScreenOf(m_saveNavigation);
}

void ImageDocumentViewController::saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file)
{
    if (!screen || !file || file->isEmpty())
        return;
    writeImage(*file, screen->selectedType(), screen->ubique());
}

void ImageDocumentViewController::imageEditorDidCancel(ImageEditorViewController *)
{
    if (m_saving)
        return;
    m_image = QImage();
    dismiss(true);
}

void ImageDocumentViewController::writeImage(const QString &fullPath, int selectedType, bool cloud)
{
    if (m_image.isNull() || fullPath.isEmpty())
        return;
    m_lastError = {};
    m_saving = true;
    const QFileInfo target(fullPath);
    m_originalFileSize = target.isFile() ? quint64(target.size()) : 0;
    const quint64 goal = ImageFileEncoder::sizeGoal(m_originalFileSize, m_originalSize, QSizeF(m_image.size()));
    m_progress.show(isViewLoaded() ? view() : nullptr);
    m_fileName = target.fileName();
    m_path = target.absolutePath();
    m_ubique = cloud;

    // Encoding a large picture takes a while: it runs on a worker (the
    // picture is shared, not copied) while the overlay shows; the file is
    // written back on the main thread.
    QPointer<ImageDocumentViewController> self(this);
    const QImage image = m_image;
    platform::Dispatch::global([self, image, selectedType, goal, fullPath, cloud] {
        int quality = 0;
        const QByteArray data = selectedType == 0 ? ImageFileEncoder::png(image)
                                                  : ImageFileEncoder::jpegForGoal(image, goal, &quality);
        platform::Dispatch::main([self, data, quality, fullPath, cloud] {
            if (self)
                self->writeData(fullPath, data, quality, cloud);
        });
    });
}

void ImageDocumentViewController::writeData(const QString &fullPath, const QByteArray &data, int quality, bool cloud)
{
    m_lastQuality = quality;
    if (data.isEmpty()) {
        failSave(fullPath, Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                       QStringLiteral("The picture could not be encoded.")));
        return;
    }
    if (cloud && (m_newFile || QFileInfo::exists(fullPath)))
        m_url = QUrl::fromLocalFile(fullPath);
    editor::writeDocument(this, cloud ? m_url : QUrl(), fullPath, data, [this, fullPath](const Error &written) {
        if (written)
            failSave(fullPath, written);
        else
            finishSave(fullPath);
    });
}

void ImageDocumentViewController::finishSave(const QString &fullPath)
{
    BatchActionFinished::post(m_browserScreen ? QVariant::fromValue(static_cast<QObject *>(m_browserScreen.data()))
                                              : QVariant(),
                              BatchAction::EditorSaved);
    m_progress.hide();
    m_image = QImage();
    m_saving = false;
    platform::NotificationCenter::defaultCenter().post(Notify::ScrollTableToFile, fullPath);
    Q_EMIT saveFinished(true);
    dismiss(true);
}

void ImageDocumentViewController::failSave(const QString &fullPath, const Error &error)
{
    m_lastError = error;
    m_saving = false;
    m_progress.hide();
    Q_EMIT saveFinished(false);
    showError(this, editor::saveFailedText(fullPath, error));
}
