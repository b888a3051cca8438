// Deleting entries: the question, the removals off the main thread (through
// coordinated writes in the cloud drive), the listing afterwards, and a
// message that names what could not be deleted.
#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Trash.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/CollectionView.h"

#include <QHash>
#include <QPointer>
#include <QSet>

using platform::Dispatch;
using platform::L;
using platform::UserDefaults;

namespace {
// At most this many names in the message about failed deletions.
constexpr int MaxNamedFailures = 10;
} // namespace

// One deletion: its entries, and what became of each. Only the thread that
// runs the deletion's current step touches it.
struct BVTableViewController::DeletionRun {
    QList<FileInfoPtr> entries;
    bool single = false;
    bool ubique = false;
    bool toTrash = false;                  // local items go to the desktop's Trash
    QList<platform::Trash::Item> trashed;  // where each trashed item went
    QList<FileInfoPtr> untrashable;        // no Trash could take these; still in place
    int index = 0;
    QList<QPair<FileInfoPtr, QString>> failed; // entry and why
    QPointer<BVTableViewController> browser;
    bool heldReports = false; // the browser's folder reports wait for the end
};

QString BVTableViewController::deletionQuestion(const QList<FileInfoPtr> &entries)
{
    if (entries.size() > 1)
        return platform::stringWithFormat(L("Are you sure you want to delete %@ items?"),
                                          {QString::number(entries.size())});
    const FileInfoPtr &entry = entries.first();
    if (entry->external)
        return platform::stringWithFormat(L("Are you sure you want to delete %@?\nThis is a link to an external file."),
                                          {entry->title()});
    return platform::stringWithFormat(L("Are you sure you want to delete %@?\n"), {entry->title()});
}

void BVTableViewController::deleteDocuments(const QList<QUrl> &urls)
{
    BVCoordinator *coordinator = BVCoordinator::shared();
    coordinator->scrollTableToFile(QString());
    // Looked up by path in one pass (a selection may hold every entry).
    QHash<QString, FileInfoPtr> byPath;
    {
        std::lock_guard guard(m_listing.lock());
        const QList<FileInfoPtr> files = m_listing.getFileList();
        byPath.reserve(files.size());
        // Backwards, so that the first record of a path wins, as a lookup finds it.
        for (auto it = files.crbegin(); it != files.crend(); ++it)
            byPath.insert((*it)->URL.path(), *it);
    }
    QList<FileInfoPtr> entries;
    QSet<const FileInfo *> seen;
    for (const QUrl &url : urls) {
        const FileInfoPtr entry = byPath.value(url.path());
        if (!entry)
            return;
        if (!seen.contains(entry.get())) {
            seen.insert(entry.get());
            entries.append(entry);
        }
    }
    if (entries.isEmpty())
        return;
    const QPointer<BVTableViewController> self(this);
    // Local items go to the Trash unless the person chose permanent
    // deletion; the drive keeps its own deletion.
    const bool toTrash = !m_ubique && !UserDefaults::standard().boolForKey(Pref::DeletePermanently);
    const QString message = toTrash ? L("You can put it back with Undo (Ctrl+Z).") : L("You cannot undo this action.");
    coordinator->askAction(this, message, toTrash ? trashQuestion(entries) : deletionQuestion(entries),
                           toTrash ? QStringLiteral("Move to Trash") : QStringLiteral("Delete"), true,
                           [self, entries, toTrash](bool confirmed) {
                               if (!self || !confirmed)
                                   return;
                               auto run = std::make_shared<DeletionRun>();
                               run->entries = entries;
                               run->single = entries.size() == 1;
                               run->ubique = self->m_ubique;
                               run->toTrash = toTrash;
                               run->browser = self;
                               self->deleteNext(run);
                           });
}

void BVTableViewController::removeLocalEntry(DeletionRun &run, const FileInfoPtr &entry)
{
    // Any thread: touches the file and the run only.
    if (!run.toTrash) {
        if (const platform::Error error = platform::FileManager::removeItem(entry->path()))
            run.failed.append({entry, error.description});
        return;
    }
    platform::Trash::Item item;
    const platform::Error error = platform::Trash::trashItem(entry->path(), &item);
    if (!error)
        run.trashed.append(item);
    else if (error.domain == platform::Trash::Domain)
        run.untrashable.append(entry);
    else
        run.failed.append({entry, error.description});
}

