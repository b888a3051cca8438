// The coordinator's duplicate, zip and unzip.
#include "BVDelegate.h"

#include "vocabulary/BVTableSender.h"
#include "FileNaming.h"

#include "components/zip/ZipArchive.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ItemCopier.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QFileInfo>

using platform::Dispatch;
using platform::Error;
using platform::FileManager;
using platform::L;
using platform::QueuePriority;

namespace {

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

// ---- Duplicate

void BVDelegate::duplicateDocument(const QList<QUrl> &urls, QObject *)
{
    // The overlay has no Cancel button here; each copy gets its own progress and Cancel through
    // beginAction further down.
    showHUD(nullptr, L("Duplicating"), QString(), false, 0);
    // An empty list starts no chain, yet still posts Created and hides the overlay.
    if (urls.isEmpty()) {
        postBatchActionFinished(BatchAction::Created);
        hideHUD(nullptr);
        return;
    }
    // The copies run one at a time: each step schedules the next index only after its own copy has
    // ended, so no two coordinated reads of this chain overlap.
    Dispatch::global(
        [this, urls] {
            // Set before the first step so the browsers skip change-driven reloads while the
            // copies appear.
            m_batchActionActive = true;
            duplicateStep(urls, 0);
        },
        QueuePriority::Background);
}

// One step per index: a coordinated read of urls[index], a copy under a free name, then the next
// index. With three URLs, index 0 schedules 1, 1 schedules 2, and at index 2 next is 3, which ends
// the chain with Created.
void BVDelegate::duplicateStep(QList<QUrl> urls, int index)
{
    // Clears the batch flag at once on the calling thread; only the message and the hiding of the
    // overlay wait for the main thread.
    auto failed = [this](const Error &e) {
        Dispatch::main([this, e] {
            hideHUD(nullptr);
            showMessageCompletion(m_controller, e.description, e.recoverySuggestion, [] {});
        });
        m_batchActionActive = false;
    };
    coordReadFileAction(
        nullptr, urls.at(index), ReadingWithoutChanges,
        [this, urls, index, failed](const QUrl &coordinated) {
            const QString source = coordinated.toLocalFile();
            // The copy goes beside its source under a free name that copyName chooses.
            const QString copy = copyName(source);
            // In pieces, with progress and Cancel on the overlay; a stopped
            // copy leaves nothing.
            const auto action = beginAction(stringWithFormat(L("copying “%@”"), {fileName(source)}));
            platform::ItemCopier copier;
            copier.cancel = &action->cancel;
            copier.progress = [this, action](qint64 done, qint64 total) {
                reportActionProgress(action, uint64_t(done), uint64_t(total));
            };
            Error e;
            // For the drive, the copy is first made under a unique name in the temporary folder
            // and then handed over to the copy path. A failed hand-over removes that private copy,
            // so nothing is left behind.
            if (m_ubiqueAction) {
                // Into the drive through a private copy that is then handed over.
                const QString temp = FileNaming::uniqueName(temporaryDirectory() + fileName(copy));
                e = copier.copy(source, temp);
                if (!e) {
                    e = platform::CloudDrive::shared().setUbiquitous(true, temp, copy);
                    if (e)
                        FileManager::removeItem(temp);
                }
            } else {
                e = copier.copy(source, copy);
            }
            endAction(action);
            // A cancel shows no error and ends the whole chain, even when more items remain.
            if (e.isUserCancelled()) {
                // What was copied before stays; the browsers hear of it.
                Dispatch::main([this] {
                    postBatchActionFinished(BatchAction::Created);
                    hideHUD(nullptr);
                });
                return;
            }
            if (e) {
                failed(e);
                return;
            }
            // Only a lone duplicate makes the browser scroll to the new file.
            if (urls.size() == 1)
                scrollTableToFile(copy);
            const int next = index + 1;
            // An overlay tap is checked only between items, so the current copy always finishes
            // first.
            if (next >= urls.size() || m_hudCanceled) {
                Dispatch::main([this] {
                    postBatchActionFinished(BatchAction::Created);
                    hideHUD(nullptr);
                });
                return;
            }
            // The next step is queued again rather than called here, so it does not nest inside
            // this coordination's callback.
            Dispatch::global([this, urls, next] { duplicateStep(urls, next); }, QueuePriority::Background);
        },
        [this](const Error &e) {
            // The method did not run: the chain ends here.
            if (e) {
                // On success the method has already scheduled the next step or ended the chain, so
                // the completion only cleans up after a failed coordination.
                m_batchActionActive = false;
                hideHUD(nullptr);
            }
        });
}

// ---- Zip

struct BVDelegate::ZipRun {
    QList<QUrl> files;
    // index is the position in files of the next item to read.
    QStringList paths; // the items whose coordinated read succeeded, as given
    int index = 0;
};

void BVDelegate::zipDocument(QObject *, const QList<QUrl> &files)
{
    // A waiting word and no Cancel button; the reads run one after another from the main thread.
    showHUD(nullptr, L("Zipping"), getMagicWord(), false, 0);
    auto run = std::make_shared<ZipRun>();
    run->files = files;
    Dispatch::main([this, run] {
        if (run->files.isEmpty())
            zipFinish(run);
        else
            zipStep(run);
    });
}

// The completion advances whether the read failed or not, so an unreadable item is simply left
// out. For files [a, b, c] where b fails, paths ends as [a, c]. The recorded path is the given
// URL's, not the coordinated one.
void BVDelegate::zipStep(std::shared_ptr<ZipRun> run)
{
    coordReadFileAction(
        nullptr, run->files.at(run->index), ReadingWithoutChanges,
        [run](const QUrl &) { run->paths << run->files.at(run->index).toLocalFile(); },
        [this, run](const Error &) {
            if (++run->index < run->files.size())
                zipStep(run);
            else
                zipFinish(run);
        });
}

// The archive goes into the asking browser's folder, else into the folder of the first item. With
// no browser and paths ["/D/x.txt"], the destination is "/D".
void BVDelegate::zipFinish(std::shared_ptr<ZipRun> run)
{
    const QStringList &paths = run->paths;
    if (!paths.isEmpty()) {
        BVTableSender *browser = tableSender();
        const QString destination = browser ? browser->path().toLocalFile() : QFileInfo(paths.first()).absolutePath();
        const QString archive = archiveName(destination, paths);
        setHUDTitle(L("Zipping"), getMagicWord(), false);
        const QString first = paths.first();
        // When the first item is a folder, the archive holds that folder's contents and the other
        // paths are not used; otherwise every path becomes an entry.
        if (FileManager::exists(first)) {
            // The engine writes to a unique work file in the temporary folder, which is then
            // renamed to the archive name.
            const QString work = FileNaming::uniqueName(temporaryDirectory() + QStringLiteral("temp.zip"));
            const auto action = beginAction(stringWithFormat(L("zipping “%@”"), {fileName(first)}));
            brevane::zip::ZipOptions options;
            options.cancel = &action->cancel;
            options.progress = [this, action](const brevane::zip::ZipProgress &p) {
                reportActionProgress(action, p.bytesDone, p.bytesTotal);
            };
            // A cancelled zip leaves nothing: the engine removes its working file.
            const Error e = FileManager::isDirectory(first)
                ? brevane::zip::ZipArchive::createFromFolderContents(first, work, options)
                : brevane::zip::ZipArchive::create(paths, work, options);
            endAction(action);
            if (!e) {
                // A true answer from renameItem removes the work file and skips the scroll;
                // otherwise the browser scrolls to the new archive.
                if (RBiCloud::sharedCloud()->renameItem(work, archive))
                    FileManager::removeItem(work);
                else
                    scrollTableToFile(archive);
            } else if (!e.isUserCancelled()) {
                Dispatch::main([this, first] {
                    hideHUD(m_controller ? m_controller->view() : nullptr);
                    showMessage(m_controller, L("Error"),
                                stringWithFormat(L("Zipping of %@ failed."), {fileName(first)}));
                });
            }
        }
    }
    // Posted even when nothing was zipped or the zip failed, so the browsers refresh and the
    // overlay closes in every case.
    postBatchActionFinished(BatchAction::Archived);
    hideHUD(nullptr);
}

// ---- Unzip

void BVDelegate::unZipDocument(QObject *sender, const QUrl &url)
{
    // This overlay offers Cancel while the archive is read under coordination.
    showHUD(nullptr, L("Unziping"), fileName(url.toLocalFile()), true, 0);
    coordReadFileAction(
        sender, url, ReadingWithoutChanges,
        [this](const QUrl &coordinated) {
            const QString archive = coordinated.toLocalFile();
            const auto parts = FileNaming::split(archive);
            // The target folder is the archive's path without its extension: "/D/photos.zip"
            // becomes "/D/photos".
            const QString target = FileNaming::join(parts.folder, parts.baseName, QString());
            // Hidden before a possible name prompt, which would otherwise open behind the overlay.
            hideHUD(nullptr);
            if (!FileManager::exists(target)) {
                extractArchive(archive, target);
                return;
            }
            getDocumentName(QStringLiteral("Exists"), L("Please enter a new name"), QUrl::fromLocalFile(target),
                            L("Rename"), nullptr, [this, archive](const QUrl &answer) {
                                // An empty URL means the prompt was cancelled: nothing is
                                // extracted.
                                if (answer.isEmpty())
                                    return;
                                extractArchive(archive, answer.toLocalFile());
                            });
        },
        [this](const Error &e) {
            // On success the method has hidden the overlay (and may have opened the next one).
            if (e)
                hideHUD(nullptr);
        });
}

void BVDelegate::extractArchive(const QString &archivePath, const QString &target)
{
    // The overlay is built on the main thread first; the extraction then goes to a background
    // queue.
    Dispatch::main([this, archivePath, target] {
        showHUD(nullptr, L("UnZipping"), fileName(target), false, 0);
        // The extraction itself runs off the main thread so the overlay stays alive.
        Dispatch::global([this, archivePath, target] {
            const auto action = beginAction(stringWithFormat(L("unzipping “%@”"), {fileName(archivePath)}));
            brevane::zip::ZipOptions options;
            options.cancel = &action->cancel;
            options.progress = [this, action](const brevane::zip::ZipProgress &p) {
                reportActionProgress(action, p.bytesDone, p.bytesTotal);
            };
            // A cancelled extraction leaves nothing: the engine removes its work folder.
            const Error e = brevane::zip::ZipArchive::extract(archivePath, target, options);
            endAction(action);
            // The browsers hear of it once the folder is complete (their
            // answer also takes the overlay down).
            if (!e)
                scrollTableToFile(target);
            // Posted after a failure or a cancel as well, so the browsers reload and the overlay
            // closes.
            postBatchActionFinished(BatchAction::Archived);
            hideHUD(nullptr);
            // A cancel stays silent; any other failure adds the engine's description to the
            // message.
            if (e && !e.isUserCancelled()) {
                // The engine's own words say why (a damaged entry, a limit it would pass).
                QString text = stringWithFormat(L("Zipping of %@ failed."), {fileName(archivePath)});
                if (!e.description.isEmpty())
                    text += QStringLiteral("\n\n") + e.description;
                showMessage(m_controller, L("Error"), text);
            }
        });
    });
}
