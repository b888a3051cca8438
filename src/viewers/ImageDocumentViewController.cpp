/*
 * Opens a picture for the editor screen and runs the screen's life around the editor component.
 * The static openers build an ImageSource, and presentWhenLoaded keeps it alive while a worker
 * decodes it. On success it builds the screen from the source and presents it over the top-most
 * screen; on failure it shows an error and answers null. viewDidLoad hands the source to the
 * editor, adds the bar buttons and shortcuts, and starts listing the folder's pictures.
 * listSiblings reads the folder on a global queue and brings the sorted list back to the main
 * thread, where Previous and Next walk it through showSibling.
 */
#include "ImageDocumentViewController.h"

#include "ImageFileEncoder.h"

#include "EditorScreenSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PictureReader.h"

#include <QAbstractButton>
#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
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
    // The bound used when there is no primary screen.
    QSize bound(2048, 2048);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The longest side in device pixels, clamped to 1024..4096: 1920x1080 at ratio 2 gives
        // 3840x2160, so the bound is 3840x3840; 800x600 at ratio 1 gives 1024x1024.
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
    // A null source leaves the original size empty.
    if (m_source)
        m_originalSize = QSizeF(m_source->size());
    setModalPresentationStyle(PresentationStyle::FullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
}

// The QImage becomes a source bounded like decoded ones, so the editor is always fed an
// ImageSource.
ImageDocumentViewController::ImageDocumentViewController(const QImage &image, QObject *parent)
    : ImageDocumentViewController(ImageSource::fromImage(image, previewBound()), parent)
{
}

ImageDocumentViewController::~ImageDocumentViewController() = default;

ImageDocumentViewController *ImageDocumentViewController::presentOver(ImageDocumentViewController *screen,
                                                                      ViewController *presenter)
{
    // On a null return `screen` has already been deleted, so callers must not touch it afterwards.
    if (presenter && presenter->topPresentedViewController()->present(screen, true))
        return screen;
    qWarning() << "The picture editor could not be presented for" << screen->fileName();
    delete screen;
    return nullptr;
}

void ImageDocumentViewController::presentWhenLoaded(std::unique_ptr<ImageSource> source, const QString &name,
                                                    const QString &folder, const QUrl &cloudUrl,
                                                    ViewController *presenter, Opened opened)
{
    // The source is kept here while a worker reads it; it goes to the screen
    // once its preview is ready, or away after saying why it cannot be read.
    ImageSource *loading = source.get();
    // The unique_ptr sits in a shared_ptr so both copyable lambdas can reach it; the ready handler
    // moves the source out, the failed one releases it.
    auto holder = std::make_shared<std::unique_ptr<ImageSource>>(std::move(source));
    const QPointer<ViewController> where(presenter);
    const auto answer = [opened](ImageDocumentViewController *screen) {
        if (opened)
            opened(screen);
    };
    // `loading` is the connection context, so both handlers are disconnected if the source is
    // destroyed before it emits.
    QObject::connect(loading, &ImageSource::ready, loading, [holder, name, folder, cloudUrl, where, answer] {
        if (!where) { // the browser went while the picture was read
            // deleteLater, not delete, because this runs inside the source's own signal.
            holder->release()->deleteLater();
            answer(nullptr);
            return;
        }
        // The screen now owns the source; the holder is left empty.
        auto *screen = new ImageDocumentViewController(std::move(*holder));
        screen->setFileName(name);
        screen->setPath(folder);
        // Only cloud documents get a URL and the ubique flag, and that flag later keeps
        // listSiblings from running.
        if (!cloudUrl.isEmpty()) {
            screen->setUrl(cloudUrl);
            screen->setUbique(true);
        }
        answer(presentOver(screen, where));
    });
    QObject::connect(loading, &ImageSource::failed, loading, [holder, where, answer](const Error &error) {
        holder->release()->deleteLater();
        // `where` may be null here, and showError then only logs the message.
        showError(where, error.description);
        answer(nullptr);
    });
}

