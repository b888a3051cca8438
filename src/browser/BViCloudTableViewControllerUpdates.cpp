// The iCloud browser's listing: the folder filter over the store's results,
// full updates, the three change reports, removals, display reloads and the
// search over the whole drive.
#include "BViCloudTableViewController.h"
#include "FileSorter.h"

#include "icloud/RBiCloud.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SearchText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/UbiquityKeys.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

using platform::Dispatch;
using platform::MetadataItemList;
using platform::MetadataItemPtr;
using platform::UserDefaults;
namespace keys = platform::ubiquity;

QList<FileInfoPtr> BViCloudTableViewController::filterUbiquePath()
{
    std::lock_guard storeGuard(m_iCloud->storeLock());
    std::lock_guard guard(listing().lock());
    checkPath();
    m_currentFilesMap.clear();
    UserDefaults &defaults = UserDefaults::standard();
    const bool showExternal = defaults.boolForKey(Pref::ShowExternalFiles);
    QList<FileInfoPtr> result;
    for (const MetadataItemPtr &item : std::as_const(m_ubiqueFiles)) {
        if (!showExternal && item->valueForAttribute(keys::UbiquitousItemIsExternalDocumentKey).toBool())
            continue;
        if (!inThisFolder(item->valueForAttribute(keys::ItemURLKey).toUrl()))
            continue;
        const FileInfoPtr entry = getFileInfo(item, true);
        entry->metadataItem = item;
        m_currentFilesMap[item] = entry;
        if (entry->newFile)
            m_iCloud->setInfo(entry, item);
        result << entry;
    }
    return sortFiles(result);
}

void BViCloudTableViewController::filesUbiqueDidFullUpdate(const MetadataItemList &results)
{
    if (isSearchController()) {
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = m_iCloud->currentResults();
        m_folderCountsValid = false;
    }
    iCloudFilesDidChange(results);
}

void BViCloudTableViewController::iCloudFilesDidChange(const MetadataItemList &results)
{
    if (BVCoordinator::shared()->batchActionActive()) {
        m_listingBehind = true; // caught up when the batch ends
        return;
    }
    m_listingBehind = false;
    rebuildListing(results);
    const bool wasLoading = m_iCloud->initializing();
    m_iCloud->setInitializing(false);
    reloadData();
    setShouldRefresh(true);
    // The first list is here: the loading overlay goes. Later full updates
    // leave other overlays (a download being opened) alone.
    if (wasLoading && isViewLoaded())
        BVCoordinator::shared()->hideHUD(currentView());
    checkSelections();
}

void BViCloudTableViewController::rebuildListing(const MetadataItemList &results)
{
    std::lock_guard storeGuard(m_iCloud->storeLock());
    std::lock_guard guard(listing().lock());
    m_ubiqueFiles = results;
    m_folderCountsValid = false;
    if (!isSearchController())
        listing().setCurrentFiles(filterUbiquePath());
}

