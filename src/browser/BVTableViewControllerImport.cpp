// The folder browser: importing pictures, videos, the clipboard and picked documents.

#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UTType.h"
#include "platform/media/AssetExportSession.h"
#include "platform/ui/Pasteboard.h"

#include "components/photopicker/CameraCaptureViewController.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>

#include <atomic>
#include <memory>
#include <mutex>

using platform::Error;
using platform::L;
using platform::PhotoAsset;

namespace {

// Builds the write error for `path`: only the file's name, not its full path, goes into the
// message, followed by `reason`.
Error writeError(const QString &path, const QString &reason)
{
    return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                       platform::stringWithFormat(L("“%@” could not be written: %@"),
                                                  {QFileInfo(path).fileName(), reason}));
}

// Writes all of `bytes` or nothing: the file appears only once complete.
Error writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The checks run in order, and any failure skips the commit. A short write (fewer bytes than
    // `bytes.size()`) counts as a failure too. An uncommitted QSaveFile discards its temporary
    // file, so nothing is left at `path`.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return writeError(path, file.errorString());
    return {};
}

// Copies a file whole or not at all, in slices (no whole file in memory). A
// link is copied as the file it names; a pipe or a device is refused (one
// could block the copy for good, the other never end).
Error copyWhole(const QString &from, const QString &to, const std::atomic<bool> *cancel = nullptr)
{
    // A missing source passes this check. It then fails at `open` below, with the system's own
    // error text.
    const QFileInfo info(from);
    if (info.exists() && !info.isFile())
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           platform::stringWithFormat(L("“%@” could not be read: %@"),
                                                      {info.fileName(), QStringLiteral("it is not a document")}));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           platform::stringWithFormat(L("“%@” could not be read: %@"),
                                                      {QFileInfo(from).fileName(), source.errorString()}));
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return writeError(to, target.errorString());
    // One buffer of 1 MiB is reused for every slice. It is left uninitialized because each `read`
    // overwrites the bytes that get written.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        // `read` returns -1 on error and 0 at the end of the file. Any other value is the count of
        // bytes to pass on.
        if (n < 0) {
            target.cancelWriting();
            return writeError(to, source.errorString());
        }
        if (n == 0)
            break;
        if (target.write(buffer.constData(), n) != n) {
            target.cancelWriting();
            return writeError(to, target.errorString());
        }
        // Cancel is checked only after a whole slice is written. If it is set during the first
        // slice, that MiB is still written, then the whole temporary file is discarded and the
        // target never appears.
        if (cancel && *cancel) {
            target.cancelWriting();
            return Error::cancelled();
        }
    }
    // The commit moves the finished temporary file into place. If it fails, no file is left at
    // `to`.
    if (!target.commit())
        return writeError(to, target.errorString());
    return {};
}

bool insideFolder(const QString &path, const QString &folder)
{
    // Canonical paths resolve links and `.`/`..` segments. A path that does not exist comes back
    // empty, so it is never inside a folder.
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString p = QFileInfo(path).canonicalFilePath();
    // The '/' keeps a sibling with the same prefix out. For folder `/x/Docs` and path
    // `/x/Documents`, `startsWith("/x/Docs/")` is false.
    return !f.isEmpty() && !p.isEmpty() && (p == f || p.startsWith(f + QLatin1Char('/')));
}

// The app's own stores: the local documents and the drive's local side.
bool inAppStores(const QString &path)
{
    return insideFolder(path, platform::AppHome::documents()) ||
           insideFolder(path, platform::AppHome::mobileDocuments());
}

// Encodes a picture in `format` ("JPG"/"PNG"); empty on failure.
QByteArray encodeImage(const QImage &image, const QByteArray &format, int quality)
{
    // A null image yields an empty array, which callers treat as "cannot be read".
    if (image.isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Any format other than "PNG" is written as JPEG.
    QImageWriter writer(&buffer, format == "PNG" ? "png" : "jpeg");
    // A negative quality (the -1 that `imageStoring` gives PNG) keeps the writer's default
    // quality.
    if (quality >= 0)
        writer.setQuality(quality);
    // The image is converted to RGB888 for JPEG, so any alpha channel is dropped; a PNG keeps its
    // pixels as they are.
    return writer.write(format == "PNG" ? image : image.convertToFormat(QImage::Format_RGB888)) ? out : QByteArray();
}

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    // Auto-transform applies the orientation stored in the picture, so it is read upright. A
    // failed read returns a null image.
    reader.setAutoTransform(true);
    return reader.read();
}

