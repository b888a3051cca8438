// The coordinator's move: one item dropped on a folder, or the files picked
// for a batch move into the folder chosen in the destination browser.
#include "BVDelegate.h"

#include "vocabulary/BVTableSender.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ItemCopier.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using platform::Dispatch;
using platform::Error;
using platform::FileManager;
using platform::L;

namespace {

// Whether `target` would be made on the file system of `source` (a rename).
bool onOneFileSystem(const QString &source, const QString &target)
{
    struct stat from, to;
    return ::lstat(QFile::encodeName(source).constData(), &from) == 0 &&
        ::stat(QFile::encodeName(QFileInfo(target).path()).constData(), &to) == 0 && from.st_dev == to.st_dev;
}

} // namespace

struct BVDelegate::MoveBatch {
    QList<FileInfoPtr> entries;
    QStringList sources;
    QString destination;
    bool single = false;
    int index = 0;
    QList<FileInfoPtr> handled; // entries whose move was tried, in order
};

void BVDelegate::moveDocument(BVTableSender *browser, const QUrl &from, const QUrl &to)
{
    setTableSender(browser);
    showHUD(nullptr, QString(), QString(), true, 0);
    Dispatch::main([this, from, to] { startMove({from}, to, true); });
}

void BVDelegate::directorySelected(const QUrl &destinationPath, const QList<QUrl> &files)
{
    showHUD(nullptr, QString(), QString(), true, 0);
    Dispatch::main([this, destinationPath, files] { startMove(files, destinationPath, false); });
}

void BVDelegate::openLocalMoveDocumentPicker(QObject *sender, const QList<QUrl> &files)
{
    Q_UNUSED(sender);
    if (files.isEmpty() || !m_controller)
        return;
    // The item's own place decides which folder cannot be chosen; an external
    // entry lives where its local copy is.
    QString sourcePath = files.first().toLocalFile();
    if (BVTableSender *browser = tableSender())
        for (const QUrl &url : files)
            if (FileInfoPtr entry = browser->infoOfEntryWithFileURL(url); entry && entry->external)
                sourcePath = entry->localURL.toLocalFile();
    platform::NavigationController *navigation = BrowseDestinationTableViewTableViewController::instantiateNavigation();
    BrowseDestinationTableViewTableViewController *top =
        BrowseDestinationTableViewTableViewController::topLevelOf(navigation);
    if (!top) {
        delete navigation;
        return;
    }
    top->setDelegate(this);
    top->setSourcePath(sourcePath);
    top->setMultiActionFiles(files);
    if (!m_controller->present(navigation, true))
        delete navigation;
}

void BVDelegate::directorySelected(BrowseDestinationTableViewTableViewController *level)
{
    directorySelected(QUrl::fromLocalFile(level->path()), level->multiActionFiles());
}

void BVDelegate::startMove(const QList<QUrl> &items, const QUrl &destination, bool single)
{
    m_batchActionActive = true;
    auto batch = std::make_shared<MoveBatch>();
    batch->single = single;
    batch->destination = QDir::cleanPath(destination.toLocalFile());
    BVTableSender *browser = tableSender();
    for (const QUrl &url : items) {
        FileInfoPtr entry = browser ? browser->infoOfEntryWithFileURL(url) : nullptr;
        if (!entry) {
            // An item the browser does not list still moves.
            entry = FileInfo::create();
            entry->URL = url;
            entry->isDirectory = FileManager::isDirectory(url.toLocalFile());
        }
        batch->entries << entry;
        batch->sources << QDir::cleanPath(entry->external ? entry->localURL.toLocalFile() : entry->URL.toLocalFile());
    }
    if (batch->entries.isEmpty()) {
        postBatchActionFinished(BatchAction::Moved, {});
        return;
    }

    // A folder cannot go into itself, nor into a folder inside it.
    for (int i = 0; i < batch->entries.size(); ++i) {
        const QString &source = batch->sources.at(i);
        const bool folder = batch->entries.at(i)->isDirectory || FileManager::isDirectory(source);
        if (folder && (batch->destination == source || batch->destination.startsWith(source + QLatin1Char('/')))) {
            hideHUD(nullptr);
            showMessage(
                browser ? browser->senderScreen() : m_controller.data(), L("Move Error"),
                stringWithFormat(L("A Folder cannot be moved into itself.\n %@"), {QFileInfo(source).fileName()}));
            m_batchActionActive = false;
            return;
        }
    }
    platform::Application::shared().beginIgnoringInteractionEvents();
    moveStep(batch);
}