void BViCloudTableViewController::iCloudFilesDidChange1(const MetadataItemList &added, const MetadataItemList &changed,
                                                        const MetadataItemList &removed)
{
    if (!m_iCloud)
        return;
    std::lock_guard storeGuard(m_iCloud->storeLock());
    bool reload = false;

    // Changed items: refresh what is listed, drop what left the folder, take
    // in what moved here. Only the entries that changed are put in place
    // again: the rest of the listing stays sorted.
    bool anyChanged = false;
    QList<FileInfoPtr> toPlace;
    for (const MetadataItemPtr &item : changed) {
        std::lock_guard guard(listing().lock());
        const auto it = m_currentFilesMap.find(item);
        if (it != m_currentFilesMap.end()) {
            const FileInfoPtr entry = it->second;
            updateInfo(entry, true);
            anyChanged = true;
            if (!isSearchController() && !inThisFolder(entry->URL)) {
                listing().removeEntries({entry});
                m_currentFilesMap.erase(it);
                continue;
            }
            toPlace << entry;
            continue;
        }
        const FileInfoPtr entry = getFileInfo(item, false);
        if (!entry)
            continue;
        anyChanged = true;
        updateInfo(entry, true);
        if (!isSearchController() && inThisFolder(entry->URL)) {
            toPlace << entry;
            m_currentFilesMap[item] = entry;
        }
    }
    if (anyChanged) {
        std::lock_guard guard(listing().lock());
        if (isSearchController())
            listing().setSearchFiles(placeFiles(listing().searchFiles(), toPlace));
        else
            listing().setCurrentFiles(placeFiles(listing().currentFiles(), toPlace));
        reload = true;
    }

    // Added items: those of this folder join the listing at their places.
    const bool showExternal = UserDefaults::standard().boolForKey(Pref::ShowExternalFiles);
    QList<FileInfoPtr> addedHere;
    for (const MetadataItemPtr &item : added) {
        // Entries are made for the items this browser lists; the browser of
        // another folder makes its own when it lists them.
        if (isSearchController() || !inThisFolder(item->valueForAttribute(keys::ItemURLKey).toUrl()))
            continue;
        const FileInfoPtr entry = getFileInfo(item, true);
        updateInfo(entry, true);
        if (entry->newFile || !m_iCloud->infoForObject(item))
            m_iCloud->setInfo(entry, item);
        entry->metadataItem = item;
        if (showExternal || !entry->external) {
            std::lock_guard guard(listing().lock());
            m_currentFilesMap[item] = entry;
            addedHere << entry;
        }
    }
    if (!added.isEmpty()) {
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = m_iCloud->currentResults();
        adjustFolderCounts(added, +1);
        if (!addedHere.isEmpty())
            listing().setCurrentFiles(placeFiles(listing().currentFiles(), addedHere));
        // Otherwise only the item counts of the listed folders can change.
        reload = reload || !addedHere.isEmpty() || inListedFolder(added);
    }

    // Removed items leave the listing and the store's cache.
    for (const MetadataItemPtr &item : removed) {
        {
            std::lock_guard guard(listing().lock());
            const auto it = m_currentFilesMap.find(item);
            if (it != m_currentFilesMap.end()) {
                if (it->second == m_selectedItemForDownload)
                    forgetDownload(); // gone from the server: its download ends here
                listing().removeEntries({it->second});
                m_currentFilesMap.erase(it);
                reload = true;
            }
        }
        m_iCloud->deleteInfoForObject(item);
    }
    if (!removed.isEmpty()) {
        std::lock_guard guard(listing().lock());
        const QSet<const platform::MetadataItem *> gone = [&] {
            QSet<const platform::MetadataItem *> set;
            for (const MetadataItemPtr &item : removed)
                set.insert(item.get());
            return set;
        }();
        m_ubiqueFiles.removeIf([&](const MetadataItemPtr &item) { return gone.contains(item.get()); });
        adjustFolderCounts(removed, -1);
        reload = reload || inListedFolder(removed);
    }
    if (reload)
        scheduleReload();
}

void BViCloudTableViewController::adjustFolderCounts(const MetadataItemList &items, int delta)
{
    if (!m_folderCountsValid)
        return; // counted afresh when next asked
    for (const MetadataItemPtr &item : items) {
        if (!m_folderCountsShowExternal && item->valueForAttribute(keys::UbiquitousItemIsExternalDocumentKey).toBool())
            continue;
        const QString path = item->path();
        quint64 &count = m_folderCounts[path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))))];
        count = delta > 0 ? count + 1 : (count > 0 ? count - 1 : 0);
    }
}

void BViCloudTableViewController::deleteFileInfo(const FileInfoPtr &entry, bool update)
{
    std::lock_guard storeGuard(m_iCloud->storeLock());
    std::lock_guard guard(listing().lock());
    if (entry->metadataItem)
        m_ubiqueFiles.removeIf([&](const MetadataItemPtr &i) { return i == entry->metadataItem; });
    m_folderCountsValid = false;
    listing().removeEntries({entry});
    if (update && !isSearchController())
        listing().setCurrentFiles(filterUbiquePath());
}