// Exports a video through a pass-through export into `output`.
Error exportVideo(const QString &source, const QString &output, std::shared_ptr<platform::AssetExportSession> session)
{
    session->setOutputPath(output);
    session->setOutputFileType(platform::AssetExportSession::FileTypeQuickTimeMovie);
    // The export runs synchronously and blocks the calling thread, so callers use it only from
    // worker queues.
    session->exportSynchronously();
    if (session->status() == platform::AssetExportSession::Status::Completed)
        return {};
    // Any status other than Completed removes the partial output first.
    QFile::remove(output);
    if (session->status() == platform::AssetExportSession::Status::Cancelled)
        return Error::cancelled();
    const Error e = session->error();
    // If the session gives no error of its own, a write error is made instead, naming the output
    // and giving the source's file name as the reason.
    return e ? e : writeError(output, QFileInfo(source).fileName());
}

} // namespace

// A picture is kept as PNG only when its type is `public.png` and `sourceType` is not 1.
// Everything else becomes JPEG at quality 90. For example, `beach.heic` from the library becomes
// `beach.JPG`, and an empty asset name gives `IMAGE.JPG`.
BVTableViewController::ImageStoring BVTableViewController::imageStoring(const QString &representation,
                                                                        int sourceType, const QString &assetName)
{
    if (representation == QLatin1String("public.png") && sourceType != 1)
        return {assetName.isEmpty() ? QStringLiteral("IMAGE.PNG") : assetName, "PNG", -1};
    ImageStoring out{assetName.isEmpty() ? QStringLiteral("IMAGE.JPG") : assetName, "JPG", 90};
    // Another kind of picture is written as JPEG: its name says so.
    const QString ext = QFileInfo(out.name).suffix().toLower();
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg"))
        out.name = QFileInfo(out.name).completeBaseName() + QStringLiteral(".JPG");
    return out;
}

void BVTableViewController::processAsset(const PhotoAsset &asset, int sourceType)
{
    // A null picture makes `storePicked` decode the file at `asset.path`.
    storePicked(asset, sourceType, QImage());
}

void BVTableViewController::processCapture(const CameraCapture &capture)
{
    PhotoAsset asset;
    // Only a video carries a path. A still capture arrives as `capture.image`, which `storePicked`
    // encodes directly instead of reading a file.
    if (capture.isVideo()) {
        asset.type = PhotoAsset::Type::Video;
        asset.path = capture.videoPath;
    }
    storePicked(asset, 1, capture.image);
}

// Shows a non-cancellable HUD and does the work on a low-priority worker. Only the name lookup
// goes to the main thread, synchronously; the outcome is reported back on the main thread.
void BVTableViewController::storePicked(const PhotoAsset &asset, int sourceType, const QImage &picture)
{
    BVCoordinator *bv = BVCoordinator::shared();
    bv->showHUD(nullptr, L("Importing"), QString(), false, 0.2);
    // If the browser is destroyed meanwhile, `self` becomes null. `target` then stays empty and
    // nothing is written.
    QPointer<BVTableViewController> self(this);
    // The notification object is taken now, on the main thread, because the browser may be gone
    // when the work ends.
    const QVariant object = notificationObject();
    platform::Dispatch::global(
        [self, object, asset, sourceType, picture, bv] {
            QString target;
            Error error;
            // Reserves a name through `getFileName` on the main thread and blocks the worker until
            // it has one. The result is empty when the browser is gone.
            auto freePath = [&](const QString &name) {
                platform::Dispatch::mainSync([&] {
                    if (self)
                        target = self->getFileName(name);
                });
            };
            if (asset.type == PhotoAsset::Type::Image) {
                // The picture's type comes from the extension of `asset.path`, not from its
                // contents.
                const QString rep = platform::UTType::preferredIdentifierForExtension(QFileInfo(asset.path).suffix());
                const ImageStoring how = imageStoring(rep, sourceType, asset.fileName);
                // The picture is encoded before a name is reserved. A failed encode still gets a
                // target, so the error can name it.
                const QByteArray data =
                    encodeImage(picture.isNull() ? readPicture(asset.path) : picture, how.format, how.quality);
                freePath(how.name);
                if (!target.isEmpty())
                    error = data.isEmpty() ? writeError(target, L("the picture cannot be read"))
                                           : writeWhole(target, data);
            } else if (sourceType == 1) {
                // The camera's recording is ours: it is moved in, and gone either way.
                freePath(QStringLiteral("Movie.MOV"));
                if (!target.isEmpty())
                    error = platform::FileManager::moveItem(asset.path, target);
                QFile::remove(asset.path);
            } else {
                // The temporary name is the current time in seconds with three decimals, for
                // example `12345.678.mov`, inside the app's temporary folder.
                const QString temp = platform::AppHome::temporaryDirectory() +
                                     QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3) +
                                     QStringLiteral(".mov");
                auto session = std::make_shared<platform::AssetExportSession>(
                    asset.path, platform::AssetExportSession::Preset::Passthrough);
                // The export runs before a name is reserved, so a failed export never asks for a
                // target.
                error = exportVideo(asset.path, temp, session);
                freePath(QStringLiteral("Movie.MOV"));
                if (!error && !target.isEmpty())
                    error = platform::FileManager::moveItem(temp, target);
                // After a successful move the temporary file is already gone; after a failure this
                // deletes it.
                QFile::remove(temp);
            }
            // On success the HUD is left to the scroll and notification below.
            platform::Dispatch::main([self, object, target, error, bv] {
                if (error || target.isEmpty()) {
                    // An empty target: the browser went away, nothing to say.
                    bv->hideHUD(nullptr);
                    if (error)
                        bv->showMessage(self, L("Import failed"), error.description);
                    return;
                }
                bv->scrollTableToFile(target);
                BatchActionFinished::post(object, BatchAction::MediaImported);
            });
        },
        platform::QueuePriority::Low);
}

