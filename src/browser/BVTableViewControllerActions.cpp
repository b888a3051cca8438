// What the folder browser does with its entries: a tap opens a folder, the
// long press is handed to the selection features, and the coordinator's
// requests (open, delete) of the browser that started an action.

#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

#include <QFileInfo>
#include <QPointer>

using platform::L;
using platform::NotificationCenter;

BVTableViewController *BVTableViewController::makeBrowser(const QUrl &folder)
{
    auto *browser = new BVTableViewController;
    browser->setPath(folder);
    browser->setSearchController(false);
    return browser;
}

void BVTableViewController::didDeselectRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    if (!view->isEditing())
        return;
    std::lock_guard guard(m_listing.lock());
    if (const FileInfoPtr entry = m_listing.at(path.row))
        entry->selected = false;
}

void BVTableViewController::didLongPressRow(platform::CollectionView *view, const platform::IndexPath &path,
                                            const QPoint &globalPos)
{
    Q_UNUSED(view);
    const FileInfoPtr entry = m_listing.at(path.row);
    if (entry && !entry->deleted && !entry->renamed && !entry->moved)
        handleLongPress(entry, globalPos);
}

// A long press (right click) on one entry opens the share sheet for it.
void BVTableViewController::handleLongPress(const FileInfoPtr &entry, const QPoint &globalPos)
{
    Q_UNUSED(globalPos);
    if (entry)
        BVCoordinator::shared()->showActivityViewController(this, QVariant::fromValue(entry));
}

void BVTableViewController::deleteDocuments(const QList<QUrl> &urls)
{
    QList<FileInfoPtr> entries;
    for (const QUrl &url : urls) {
        const FileInfoPtr entry = infoOfEntryWithFileURL(url);
        if (!entry)
            return;
        entries.append(entry);
    }
    if (entries.isEmpty())
        return;
    QString title;
    if (entries.size() > 1)
        title = L("Are you sure you want to delete %@ items?")
                    .replace(QLatin1String("%@"), QString::number(entries.size()));
    else
        title = L("Are you sure you want to delete %@?\n").replace(QLatin1String("%@"), entries.first()->title());
    const QPointer<BVTableViewController> self(this);
    BVCoordinator::shared()->askAction(this, L("You cannot undo this action."), title, QStringLiteral("Delete"), true,
                                       [self, entries](bool confirmed) {
                                           if (!self || !confirmed)
                                               return;
                                           BVCoordinator *coordinator = BVCoordinator::shared();
                                           if (entries.size() > 1)
                                               coordinator->setBatchActionActive(true);
                                           QList<FileInfoPtr> removed;
                                           for (const FileInfoPtr &entry : entries) {
                                               {
                                                   std::lock_guard guard(self->m_listing.lock());
                                                   entry->selected = false;
                                                   entry->deleted = true;
                                               }
                                               // A failed removal leaves the entry marked until the next refresh.
                                               if (!platform::FileManager::removeItem(entry->path()))
                                                   removed.append(entry);
                                           }
                                           if (entries.size() == 1) {
                                               std::lock_guard guard(self->m_listing.lock());
                                               self->m_listing.removeEntries(removed);
                                               self->reloadData();
                                               return;
                                           }
                                           BatchActionFinished::post(self->notificationObject(), BatchAction::Deleted,
                                                                     entries);
                                       });
}