void BViCloudTableViewController::scheduleReload()
{
    // A newer reload replaces the pending one: one redraw per main-loop turn.
    m_reload->start();
}

void BViCloudTableViewController::reloadFiles() { scheduleReload(); }

// ---- search ---------------------------------------------------------------------

std::shared_ptr<const BViCloudTableViewController::SearchOrder> BViCloudTableViewController::searchOrder(
    quint64 generation, qint64 sortType) const
{
    std::lock_guard guard(m_searchOrderLock);
    if (m_searchOrder && m_searchOrder->generation == generation && m_searchOrder->sortType == sortType &&
        m_searchOrder->locale == FileSorter::defaultLocale().name())
        return m_searchOrder;
    return nullptr;
}

void BViCloudTableViewController::wantSearchOrder(const MetadataItemList &items, quint64 generation, qint64 sortType)
{
    {
        std::lock_guard guard(m_searchOrderLock);
        m_searchOrderWanted = {items, generation, sortType};
        if (m_searchOrdersRunning > 0)
            return; // the one being made takes this on when done
        ++m_searchOrdersRunning;
    }
    Dispatch::global(
        [this] {
            for (;;) {
                std::tuple<MetadataItemList, quint64, qint64> wanted;
                {
                    std::lock_guard guard(m_searchOrderLock);
                    if (m_searchOrderStop || !std::get<1>(m_searchOrderWanted)) {
                        --m_searchOrdersRunning;
                        return;
                    }
                    wanted = std::exchange(m_searchOrderWanted, {});
                }
                makeSearchOrder(std::get<0>(wanted), std::get<1>(wanted), std::get<2>(wanted));
            }
        },
        platform::QueuePriority::Background);
}

bool BViCloudTableViewController::searchOrderReady()
{
    quint64 generation = 0;
    m_iCloud->currentResults(&generation);
    return searchOrder(generation, storedSortType()) != nullptr;
}

void BViCloudTableViewController::makeSearchOrder(const MetadataItemList &items, quint64 generation, qint64 sortType)
{
    // The entries the results would hold (the store's own where it has
    // them, else made from the items as a search makes them), sorted as
    // sortFiles() sorts a search's results.
    QList<FileInfoPtr> entries;
    entries.reserve(items.size());
    std::unordered_map<const FileInfo *, MetadataItemPtr> itemOf;
    itemOf.reserve(size_t(items.size()));
    for (const MetadataItemPtr &item : items) {
        if (m_searchOrderStop)
            return;
        FileInfoPtr entry;
        {
            std::lock_guard storeGuard(m_iCloud->storeLock());
            entry = m_iCloud->infoForObject(item);
        }
        if (!entry)
            entry = getFileInfo(item, true); // not kept: only its order counts
        if (!itemOf.emplace(entry.get(), item).second)
            return; // one entry for two items: no order, the searches sort
        entries << entry;
    }
    const QString locale = FileSorter::defaultLocale().name();
    const QList<FileInfoPtr> sorted = FileSorter().sorted(entries, sortType);
    auto order = std::make_shared<SearchOrder>();
    order->generation = generation;
    order->sortType = sortType;
    order->locale = locale;
    order->items.reserve(size_t(sorted.size()));
    order->nameStarts.reserve(size_t(sorted.size()) + 1);
    for (const FileInfoPtr &entry : sorted) {
        const MetadataItemPtr &item = itemOf.at(entry.get());
        order->items.push_back(item);
        order->nameStarts.push_back(order->names.size());
        order->names += item->foldedName();
    }
    order->nameStarts.push_back(order->names.size());
    std::lock_guard guard(m_searchOrderLock);
    m_searchOrder = std::move(order);
}