// Imports the assets one after another on a low-priority worker, under a cancellable HUD that
// counts them. Pictures are copied byte for byte; videos go through a pass-through export.
void BVTableViewController::importAssets(const QList<PhotoAsset> &assets)
{
    if (assets.isEmpty())
        return;
    BVCoordinator *bv = BVCoordinator::shared();
    bv->showHUD(nullptr, L("Importing"), QString(), true, 0.0);
    bv->setBatchActionActive(true);
    // `Run` is shared by the worker and the HUD's cancel block. The `shared_ptr` keeps it alive
    // for whichever of the two finishes last.
    struct Run {
        std::atomic<bool> cancel{false};
        std::mutex lock; // guards export
        std::shared_ptr<platform::AssetExportSession> exporting;
    };
    auto run = std::make_shared<Run>();
    QPointer<BVTableViewController> self(this);
    const QVariant object = notificationObject();
    platform::Dispatch::global(
        [self, object, assets, run, bv] {
            QString last;
            QStringList failures;
            const QString total = QString::number(assets.size());
            // Cancel is also checked between assets, so no new asset starts after a cancel.
            for (int i = 0; i < assets.size() && !run->cancel; ++i) {
                const PhotoAsset &asset = assets.at(i);
                // For `i` = 2 of 10 assets, the title reads "3 of 10".
                platform::Dispatch::main([bv, run, i, total] {
                    bv->setHUDTitleWithBlock(L("Importing"),
                                             platform::stringWithFormat(L("%ld of %ld"), {QString::number(i + 1), total}),
                                             [run] {
                                                 // The flag is set before the lock is taken. A copy
                                                 // sees it at its next slice, and an export that is
                                                 // already published is cancelled here.
                                                 run->cancel = true;
                                                 std::lock_guard<std::mutex> g(run->lock);
                                                 if (run->exporting)
                                                     run->exporting->cancelExport();
                                             });
                });
                QString target;
                // Each asset's own file name is made unique by the browser on the main thread.
                platform::Dispatch::mainSync([&] {
                    if (self)
                        target = self->getFileName(asset.fileName);
                });
                if (target.isEmpty())
                    break; // the browser went away
                Error error;
                if (asset.type == PhotoAsset::Type::Image) {
                    error = copyWhole(asset.path, target, &run->cancel);
                } else {
                    auto session = std::make_shared<platform::AssetExportSession>(
                        asset.path, platform::AssetExportSession::Preset::Passthrough);
                    {
                        // The session is published first, then the flag is checked. A cancel that
                        // came before publishing found no session to cancel, so it is caught here
                        // instead.
                        std::lock_guard<std::mutex> g(run->lock);
                        run->exporting = session;
                    }
                    if (run->cancel)
                        session->cancelExport();
                    // Exported under a hidden name beside the target, then renamed.
                    const QString part = QFileInfo(target).absolutePath() + QStringLiteral("/.") +
                                         QFileInfo(target).fileName() + QStringLiteral(".part");
                    error = exportVideo(asset.path, part, session);
                    if (!error)
                        error = platform::FileManager::moveItem(part, target);
                    QFile::remove(part);
                    // The session is cleared under the lock, so the cancel block never reaches a
                    // finished export.
                    std::lock_guard<std::mutex> g(run->lock);
                    run->exporting.reset();
                }
                // A user cancel ends the run without being listed as a failure.
                if (error.isUserCancelled())
                    break;
                // Other failures are collected and the loop goes on. `last` keeps the most recent
                // success, for the scroll.
                if (error)
                    failures << error.description;
                else
                    last = target;
            }
            // One message lists every failure. The scroll goes to the last imported file, which is
            // empty if none succeeded.
            platform::Dispatch::main([self, object, last, failures, bv] {
                if (!failures.isEmpty())
                    bv->showMessage(self, L("Import failed"), failures.join(QLatin1Char('\n')));
                bv->scrollTableToFile(last);
                BatchActionFinished::post(object, BatchAction::Created);
            });
        },
        platform::QueuePriority::Low);
}

