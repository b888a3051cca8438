// Saving the picture: Done (in place, then the screen closes), Save (in
// place, the screen stays), Save as Copy (a new file through the save
// screen), and putting the last save back.

#include "ImageDocumentViewController.h"

#include "ImageFileEncoder.h"

#include "icloud/RBiCloud.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/PictureReader.h"
#include "platform/media/PictureWriter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using platform::Error;

using editor::baseName;
using editor::showError;

namespace {

// Enough of a file's start to walk a WebP file's first chunks.
constexpr qint64 HeadBytes = 4096;

QByteArray headOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(HeadBytes) : QByteArray();
}

// A file's bytes before it is replaced, when they are few enough to keep.
std::optional<QByteArray> bytesBefore(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ImageDocumentViewController::MaxUndoBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return std::nullopt;
    return bytes;
}

} // namespace

bool ImageDocumentViewController::hasUnsavedChanges() const
{
    return m_editor && !m_editor->edits().isEmpty() && m_editor->editRevision() != m_savedRevision;
}

void ImageDocumentViewController::syncBarButtons()
{
    if (!m_saveButton)
        return;
    const bool ready = m_editor && m_editor->isReady();
    m_saveButton->setEnabled(ready && !m_saving);
    m_copyButton->setEnabled(ready && !m_saving && !m_newFile);
    m_undoSaveButton->setVisible(m_undo.has_value());
    m_undoSaveButton->setEnabled(!m_saving);
}

void ImageDocumentViewController::imageEditorDidFinish(ImageEditorViewController *, const QImage &image)
{
    startSave(SaveKind::Done, image);
}

void ImageDocumentViewController::save()
{
    if (m_saving || !m_editor || !m_editor->isReady())
        return;
    const QPointer<ImageDocumentViewController> self(this);
    m_editor->renderFull([self](const QImage &image) {
        if (self)
            self->startSave(SaveKind::InPlace, image);
    });
}

void ImageDocumentViewController::saveAsCopy()
{
    if (m_saving || m_newFile || !m_editor || !m_editor->isReady())
        return;
    const QPointer<ImageDocumentViewController> self(this);
    m_editor->renderFull([self](const QImage &image) {
        if (self)
            self->startSave(SaveKind::Copy, image);
    });
}

QByteArray ImageDocumentViewController::inPlaceFormat() const
{
    const ImageSource *source = m_editor ? m_editor->source() : nullptr;
    return ImageFileEncoder::inPlaceFormat(m_fileName, source ? source->format() : QByteArray());
}

void ImageDocumentViewController::askToSaveACopy(const QImage &image)
{
    // Writing another format under the file's name would leave a file whose
    // name and content disagree: the original stays, a copy may be made.
    const ImageSource *source = m_editor ? m_editor->source() : nullptr;
    const QByteArray format =
        source && !source->format().isEmpty() ? source->format() : platform::PictureReader::formatOfName(m_fileName);
    auto *alert = new platform::AlertController(
        QStringLiteral("Can\u2019t Save in This Format"),
        QStringLiteral("%1 pictures can\u2019t be written, so \u201c%2\u201d can\u2019t be replaced. Save the "
                       "changes as a copy (PNG or JPEG) instead; the original stays as it is.")
            .arg(platform::PictureWriter::displayName(format), m_fileName),
        platform::AlertController::Style::Alert);
    const QPointer<ImageDocumentViewController> self(this);
    alert->addAction(QStringLiteral("Cancel"), platform::AlertAction::Style::Cancel);
    alert->addAction(QStringLiteral("Save as Copy"), platform::AlertAction::Style::Default,
                     [self, image](platform::AlertAction *) {
                         if (self)
                             self->startSave(SaveKind::Copy, image);
                     });
    if (!present(alert, true))
        delete alert;
}