void ImageDocumentViewController::openFile(const QString &filePath, ViewController *presenter, Opened opened)
{
    const QFileInfo info(filePath);
    presentWhenLoaded(ImageSource::load(filePath, previewBound()), info.fileName(), info.absolutePath(), {},
                      presenter, std::move(opened));
}

void ImageDocumentViewController::openCloudData(const QUrl &url, const QByteArray &data, ViewController *presenter,
                                                Opened opened)
{
    const QFileInfo info(url.toLocalFile());
    // HEIC decodes from the file only.
    const bool fromFile = url.isLocalFile() && platform::PictureReader::formatOfHead(data.left(64)) == "heif";
    std::unique_ptr<ImageSource> source = fromFile ? ImageSource::load(url.toLocalFile(), previewBound())
                                                   : ImageSource::loadData(data, previewBound(), info.fileName());
    presentWhenLoaded(std::move(source), info.fileName(), info.absolutePath(), url, presenter, std::move(opened));
}

ImageDocumentViewController *ImageDocumentViewController::newImage(const QSize &pixels, const QString &folder,
                                                                   bool ubique, ViewController *presenter)
{
    // expandedTo turns a zero or negative request into at least 1x1, so a 0x0 size gives a 1x1
    // white picture.
    QImage blank(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    blank.fill(Qt::white);
    auto *screen = new ImageDocumentViewController(blank);
    screen->setFileName(QStringLiteral("New Image.jpg"));
    screen->setPath(folder);
    screen->setUbique(ubique);
    // Marks the picture as new, which makes listSiblings skip it.
    screen->setNewFile(true);
    return presentOver(screen, presenter);
}

void ImageDocumentViewController::setBrowser(BVTableSender *browser)
{
    // Only the browser's screen is kept, in a QPointer, so a browser closed later reads as null.
    m_browserScreen = browser ? browser->senderScreen() : nullptr;
}

QWidget *ImageDocumentViewController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The screen watches its own view's resizes to notice orientation changes in eventFilter.
    view->installEventFilter(this);
    return view;
}

void ImageDocumentViewController::viewDidLoad()
{
    // From here the picture lives in the editor and m_source is empty.
    m_editor = new ImageEditorViewController(std::move(m_source), this);
    m_editor->setDelegate(this);
    addChildViewController(m_editor);
    view()->layout()->addWidget(m_editor->view());
    // The saved baseline for the opened picture; showSibling resets it the same way.
    m_savedRevision = m_editor->editRevision();
    m_undoSaveButton = m_editor->addBarButton(QStringLiteral("Undo Save"), [this] { undoSave(); });
    m_copyButton = m_editor->addBarButton(QStringLiteral("Save as Copy"), [this] { saveAsCopy(); });
    m_saveButton = m_editor->addBarButton(QStringLiteral("Save"), [this] { save(); });
    m_undoSaveButton->setToolTip(QStringLiteral("Put the file back as it was before the last save"));
    const auto key = [this](const QKeySequence &keys, void (ImageDocumentViewController::*action)()) {
        auto *shortcut = new QShortcut(keys, view());
        // The keys work only while focus is inside this screen's view, so Ctrl+S in another window
        // does not save this picture.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence::Save, &ImageDocumentViewController::save);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &ImageDocumentViewController::saveAsCopy);
    syncBarButtons();
    listSiblings();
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
        // Only a switch between landscape and portrait reacts. m_landscape starts false, so the
        // first resize of a wide view already counts as a switch.
        const bool landscape = view()->width() > view()->height();
        if (landscape != m_landscape) {
            m_landscape = landscape;
            if (m_editor) {
                m_editor->cancelCurrentTool();
                m_editor->refreshImageView();
            }
        }
    }
    // The event is always passed on, never consumed here.
    return ViewController::eventFilter(watched, event);
}

void ImageDocumentViewController::imageEditorDidCancel(ImageEditorViewController *)
{
    // Cancel is ignored while a write runs, so the screen stays until the save ends.
    if (m_saving)
        return;
    m_image = QImage();
    dismiss(true);
}

QString ImageDocumentViewController::currentFilePath() const { return QDir(m_path).filePath(m_fileName); }

// ---- previous and next ------------------------------------------------------------