bool BViCloudTableViewController::updateFilteredContentForProductName(const QString &text, const QString &container)
{
    quint64 generation = 0;
    const MetadataItemList items = m_iCloud->currentResults(&generation);
    {
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = items;
        m_folderCountsValid = false;
    }
    const qint64 sortType = storedSortType();
    // With the drive's items in the results' order, what matches is found
    // in that order and needs no sorting.
    const std::shared_ptr<const SearchOrder> order = searchOrder(generation, sortType);
    const platform::SearchText::Needle needle(text);
    BVCoordinator *coordinator = BVCoordinator::shared();
    const QPointer<BViCloudTableViewController> self(this);
    QList<FileInfoPtr> matches;
    std::vector<const MetadataItemPtr *> matchedItems; // the item of each match
    // The overlay counts the matches at every fifth one, at most every
    // 50 ms: a search that finds thousands does not flood the main thread.
    QElapsedTimer sinceCount;
    // The store's lock is taken for a run of items at a time, not for each
    // match, and let go between runs so its other users are not held up.
    std::unique_lock storeGuard(m_iCloud->storeLock(), std::defer_lock);
    qsizetype untilRelease = 0;
    const auto scan = [&](qsizetype count, const auto &itemAt, const auto &nameAt) {
        for (qsizetype i = 0; i < count; ++i) {
            const MetadataItemPtr &item = itemAt(i);
            if (stopSearching())
                return false;
            if (--untilRelease <= 0 && storeGuard.owns_lock()) {
                storeGuard.unlock();
                untilRelease = 0;
            }
            if (!container.isEmpty() &&
                item->valueForAttribute(keys::UbiquitousItemContainerDisplayNameKey).toString() != container)
                continue;
            // The file-system name is the last part of the item's path, which
            // the item keeps folded (no lookup among its attributes, no folding
            // again for each search); the order keeps them side by side.
            if (!needle.matchesFolded(nameAt(i)))
                continue;
            if (!storeGuard.owns_lock()) {
                storeGuard.lock();
                untilRelease = 512;
            }
            const FileInfoPtr entry = getFileInfo(item, true);
            if (entry->metadataItem != item)
                entry->metadataItem = item;
            if (entry->newFile)
                m_iCloud->setInfo(entry, item);
            matches << entry;
            matchedItems.push_back(&item);
            if (matches.size() % 5 == 0 && (!sinceCount.isValid() || sinceCount.elapsed() >= 50)) {
                sinceCount.start();
                coordinator->setHUDTitleWithBlock(
                    platform::stringWithFormat(platform::L("Searching (%lu)"), {QString::number(matches.size())}),
                    platform::L("Tap to cancel"), [self] {
                        if (self)
                            self->cancelSearch();
                    });
            }
        }
        return true;
    };
    const bool scanned = order ? scan(
                                     qsizetype(order->items.size()),
                                     [&](qsizetype i) -> const MetadataItemPtr & { return order->items[size_t(i)]; },
                                     [&](qsizetype i) {
                                         return QStringView(order->names)
                                             .mid(order->nameStarts[size_t(i)],
                                                  order->nameStarts[size_t(i) + 1] - order->nameStarts[size_t(i)]);
                                     })
                               : scan(
                                     items.size(), [&](qsizetype i) -> const MetadataItemPtr & { return items.at(i); },
                                     [&](qsizetype i) { return QStringView(items.at(i)->foldedName()); });
    if (storeGuard.owns_lock())
        storeGuard.unlock();
    if (!scanned || stopSearching())
        return false;
    std::unordered_map<MetadataItemPtr, FileInfoPtr> found;
    found.reserve(size_t(matches.size()));
    for (size_t i = 0; i < matchedItems.size(); ++i)
        found[*matchedItems[i]] = matches.at(qsizetype(i));
    const QList<FileInfoPtr> sorted = order ? matches : sortFiles(matches);
    {
        storeGuard.lock();
        std::lock_guard guard(listing().lock());
        std::swap(m_currentFilesMap, found); // the old map goes after the locks
        listing().setSearchFiles(sorted);
        storeGuard.unlock();
    }
    found = {};
    if (!order)
        wantSearchOrder(items, generation, sortType);
    return true;
}