void BVTableViewController::deleteNext(std::shared_ptr<DeletionRun> run)
{
    BVCoordinator *coordinator = BVCoordinator::shared();
    coordinator->showHUD(nullptr, L("Deleting"), QString(), false, 0);
    // Every entry turns grey and inert at once; the removals follow.
    {
        std::lock_guard guard(m_listing.lock());
        for (const FileInfoPtr &entry : std::as_const(run->entries)) {
            entry->selected = false;
            entry->deleted = true;
        }
    }
    refreshDeletedCells();
    if (!run->single)
        coordinator->setBatchActionActive(true);

    if (!run->ubique) {
        if (run->single) {
            // One local file: removed here, its row goes at once.
            const FileInfoPtr entry = run->entries.first();
            const QPointer<BVTableViewController> self(this);
            Dispatch::main([self, run, entry] {
                if (!self)
                    return;
                const qsizetype before = run->failed.size() + run->untrashable.size();
                removeLocalEntry(*run, entry);
                if (run->failed.size() + run->untrashable.size() == before) {
                    std::lock_guard guard(self->m_listing.lock());
                    self->m_listing.removeEntries({entry});
                }
                self->finishDeletion(run);
            });
            return;
        }
        // Several local files: removed one after the other off the main
        // thread, which only hears of the end. The worker touches files and
        // the run, never the browser. The folder's change reports wait till
        // the end: one per file would keep waking the main thread.
        holdFolderReports(true);
        run->heldReports = true;
        Dispatch::global(
            [run] {
                if (run->toTrash) {
                    for (const FileInfoPtr &entry : std::as_const(run->entries))
                        removeLocalEntry(*run, entry);
                } else {
                    QStringList paths;
                    paths.reserve(run->entries.size());
                    for (const FileInfoPtr &entry : std::as_const(run->entries))
                        paths << entry->path();
                    platform::FileManager::removeItems(paths, [&run](qsizetype index, const platform::Error &error) {
                        run->failed.append({run->entries.at(index), error.description});
                    });
                }
                Dispatch::main([run] {
                    if (run->browser)
                        run->browser->finishDeletion(run);
                    else
                        endDeletionWithoutBrowser(run);
                });
            },
            platform::QueuePriority::Background);
        return;
    }

    // The cloud drive: each item inside a coordinated write, one after the
    // other (each completion starts the next); an external item is removed
    // where its local copy is.
    struct Step {
        static void run(std::shared_ptr<DeletionRun> deletion)
        {
            if (deletion->index >= deletion->entries.size()) {
                Dispatch::main([deletion] {
                    if (deletion->browser)
                        deletion->browser->finishDeletion(deletion);
                    else
                        endDeletionWithoutBrowser(deletion);
                });
                return;
            }
            const FileInfoPtr entry = deletion->entries.at(deletion->index);
            const bool external = entry->external && !entry->localURL.isEmpty();
            const QUrl url = external ? entry->localURL : entry->URL;
            auto removal = std::make_shared<platform::Error>();
            BVCoordinator::shared()->coordWriteFileAction(
                nullptr, url, 1,
                [removal, external](const QUrl &coordinated) {
                    // The drive removes its items whether or not they are on
                    // this device; an external document's copy is a plain file.
                    *removal = external ? platform::FileManager::removeItem(coordinated.toLocalFile())
                                        : platform::CloudDrive::shared().removeItem(coordinated.toLocalFile());
                },
                [deletion, entry, removal](const platform::Error &error) {
                    const platform::Error &failure = error ? error : *removal;
                    if (failure) {
                        deletion->failed.append({entry, failure.description});
                    } else {
                        const bool single = deletion->single;
                        const QPointer<BVTableViewController> browser = deletion->browser;
                        Dispatch::main([browser, entry, single] {
                            if (browser)
                                browser->deleteFileInfo(entry, single);
                        });
                    }
                    ++deletion->index;
                    Step::run(deletion);
                });
        }
    };
    Dispatch::global([run] { Step::run(run); }, platform::QueuePriority::Background);
}