void ImageDocumentViewController::startSave(SaveKind kind, const QImage &image)
{
    if (m_saving)
        return;
    const bool inPlace = kind != SaveKind::Copy && !m_newFile;
    const QByteArray format = inPlace ? inPlaceFormat() : QByteArray();
    if (inPlace && format.isEmpty()) {
        askToSaveACopy(image);
        return;
    }
    // Writing over an animation keeps one frame: only with the user's word.
    if (inPlace && !m_animationReplaceAgreed && m_editor && m_editor->source() && m_editor->source()->isAnimated()) {
        auto *alert = new platform::AlertController(
            QStringLiteral("Replace the Animation?"),
            QStringLiteral("\u201c%1\u201d is animated. Saving it in place keeps only the picture shown here, "
                           "without the animation.")
                .arg(m_fileName),
            platform::AlertController::Style::Alert);
        const QPointer<ImageDocumentViewController> self(this);
        alert->addAction(QStringLiteral("Cancel"), platform::AlertAction::Style::Cancel);
        alert->addAction(QStringLiteral("Save as Copy"), platform::AlertAction::Style::Default,
                         [self, image](platform::AlertAction *) {
                             if (self)
                                 self->startSave(SaveKind::Copy, image);
                         });
        alert->addAction(QStringLiteral("Replace"), platform::AlertAction::Style::Destructive,
                         [self, kind, image](platform::AlertAction *) {
                             if (!self)
                                 return;
                             self->m_animationReplaceAgreed = true;
                             self->startSave(kind, image);
                         });
        if (!present(alert, true))
            delete alert;
        return;
    }
    m_image = image;
    m_saveKind = kind;
    if (inPlace) {
        // In place, in the picture's own format; no save screen.
        writeImage(currentFilePath(), format, m_ubique);
        return;
    }
    QString suggested = m_fileName;
    if (kind == SaveKind::Copy) {
        // A copy in a type the save screen offers: JPEG stays JPEG, everything else is PNG.
        const QString extension = QFileInfo(m_fileName).suffix().toLower();
        const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
        suggested = baseName(m_fileName) + QStringLiteral(" copy.") + (jpeg ? extension : QStringLiteral("png"));
    }
    platform::NavigationController *navigation = prepareSaveScreen(suggested);
    if (!navigation) {
        failSave(
            currentFilePath(),
            Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The save screen is missing.")));
        return;
    }
    m_saveNavigation = navigation;
    if (!present(navigation, true))
        delete navigation;
}

platform::NavigationController *ImageDocumentViewController::prepareSaveScreen(const QString &suggestedName)
{
    const QStringList types = m_newFile ? newImageTypes() : existingImageTypes();
    return SaveTableViewController::instantiateNavigation({types, types, suggestedName, m_path, m_ubique, this});
}

SaveTableViewController *ImageDocumentViewController::saveScreen() const
{
    return SaveTableViewController::saveScreenOf(m_saveNavigation);
}

void ImageDocumentViewController::saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file)
{
    if (!screen || !file || file->isEmpty())
        return;
    writeImage(*file, screen->selectedType() == 0 ? QByteArray("png") : QByteArray("jpeg"), screen->ubique());
}

void ImageDocumentViewController::writeImage(const QString &fullPath, const QByteArray &format, bool cloud)
{
    if (m_image.isNull() || fullPath.isEmpty())
        return;
    m_lastError = {};
    m_saving = true;
    syncBarButtons();
    const QFileInfo target(fullPath);
    const bool keepsOpen = m_saveKind != SaveKind::Done;
    // The size goal comes from the file as it was before this screen wrote
    // it, so that saving again does not shrink the picture's quality further.
    const bool keptBefore = m_undo && m_undo->path == fullPath && m_undo->existed;
    m_originalFileSize = keptBefore ? quint64(m_undo->bytes.size()) : target.isFile() ? quint64(target.size()) : 0;
    const quint64 goal = ImageFileEncoder::sizeGoal(m_originalFileSize, m_originalSize, QSizeF(m_image.size()));
    m_progress.show(isViewLoaded() ? view() : nullptr);
    if (m_saveKind != SaveKind::Copy) {
        m_fileName = target.fileName();
        m_path = target.absolutePath();
        m_ubique = cloud;
    }
    const QUrl cloudUrl = cloud ? QUrl::fromLocalFile(fullPath) : QUrl();
    std::optional<Undo> kept = keptBefore ? m_undo : std::nullopt;

    // Encoding a large picture takes a while: it runs on a worker (the
    // picture is shared, not copied) while the overlay shows, and so does
    // keeping the old bytes; the file is written back on the main thread.
    QPointer<ImageDocumentViewController> self(this);
    const QImage image = m_image;
    platform::Dispatch::global([self, image, format, goal, fullPath, cloud, cloudUrl, keepsOpen, kept] {
        std::optional<Undo> before = kept;
        if (keepsOpen && !before) {
            const bool existed = QFileInfo::exists(fullPath);
            const std::optional<QByteArray> bytes = existed ? bytesBefore(fullPath) : QByteArray();
            if (bytes)
                before = Undo{fullPath, cloudUrl, existed, *bytes};
        }
        // The file's first bytes say how it was encoded (a lossless WebP).
        const QByteArray head = before && before->existed ? before->bytes.left(HeadBytes) : headOf(fullPath);
        int quality = 0;
        const QByteArray data = ImageFileEncoder::forFormat(image, format, goal, head, &quality);
        platform::Dispatch::main([self, data, quality, fullPath, cloud, before] {
            if (self)
                self->writeData(fullPath, data, quality, cloud, before);
        });
    });
}

