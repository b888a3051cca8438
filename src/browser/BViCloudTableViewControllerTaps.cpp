// Taps on the iCloud browser's entries: a file not on this device downloads
// and opens once complete, an entry in conflict opens the screen that
// resolves it; and the automatic download of the files whose cells show.
#include "BViCloudTableViewController.h"

#include "EntryCellContent.h"
#include "icloud/ConflictViewController.h"
#include "icloud/RBiCloud.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

#include <QPointer>

using platform::UserDefaults;

// The root is the first screen on the navigation stack; without a stack, or when that screen is
// not an iCloud browser, there is none.
BViCloudTableViewController *BViCloudTableViewController::rootBrowser() const
{
    if (isRoot())
        return const_cast<BViCloudTableViewController *>(this);
    platform::NavigationController *nav = navigationController();
    if (!nav || nav->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<BViCloudTableViewController *>(nav->viewControllers().first());
}

void BViCloudTableViewController::didSelectRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    // Outside editing, a file in conflict opens the resolver instead of anything else; the entry
    // is read under a short listing lock.
    if (!view->isEditing()) {
        FileInfoPtr entry;
        {
            std::lock_guard guard(listing().lock());
            entry = listing().at(path.row);
        }
        if (entry && !entry->isDirectory && EntryCellContent::isInConflict(documentState(entry))) {
            view->deselectRow(path);
            showConflictResolver(entry);
            return;
        }
    }
    // With automatic download on (outside a search), or while editing, the base class handles the
    // tap, as cells already request downloads.
    const bool autoDownload = UserDefaults::standard().boolForKey(Pref::AutoDownload);
    if ((autoDownload && !isSearchController()) || view->isEditing()) {
        BVTableViewController::didSelectRow(view, path);
        return;
    }
    FileInfoPtr entry;
    {
        // The store's lock is taken before the listing lock, in the documented order; on the main
        // table a full refresh gives the current download state.
        std::lock_guard storeGuard(m_iCloud->storeLock());
        std::lock_guard guard(listing().lock());
        entry = listing().at(path.row);
        if (entry && view == mainTableView())
            updateInfo(entry, true);
    }
    if (!entry)
        return;
    // Folders, and files already on this device (state 1 or below), open as usual.
    if (entry->isDirectory || entry->downstate <= 1) {
        BVTableViewController::didSelectRow(view, path);
        return;
    }
    view->deselectRow(path);
    // Only state 2, not here and not downloading, starts a download.
    if (entry->downstate != 2)
        return; // downloading: the tap does nothing
    if (!m_iCloud->downloadFileIfNotAvailable(entry->URL))
        return;
    BViCloudTableViewController *root = rootBrowser();
    // Only one entry waits at a time across all browsers: the tap is recorded only while the root
    // has none. The underway flag starts false so a report from before the tap cannot end the
    // wait.
    if (root && !root->m_selectedTableview) {
        m_selectedItemForDownload = entry;
        m_downloadUnderway = false;
        root->m_selectedTableview = this;
    }
}

void BViCloudTableViewController::showConflictResolver(const FileInfoPtr &entry)
{
    // The resolver gets its own navigation controller and is parented to it, so deleting the
    // controller when nothing is presented also deletes the resolver.
    auto *resolver = qobject_cast<ConflictViewController *>(
        platform::Storyboard(QStringLiteral("Main")).instantiateViewController(QStringLiteral("ConflictResolver")));
    if (!resolver)
        return;
    resolver->setDocumentName(entry->path());
    auto *nav = new platform::NavigationController(resolver);
    resolver->setParent(nav);
    if (!present(nav, true))
        delete nav;
}

void BViCloudTableViewController::forgetDownload()
{
    m_selectedItemForDownload.reset();
    m_downloadUnderway = false;
    // The root's record is cleared only when it points to this browser.
    if (BViCloudTableViewController *root = rootBrowser())
        if (root->m_selectedTableview == this)
            root->m_selectedTableview.clear();
}

void BViCloudTableViewController::downloadFinished(BViCloudTableViewController *waiting)
{
    // The waiting entry and the root's record are both cleared before any check, so even an open
    // that does not happen frees the slot for a later tap.
    if (!waiting || !waiting->m_selectedItemForDownload)
        return;
    const FileInfoPtr entry = waiting->m_selectedItemForDownload;
    waiting->m_selectedItemForDownload.reset();
    m_selectedTableview.clear();
    // A state above 1 means the file is still not here, so nothing opens.
    if (entry->downstate > 1)
        return;
    // The row is looked up by URL, as the listing may have changed since the tap; the base class's
    // handler is called directly so the download handling above is not entered again.
    const qsizetype row = waiting->indexOfEntryWithFileURL(entry->URL);
    if (row < 0)
        return;
    platform::CollectionView *view = waiting->currentView();
    waiting->BVTableViewController::didSelectRow(view, {0, int(row)});
}

void BViCloudTableViewController::configureCell(platform::CollectionView *view, platform::Cell *cell,
                                                const platform::IndexPath &path)
{
    // The preference is read for each cell, so a change applies from the next cell drawn.
    m_autoDownload = UserDefaults::standard().boolForKey(Pref::AutoDownload);
    if (m_autoDownload && !isSearchController()) {
        FileInfoPtr entry;
        {
            std::lock_guard storeGuard(m_iCloud->storeLock());
            std::lock_guard guard(listing().lock());
            entry = listing().at(path.row);
            // A list cell shows a new entry with its cloud states read.
            if (entry && entry->newFile && view == mainTableView())
                updateInfo(entry, true);
        }
        // Only a file not here and not downloading (state 2) is requested. The background task
        // captures the store pointer and a copy of the URL, not the entry, so it never touches the
        // listing.
        if (entry && !entry->isDirectory && entry->downstate == 2) {
            const QUrl url = entry->URL;
            RBiCloud *cloud = m_iCloud;
            platform::Dispatch::global([cloud, url] { cloud->downloadFileIfNotAvailable(url); },
                                       platform::QueuePriority::Background);
        }
    }
    BVTableViewController::configureCell(view, cell, path);
}