void BVTableViewController::savePasteBoard(QWidget *)
{
    // Runs on the main thread, synchronously. Each pasteboard type with a known extension is saved
    // once per data item it holds; types without an extension are skipped.
    platform::Pasteboard &board = platform::Pasteboard::general();
    QStringList failures;
    for (const QString &type : board.types()) {
        const QString ext = platform::UTType::preferredExtension(type);
        if (ext.isEmpty())
            continue;
        for (const QByteArray &data : board.dataForType(type)) {
            // A name is asked for each item, for example "Clipboard.png".
            const QString target = getFileName(L("Clipboard") + QLatin1Char('.') + ext);
            // A failed item is recorded and the loop goes on, so the other items are still saved.
            if (const Error error = writeWhole(target, data)) {
                failures << error.description;
                continue;
            }
            BVCoordinator::shared()->scrollTableToFile(target);
        }
    }
    // The HUD is hidden only when there is a failure to show.
    if (!failures.isEmpty()) {
        BVCoordinator::shared()->hideHUD(nullptr);
        BVCoordinator::shared()->showMessage(this, L("Import failed"), failures.join(QLatin1Char('\n')));
    }
    // The notification is posted even when nothing was saved.
    BatchActionFinished::post(notificationObject(), BatchAction::Created);
}

// Brings a picked document into the current folder under its own name. If that name is taken, the
// user is asked for another.
void BVTableViewController::didPickDocumentAtURL(const QUrl &url)
{
    const QString source = url.toLocalFile();
    const QString folder = path().toLocalFile();
    const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    QPointer<BVTableViewController> self(this);
    const QVariant object = notificationObject();
    // Moved inside the app's stores; copied from anywhere else, so that the
    // user's original stays where it was.
    auto bringIn = [self, object, source](const QString &to) {
        // The choice between moving and copying is made on the main thread, before the worker
        // starts.
        const bool move = inAppStores(source);
        platform::Dispatch::global(
            [self, object, source, to, move] {
                const Error error = move ? platform::FileManager::moveItem(source, to) : copyWhole(source, to);
                platform::Dispatch::main([self, object, to, error] {
                    BVCoordinator *bv = BVCoordinator::shared();
                    if (error) {
                        bv->hideHUD(nullptr);
                        bv->showMessage(self, L("Import failed"), error.description);
                        return;
                    }
                    // Scrolls and notifies only if the file is really there afterwards.
                    if (QFileInfo::exists(to)) {
                        bv->scrollTableToFile(to);
                        BatchActionFinished::post(object, BatchAction::Created);
                    }
                });
            },
            platform::QueuePriority::Low);
    };
    // `exists` follows links, so a dangling link reports false even though its name is taken.
    // `isSymLink` catches that case.
    if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
        bringIn(target);
        return;
    }
    BVCoordinator *bv = BVCoordinator::shared();
    // The HUD is hidden while the name dialog is up; it comes back only if a name is chosen.
    bv->hideHUD(nullptr);
    bv->getDocumentName(L("Exists"),
                        platform::stringWithFormat(L("%@ already exists at %@."),
                                                   {QFileInfo(source).fileName(), QFileInfo(folder).fileName()}),
                        QUrl::fromLocalFile(target), L("Rename"), this, [bringIn](const QUrl &chosen) {
                            // An empty URL means the dialog was dismissed, and nothing is
                            // imported.
                            if (chosen.isEmpty())
                                return;
                            BVCoordinator::shared()->showHUD(nullptr, L("Importing"), QString(), false, 0.2);
                            bringIn(chosen.toLocalFile());
                        });
}