void BVTableViewController::endDeletionWithoutBrowser(const std::shared_ptr<DeletionRun> &run)
{
    // The browser went before the end (its window closed): the batch still
    // ends, so that the other browsers stop holding their updates for it.
    BVCoordinator *coordinator = BVCoordinator::shared();
    if (!run->single) {
        coordinator->setBatchActionActive(false);
        BatchActionFinished::post(QVariant::fromValue<QObject *>(nullptr), BatchAction::Deleted, run->entries);
    }
    coordinator->hideHUD(nullptr);
}

void BVTableViewController::finishDeletion(std::shared_ptr<DeletionRun> run)
{
    BVCoordinator *coordinator = BVCoordinator::shared();
    // What could not be deleted is shown as it was; several local files
    // that went leave the listing at once (the reading that follows agrees).
    {
        std::lock_guard guard(m_listing.lock());
        QSet<const FileInfo *> failed;
        for (const auto &[entry, why] : std::as_const(run->failed)) {
            entry->deleted = false;
            failed.insert(entry.get());
        }
        for (const FileInfoPtr &entry : std::as_const(run->untrashable)) {
            entry->deleted = false;
            failed.insert(entry.get());
        }
        if (!run->single && !run->ubique) {
            QList<FileInfoPtr> removed;
            for (const FileInfoPtr &entry : std::as_const(run->entries))
                if (!failed.contains(entry.get()))
                    removed << entry;
            m_listing.removeEntries(removed);
        }
    }
    reloadData();
    if (!run->single)
        BatchActionFinished::post(notificationObject(), BatchAction::Deleted, run->entries);
    if (run->heldReports) {
        run->heldReports = false;
        holdFolderReports(false);
    }
    coordinator->hideHUD(nullptr);
    if (!run->trashed.isEmpty())
        rememberTrashed(run->trashed);
    if (run->failed.isEmpty() && !run->untrashable.isEmpty()) {
        askPermanentDeletion(run->untrashable);
        return;
    }
    if (run->failed.isEmpty())
        return;
    QStringList lines;
    for (qsizetype i = 0; i < run->failed.size() && i < MaxNamedFailures; ++i)
        lines << platform::stringWithFormat(L("%@: %@"),
                                            {run->failed.at(i).first->title(), run->failed.at(i).second});
    if (run->failed.size() > MaxNamedFailures)
        lines << platform::stringWithFormat(L("and %@ more"),
                                            {QString::number(run->failed.size() - MaxNamedFailures)});
    const QString title = run->failed.size() == 1 ? L("This item could not be deleted")
                                                  : platform::stringWithFormat(L("%@ items could not be deleted"),
                                                                               {QString::number(run->failed.size())});
    const QPointer<BVTableViewController> self(this);
    const QList<FileInfoPtr> untrashable = run->untrashable;
    coordinator->showMessageCompletion(this, title, lines.join(QLatin1Char('\n')), [self, untrashable] {
        // Then the question about what no Trash could take.
        if (self && !untrashable.isEmpty())
            self->askPermanentDeletion(untrashable);
    });
}

void BVTableViewController::deleteFileInfo(const FileInfoPtr &entry, bool update)
{
    {
        std::lock_guard guard(m_listing.lock());
        m_listing.removeEntries({entry});
    }
    if (update)
        reloadData();
}

void BVTableViewController::refreshDeletedCells()
{
    if (!isViewLoaded())
        return;
    platform::CollectionView *view = currentView();
    view->reloadRows(view->indexPathsForVisibleRows());
}

void BVTableViewController::askPermanentDeletion(const QList<FileInfoPtr> &entries)
{
    // Nothing is lost silently: the items stay until the person says so.
    const QString question =
        entries.size() == 1
            ? platform::stringWithFormat(L("%@ cannot be moved to the Trash. Delete it permanently?"),
                                         {entries.first()->title()})
            : platform::stringWithFormat(L("%@ items cannot be moved to the Trash. Delete them permanently?"),
                                         {QString::number(entries.size())});
    const QPointer<BVTableViewController> self(this);
    BVCoordinator::shared()->askAction(this, L("You cannot undo this action."), question, QStringLiteral("Delete"),
                                       true, [self, entries](bool confirmed) {
                                           if (!self || !confirmed)
                                               return;
                                           auto run = std::make_shared<DeletionRun>();
                                           run->entries = entries;
                                           run->single = entries.size() == 1;
                                           run->browser = self;
                                           self->deleteNext(run);
                                       });
}
