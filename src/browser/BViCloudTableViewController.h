#pragma once

#include "BVTableViewController.h"

#include "icloud/RBiCloudDelegate.h"
#include "platform/ubiquity/MetadataItem.h"
#include "platform/ui/AlertController.h"
#include "vocabulary/PreferenceKeys.h"

#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

class RBiCloud;
class QTimer;

/*
 * The browser of a folder of the cloud drive. It never reads the file
 * system: its entries come from the iCloud store's live query. The root
 * browser (the tab's first screen) sets the store up and is its delegate;
 * a pushed sub-folder browser lists its folder from the store's current
 * results at once. Every browser follows the store's notifications: a full
 * update rebuilds the listing, the three change reports patch it. Only
 * direct children of the folder are listed; external documents only when
 * "showexternalfiles" is on. Entries are cached per query item in the store
 * and reused across rebuilds, so cloud states (downloading, not downloaded,
 * uploading) stay on the same entry the cells show. Sort order and view mode
 * are stored under "sortTypeiCloud" and "viewTypeiCloud". While the drive
 * has no account the listing is empty and a notice says so; the root browser
 * announces each change of availability once with an alert.
 *
 * Locks. Three locks take part, always in this order, never the reverse:
 *   1. the store's lock (RBiCloud::storeLock(), guards its item-to-entry cache),
 *   2. this browser's listing lock (listing().lock(), guards the listing,
 *      m_ubiqueFiles and m_currentFilesMap),
 *   3. the store's result list lock (RBiCloud::resultsLock(), taken inside
 *      RBiCloud::currentResults()).
 * A full update and a change report both take 1 then 2, so the folder filter,
 * which writes new entries into the store's cache while it builds the
 * listing, already holds the store's lock when it does (the locks are
 * recursive). The store never holds its locks while it posts or calls its
 * delegate, and cell filling takes only 2, so no thread can hold a later lock
 * while it waits for an earlier one. All three handlers run on the main
 * thread (the store posts there), one at a time in arrival order; display
 * reloads are coalesced into one turn of the main loop.
 */
class BViCloudTableViewController : public BVTableViewController, public RBiCloudDelegate {
    Q_OBJECT
public:
    // Storyboard "Main": the tab's root ("BViCloudTableViewController") and
    // the browsers pushed for sub-folders ("iCloudDocuments").
    static void registerScreens();

    explicit BViCloudTableViewController(QObject *parent = nullptr);
    ~BViCloudTableViewController() override;

    RBiCloud *iCloud() const { return m_iCloud; }

    // The notification handlers.
    void filesUbiqueDidFullUpdate(const platform::MetadataItemList &results);
    void iCloudFilesDidChange1(const platform::MetadataItemList &added, const platform::MetadataItemList &changed,
                               const platform::MetadataItemList &removed);
    // Rebuilds the listing from a whole result list (nothing while a batch
    // action runs; its end reloads).
    void iCloudFilesDidChange(const platform::MetadataItemList &results);
    // The listing part of that: the folder filter over `results` becomes the
    // listing. Any thread; the display is not touched.
    void rebuildListing(const platform::MetadataItemList &results);

    // The entries of this browser's folder among m_ubiqueFiles, sorted. Holds
    // the store's lock, then the listing lock.
    QList<FileInfoPtr> filterUbiquePath();
    // The cached entry of an item, or a new one (light refresh) when `create`.
    FileInfoPtr getFileInfo(const platform::MetadataItemPtr &item, bool create);
    // Refreshes an entry from its item; a full refresh also reads the cloud
    // transfer states and the item's place.
    void updateInfo(const FileInfoPtr &entry, bool full);
    static void resetInfoStatus(const FileInfoPtr &entry);
    // Takes an entry out of the listing; with `update`, the folder filter
    // runs again.
    void deleteFileInfo(const FileInfoPtr &entry, bool update) override;

    // The search over the whole drive (sub-folders included): the items whose
    // file name contains `text`, ignoring case and diacritics, of the
    // container named `container` (every container when empty) become the
    // search results, sorted. Answers false, results unchanged, when the
    // search was stopped (stopSearching()). Any thread; the overlay's title
    // counts the matches every fifth one.
    bool updateFilteredContentForProductName(const QString &text, const QString &container) override;
    // Whether the drive's items are ready in the results' order for the
    // store's current list and the stored sort order (see SearchOrder).
    bool searchOrderReady();

    // Display reloads: coalesced, on the main loop.
    void reloadFiles() override;
    void reloadLocalFiles(bool inBackground) override
    {
        Q_UNUSED(inBackground);
        reloadFiles();
    }
    bool initializing() const override;

    QString sortTypeKey() const override { return Pref::SortTypeICloud; }
    QString viewTypeKey() const override { return Pref::ViewTypeICloud; }
    void swapSort() override;
    void batchActionFinished(const platform::Notification &notification) override;

    // The store's delegate (root browser only).
    bool takesChangeReport() const override { return true; }
    std::optional<QString> iCloudQueryFilterValue() override { return QStringLiteral("*"); }
    void iCloudAvailabilityDidChange(bool available, const QString &identityToken, const QUrl &containerURL) override;