void ImageDocumentViewController::writeData(const QString &fullPath, const QByteArray &data, int quality, bool cloud,
                                            std::optional<Undo> before)
{
    m_lastQuality = quality;
    if (data.isEmpty()) {
        failSave(fullPath,
                 Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                             QStringLiteral("The picture could not be encoded.")));
        return;
    }
    // A copy is a new drive document of its own; the picture's own address
    // stays (a new image takes its first).
    QUrl cloudUrl;
    if (cloud && m_saveKind == SaveKind::Copy) {
        cloudUrl = QUrl::fromLocalFile(fullPath);
    } else if (cloud) {
        if (m_newFile || QFileInfo::exists(fullPath))
            m_url = QUrl::fromLocalFile(fullPath);
        cloudUrl = m_url;
    }
    editor::writeDocument(this, cloudUrl, fullPath, data, [this, fullPath, before](const Error &written) {
        if (written) {
            failSave(fullPath, written);
            return;
        }
        // The last save is the one to undo; a file too large to keep has none.
        if (m_saveKind != SaveKind::Done)
            m_undo = before;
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
    const SaveKind kind = m_saveKind;
    if (kind != SaveKind::Done) {
        // The work is on disk (in place or in the copy): moving on loses nothing.
        m_newFile = false;
        if (m_editor)
            m_savedRevision = m_editor->editRevision();
        syncBarButtons();
        if (kind == SaveKind::Copy) {
            listSiblings();
        } else if (m_editor) {
            setTitle(baseName(m_fileName));
            m_editor->setTitle(baseName(m_fileName));
        }
    }
    Q_EMIT saveFinished(true);
    if (kind == SaveKind::Done)
        dismiss(true);
}

void ImageDocumentViewController::failSave(const QString &fullPath, const Error &error)
{
    m_lastError = error;
    m_saving = false;
    m_progress.hide();
    syncBarButtons();
    Q_EMIT saveFinished(false);
    showError(this, editor::saveFailedText(fullPath, error));
}

void ImageDocumentViewController::undoSave()
{
    if (!m_undo || m_saving)
        return;
    const Undo undo = *m_undo;
    m_saving = true;
    syncBarButtons();
    const QPointer<ImageDocumentViewController> self(this);
    const auto finished = [self, undo](const Error &error) {
        if (!self)
            return;
        self->m_saving = false;
        if (error) {
            self->syncBarButtons();
            showError(self, editor::saveFailedText(undo.path, error));
            Q_EMIT self->undoFinished(false);
            return;
        }
        self->m_undo.reset();
        if (undo.path == self->currentFilePath()) {
            // The edits are no longer on disk; a new image is new again.
            self->m_savedRevision = -1;
            self->m_newFile = self->m_newFile || !undo.existed;
        }
        self->syncBarButtons();
        BatchActionFinished::post(self->m_browserScreen
                                      ? QVariant::fromValue(static_cast<QObject *>(self->m_browserScreen.data()))
                                      : QVariant(),
                                  BatchAction::EditorSaved);
        if (!undo.existed)
            self->listSiblings();
        Q_EMIT self->undoFinished(true);
    };
    if (undo.existed) {
        editor::writeDocument(this, undo.cloudUrl, undo.path, undo.bytes, finished);
        return;
    }
    // The save made the file: it goes.
    if (!undo.cloudUrl.isEmpty()) {
        RBiCloud::sharedCloud()->deleteDocument(undo.path, finished);
        return;
    }
    QFile file(undo.path);
    finished(file.remove() || !file.exists()
                 ? Error()
                 : Error::make(Error::CocoaDomain, Error::FileWriteUnknown, file.errorString()));
}