void ImageDocumentViewController::listSiblings()
{
    // Local pictures opened from a folder only: a drive folder's files may
    // not be on this device.
    if (m_newFile || m_ubique || m_path.isEmpty() || m_fileName.isEmpty())
        return;
    // self guards the screen across the hop to the worker and back; the folder is copied so the
    // answer can be matched with the folder still shown.
    const QPointer<ImageDocumentViewController> self(this);
    const QString folder = m_path;
    platform::Dispatch::global([self, folder] {
        QStringList names;
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        // The cap counts pictures kept, not files scanned.
        while (it.hasNext() && names.size() < MaxSiblings) {
            it.next();
            if (platform::PictureReader::hasPictureExtension(it.fileName()))
                names << it.fileName();
        }
        // Numeric, case-insensitive collation puts "img2" before "img10" and "B.png" after
        // "a.png".
        QCollator order;
        order.setNumericMode(true);
        order.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(names.begin(), names.end(), order);
        platform::Dispatch::main([self, folder, names] {
            // The list is dropped when the screen is gone, the editor is not made yet, or the
            // folder changed meanwhile.
            if (!self || !self->m_editor || folder != self->m_path)
                return;
            self->m_siblings = names;
            self->m_siblingIndex = int(names.indexOf(self->m_fileName));
            // indexOf gives -1 when the open file is not in the list (past the cap or not a
            // picture extension); both tests below then turn Previous and Next off.
            const int i = self->m_siblingIndex;
            // A picture alone in its folder has nowhere to go.
            if (names.size() > 1 || self->m_editor->previousButton()->isVisible())
                self->m_editor->setNavigation(i > 0, i >= 0 && i + 1 < names.size());
        });
    });
}

void ImageDocumentViewController::imageEditorDidAskForPicture(ImageEditorViewController *, int step)
{
    // With index 0 and step -1 the target is -1 and the call returns without doing anything.
    const int target = m_siblingIndex + step;
    if (m_saving || m_siblingIndex < 0 || target < 0 || target >= m_siblings.size())
        return;
    if (!hasUnsavedChanges()) {
        showSibling(target);
        return;
    }
    auto *alert = new AlertController(QStringLiteral("Discard Changes?"),
                                      QStringLiteral("The changes to \u201c%1\u201d have not been saved.").arg(m_fileName),
                                      AlertController::Style::Alert);
    // A guarded pointer, because the Discard action may run after the screen has gone.
    const QPointer<ImageDocumentViewController> self(this);
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    alert->addAction(QStringLiteral("Discard"), AlertAction::Style::Destructive, [self, target](AlertAction *) {
        if (self)
            self->showSibling(target);
    });
    // An alert that cannot be shown is deleted, and the move does not happen.
    if (!present(alert, true))
        delete alert;
}

void ImageDocumentViewController::showSibling(int index)
{
    if (index < 0 || index >= m_siblings.size() || !m_editor)
        return;
    // The name changes before loading starts, so currentFilePath below points at the new sibling.
    m_siblingIndex = index;
    m_fileName = m_siblings.at(index);
    setTitle(baseName(m_fileName));
    m_editor->setTitle(baseName(m_fileName));
    // Read on a worker; the editor says "Loading..." until it is there. A
    // screen closed first takes the source with it, and the reading is dropped.
    std::unique_ptr<ImageSource> source = ImageSource::load(currentFilePath(), previewBound());
    // The raw pointer is captured because the unique_ptr moves into the editor just below; the
    // size only arrives once the worker is ready.
    connect(source.get(), &ImageSource::ready, this, [this, source = source.get()] {
        m_originalSize = QSizeF(source->size());
    });
    // Until the new picture is ready its size is empty, and consent to replace an animation is
    // reset because it was given for the previous picture.
    m_originalSize = QSizeF();
    m_animationReplaceAgreed = false;
    m_editor->setSource(std::move(source));
    // The baseline is read after the editor has taken the new source.
    m_savedRevision = m_editor->editRevision();
    // Bounds come from the full list: index 0 turns Previous off, the last index turns Next off.
    m_editor->setNavigation(index > 0, index + 1 < m_siblings.size());
    syncBarButtons();
}