void BVDelegate::moveStep(std::shared_ptr<MoveBatch> batch)
{
    const QString source = batch->sources.at(batch->index);
    const QString target = batch->destination + QLatin1Char('/') + QFileInfo(source).fileName();
    if (target == source) {
        moveNext(batch);
        return;
    }
    if (!FileManager::exists(target)) {
        moveItem(batch, target);
        return;
    }
    hideHUD(nullptr);
    const QString msg = stringWithFormat(L("%@ already exists at %@."),
                                         {QFileInfo(target).fileName(), QFileInfo(batch->destination).fileName()});
    getDocumentName(QStringLiteral("Exists"), msg, QUrl::fromLocalFile(target), L("Rename"), nullptr,
                    [this, batch](const QUrl &answer) {
                        if (answer.isEmpty()) {
                            m_batchActionActive = false;
                            // Items moved before the prompt are reported all the same.
                            if (!batch->handled.isEmpty())
                                postBatchActionFinished(BatchAction::Moved, batch->handled);
                            return;
                        }
                        if (batch->single)
                            platform::Application::shared().beginIgnoringInteractionEvents();
                        showHUD(nullptr, QString(), QString(), true, 0);
                        const QString renamed = answer.toLocalFile();
                        Dispatch::main([this, batch, renamed] { moveItem(batch, renamed); });
                    });
}

void BVDelegate::moveItem(std::shared_ptr<MoveBatch> batch, const QString &target)
{
    const QString source = batch->sources.at(batch->index);
    coordReadWriteFileAction(
        nullptr, QUrl::fromLocalFile(source), ReadingResolvesSymbolicLink, QUrl::fromLocalFile(target),
        WritingForReplacing,
        [this, batch](const QUrl &from, const QUrl &to) {
            batch->handled << batch->entries.at(batch->index);
            // A plain move under the coordination already held (the drive's own
            // move would wait on these very intents from its thread); the
            // drive is told about both ends. Across file systems the move is a
            // copy in pieces, with progress and Cancel on the overlay.
            Error e;
            if (onOneFileSystem(from.toLocalFile(), to.toLocalFile())) {
                e = FileManager::moveItem(from.toLocalFile(), to.toLocalFile());
            } else {
                const auto action = beginAction(stringWithFormat(L("moving “%@”"), {from.fileName()}));
                platform::ItemCopier copier;
                copier.cancel = &action->cancel;
                copier.progress = [this, action](qint64 done, qint64 total) {
                    reportActionProgress(action, uint64_t(done), uint64_t(total));
                };
                e = copier.move(from.toLocalFile(), to.toLocalFile());
                endAction(action);
            }
            if (e.isUserCancelled()) {
                // The item stays where it was; the batch ends as a cancel ends it.
                batch->handled.removeLast();
                hideHUD(nullptr);
                postBatchActionFinished(BatchAction::Moved, batch->handled);
                return;
            }
            if (!e)
                if (platform::CloudDrive *drive = platform::CloudDrive::current()) {
                    drive->noteLocalChange(from.toLocalFile());
                    drive->noteLocalChange(to.toLocalFile());
                }
            if (e) {
                hideHUD(nullptr);
                showMessageCompletion(m_controller, e.description, e.recoverySuggestion, {});
                postBatchActionFinished(BatchAction::Moved, batch->handled);
                return;
            }
            moveNext(batch);
        },
        [this, batch](const Error &e) {
            if (!e)
                return;
            // The item was never reached (cancelled or refused): end the batch
            // as a cancel ends it, or with what was handled after an error.
            if (m_hudCanceled || e.code == Error::UserCancelled)
                postBatchActionFinished(BatchAction::Moved, batch->entries);
            else
                postBatchActionFinished(BatchAction::Moved, batch->handled);
        });
}

void BVDelegate::moveNext(std::shared_ptr<MoveBatch> batch)
{
    if (++batch->index >= batch->entries.size() || m_hudCanceled) {
        postBatchActionFinished(BatchAction::Moved, batch->entries);
        return;
    }
    moveStep(batch);
}