    // The entry of this browser that waits for its download to open, and (in
    // the root browser) the browser that has one: one at a time.
    FileInfoPtr selectedItemForDownload() const { return m_selectedItemForDownload; }
    BViCloudTableViewController *selectedTableview() const { return m_selectedTableview; }
    // Opens the waiting entry of `waiting` once its file is here, then
    // forgets it (root browser).
    void downloadFinished(BViCloudTableViewController *waiting);

    // "Document is in conflict" while the query reports unresolved
    // conflicting versions of the entry (the cells show it in red).
    QString documentState(const FileInfoPtr &entry) const override;
    // Whether the drive has a signed-in account now.
    static bool iCloudAvailable();
    bool offersDocumentPickers() const override { return iCloudAvailable(); }
    // The notice shown in place of the listing while the drive is unavailable.
    QLabel *infoLabel() const { return m_infoLabel; }
    // What the notice says while no account is signed in: how to sign in here.
    static QString signInHint();
    // What an empty drive says.
    static QString emptyDriveNotice();
    // The alert that announced the last change of availability, while it is up.
    platform::AlertController *availabilityAlert() const { return m_availabilityAlert; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // While the store's query gathers its first list, "Loading iCloud Drive
    // file list" shows over the listing.
    void viewDidAppear(bool animated) override;
    // With "autoDownload" on, a cell that shows a file not on this device
    // asks for its download.
    void configureCell(platform::CollectionView *view, platform::Cell *cell, const platform::IndexPath &path) override;
    BVTableViewController *makeBrowser(const QUrl &folder) override;
    int numberOfRows(platform::CollectionView *view, int section) override;
    // A tap on a file that is not on this device starts its download and
    // opens it once complete; a tap while it downloads does nothing.
    void didSelectRow(platform::CollectionView *view, const platform::IndexPath &path) override;
    // A cloud folder's items are what the query knows, downloaded or not.
    quint64 folderItemCount(const FileInfoPtr &entry) const override;

private:
    // Remembers the drive's availability under "iCloudAvailable".
    void applicationWillResignActive();
    void checkPath();
    bool inThisFolder(const QUrl &url) const;
    // Whether any of the items lies in a folder this browser lists.
    bool inListedFolder(const platform::MetadataItemList &items) const;
    void scheduleReload();
    // Items that joined (+1) or left (-1) the results change the counts of
    // their folders (listing lock held).
    void adjustFolderCounts(const platform::MetadataItemList &items, int delta);
    // The account changed: announce it (root browser, once per change) and
    // empty the listing while unavailable.
    void availabilityChanged(bool available);
    BViCloudTableViewController *rootBrowser() const;
    // The waiting entry's download was abandoned: no entry waits any more,
    // so a later tap starts another.
    void forgetDownload();
    // A tap on an entry in conflict: the screen that resolves it.
    void showConflictResolver(const FileInfoPtr &entry);

    // The drive's items in the order the results are sorted in, so that a
    // search keeps the order of what it finds instead of sorting it. Made
    // off the main thread after a search that had none for the store's
    // current list and sort order; a change of either makes it stale.
    struct SearchOrder {
        quint64 generation = 0; // of the store's list
        qint64 sortType = 0;
        QString locale;
        std::vector<platform::MetadataItemPtr> items;
        // Their folded names one after the other (the i-th from
        // nameStarts[i] to nameStarts[i + 1]): a search reads them in one run.
        QString names;
        std::vector<qsizetype> nameStarts;
    };
    std::shared_ptr<const SearchOrder> searchOrder(quint64 generation, qint64 sortType) const;
    void makeSearchOrder(const platform::MetadataItemList &items, quint64 generation, qint64 sortType);
    // Has the order for this list and sort order made in the background
    // (after the one being made, if any).
    void wantSearchOrder(const platform::MetadataItemList &items, quint64 generation, qint64 sortType);

    RBiCloud *m_iCloud = nullptr;
    platform::MetadataItemList m_ubiqueFiles;
    std::unordered_map<platform::MetadataItemPtr, FileInfoPtr> m_currentFilesMap;
    QTimer *m_reload = nullptr;
    // Items per folder among m_ubiqueFiles (under the listing lock); made
    // again after m_ubiqueFiles changes.
    mutable QHash<QString, quint64> m_folderCounts;
    mutable bool m_folderCountsValid = false;
    bool m_listingBehind = false; // the store's list came during a batch and waits
    mutable bool m_folderCountsShowExternal = false;
    bool m_prevCloudIsAvailable = true;
    bool m_autoDownload = false;
    QLabel *m_infoLabel = nullptr;
    QPointer<platform::AlertController> m_availabilityAlert;
    FileInfoPtr m_selectedItemForDownload;
    // The engine was seen working on the waiting entry's download.
    bool m_downloadUnderway = false;
    QPointer<BViCloudTableViewController> m_selectedTableview;
    mutable std::mutex m_searchOrderLock;
    std::shared_ptr<const SearchOrder> m_searchOrder;                            // under m_searchOrderLock
    std::tuple<platform::MetadataItemList, quint64, qint64> m_searchOrderWanted; // under m_searchOrderLock
    std::atomic<int> m_searchOrdersRunning{0};
    std::atomic<bool> m_searchOrderStop{false};
};
