#include "BViCloudTableViewController.h"

#include "FileSorter.h"

#include "EntryCellContent.h"
#include "icloud/ConflictViewController.h"
#include "icloud/RBiCloud.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Theme.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using platform::MetadataItemList;
using platform::MetadataItemPtr;
using platform::NotificationCenter;
using platform::UserDefaults;
namespace keys = platform::ubiquity;

namespace {
// The folder a URL lies in, as a clean path.
QString parentPath(const QUrl &url)
{
    const QString path = url.toLocalFile();
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).path());
}
} // namespace

void BViCloudTableViewController::registerScreens()
{
    const QString main = QStringLiteral("Main");
    for (const char *identifier : {"BViCloudTableViewController", "iCloudDocuments"})
        platform::Storyboard::registerScreen(main, QString::fromLatin1(identifier),
                                             [] { return new BViCloudTableViewController; });
}

BViCloudTableViewController::BViCloudTableViewController(QObject *parent) : BVTableViewController(parent)
{
    m_reload = new QTimer(this);
    m_reload->setSingleShot(true);
    m_reload->setInterval(0);
    connect(m_reload, &QTimer::timeout, this, [this] {
        {
            std::lock_guard guard(listing().lock());
            reloadData();
        }
        checkSelections();
    });
}

BViCloudTableViewController::~BViCloudTableViewController()
{
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    if (m_iCloud && m_iCloud->delegate() == static_cast<RBiCloudDelegate *>(this))
        m_iCloud->setDelegate(nullptr);
}

void BViCloudTableViewController::viewDidLoad()
{
    setUbique(true);
    BVTableViewController::viewDidLoad();
    m_iCloud = RBiCloud::sharedCloud();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto *self = static_cast<const void *>(this);
    center.addObserver(self, Notify::FilesUbiqueDidFullUpdate, QVariant(), [this](const platform::Notification &n) {
        filesUbiqueDidFullUpdate(n.object.value<MetadataItemList>());
    });
    center.addObserver(self, Notify::FilesUbiqueAdded, QVariant(), [this](const platform::Notification &n) {
        iCloudFilesDidChange1(n.object.value<MetadataItemList>(), {}, {});
    });
    center.addObserver(self, Notify::FilesUbiqueUpdated, QVariant(), [this](const platform::Notification &n) {
        iCloudFilesDidChange1({}, n.object.value<MetadataItemList>(), {});
    });
    center.addObserver(self, Notify::FilesUbiqueDeleted, QVariant(), [this](const platform::Notification &n) {
        iCloudFilesDidChange1({}, {}, n.object.value<MetadataItemList>());
    });

    center.addObserver(self, keys::IdentityDidChangeNotification, QVariant(),
                       [this](const platform::Notification &) { availabilityChanged(iCloudAvailable()); });

    m_infoLabel = new QLabel(platform::L("iCloud Drive is not available.\nEnable iCloud Drive in the Settings App"),
                             currentView());
    m_infoLabel->setObjectName(QStringLiteral("infoView"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setFont(platform::Theme::current().font(platform::Theme::Font::BarButton));
    platform::Theme::applyTextColor(m_infoLabel, platform::Theme::Color::SecondaryText);
    m_infoLabel->hide();
    m_prevCloudIsAvailable = iCloudAvailable();

    if (isSearchController()) {
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = m_iCloud->currentResults();
        return;
    }
    if (isRoot()) {
        m_iCloud->setInitializing(true);
        m_iCloud->setDelegate(this);
        m_iCloud->setupiCloudDocumentSyncWithUbiquityContainer();
        checkPath();
        setTitle(platform::L("iCloud Drive"));
        navigationItem()->setTitle(title());
        navigationItem()->setBackButtonTitle(title());
        return;
    }
    // A pushed sub-folder lists what the store already knows.
    iCloudFilesDidChange(m_iCloud->currentResults());
}

void BViCloudTableViewController::checkPath()
{
    if (path().isEmpty() && m_iCloud)
        setPath(m_iCloud->ubiquitousDocumentsDirectoryURL());
}

bool BViCloudTableViewController::inThisFolder(const QUrl &url) const
{
    const QString folder = path().toLocalFile();
    return !folder.isEmpty() && parentPath(url) == QDir::cleanPath(folder);
}

bool BViCloudTableViewController::inListedFolder(const MetadataItemList &items) const
{
    for (const MetadataItemPtr &item : items)
        if (inThisFolder(QUrl::fromLocalFile(parentPath(item->valueForAttribute(keys::ItemURLKey).toUrl()))))
            return true;
    return false;
}

bool BViCloudTableViewController::initializing() const { return m_iCloud && m_iCloud->initializing(); }

// ---- entries --------------------------------------------------------------------

void BViCloudTableViewController::resetInfoStatus(const FileInfoPtr &entry)
{
    entry->moved = entry->renamed = entry->modified = entry->deleted = entry->selected = entry->newFile = false;
}

FileInfoPtr BViCloudTableViewController::getFileInfo(const MetadataItemPtr &item, bool create)
{
    if (FileInfoPtr cached = m_iCloud->infoForObject(item)) {
        cached->newFile = false;
        return cached;
    }
    if (!create)
        return nullptr;
    FileInfoPtr entry = FileInfo::create();
    entry->metadataItem = item;
    entry->ubique = true;
    entry->newFile = true;
    updateInfo(entry, false);
    resetInfoStatus(entry);
    entry->newFile = true;
    return entry;
}

void BViCloudTableViewController::updateInfo(const FileInfoPtr &entry, bool full)
{
    const auto item = std::const_pointer_cast<platform::MetadataItem>(entry->metadataItem);
    if (!item)
        return;
    QStringList wanted{keys::ItemURLKey,         keys::ItemDisplayNameKey,    keys::ItemFSSizeKey,
                       keys::ItemContentTypeKey, keys::ItemFSCreationDateKey, keys::ItemFSContentChangeDateKey};
    if (full)
        wanted << keys::UbiquitousItemIsExternalDocumentKey << keys::UbiquitousItemURLInLocalContainerKey
               << keys::UbiquitousItemPercentDownloadedKey << keys::UbiquitousItemPercentUploadedKey
               << keys::UbiquitousItemContainerDisplayNameKey;
    const QVariantMap values = item->valuesForAttributes(wanted);

    const QUrl url = values.value(keys::ItemURLKey).toUrl();
    entry->prevURL = entry->URL.isEmpty() ? url : entry->URL;
    entry->URL = url;
    entry->UTI = values.value(keys::ItemContentTypeKey).toString();
    entry->isDirectory = entry->UTI == QLatin1String("public.folder");
    entry->renamed = entry->modified = entry->deleted = false;
    const QString name = values.value(keys::ItemDisplayNameKey).toString();
    if (name != entry->displayName)
        entry->renamed = entry->modified = true;
    entry->displayName = name;
    entry->fileCreated = values.value(keys::ItemFSCreationDateKey).toDateTime();
    const QDateTime changed = values.value(keys::ItemFSContentChangeDateKey).toDateTime();
    entry->fileModified = changed.isValid() ? changed : entry->fileCreated;
    entry->bytes = values.value(keys::ItemFSSizeKey).toULongLong();
    if (entry->bytes == 0 && !entry->isDirectory)
        entry->bytes = quint64(std::max<qint64>(0, QFileInfo(entry->path()).size()));

    const qint64 down = m_iCloud->checkFileDownloadStateMeta(item);
    const qint64 up = m_iCloud->checkFileUploadStateMeta(item);
    if (down != entry->downstate || up != entry->upstate)
        entry->modified = true;
    entry->downstate = down;
    entry->upstate = up;
    if (!full)
        return;

    entry->parentURL = QUrl::fromLocalFile(parentPath(url));
    entry->localURL = values.value(keys::UbiquitousItemURLInLocalContainerKey).toUrl();
    entry->external = values.value(keys::UbiquitousItemIsExternalDocumentKey).toBool();
    entry->moved = false;
    const double percentDown = values.value(keys::UbiquitousItemPercentDownloadedKey).toDouble();
    if (percentDown > entry->percentageDown) {
        entry->modified = true;
        if (percentDown >= 100 && !entry->newFile)
            setinfoImage(entry, true, false);
    }
    entry->percentageDown = percentDown;
    entry->exist = down > 1 ? entry->percentageDown >= 100 : true;
    const double percentUp = values.value(keys::UbiquitousItemPercentUploadedKey).toDouble();
    if (percentUp != entry->percentageUp) {
        entry->modified = true;
        if (percentUp == 0 && !entry->newFile)
            setinfoImage(entry, true, false);
    }
    entry->percentageUp = percentUp;
    entry->containerName = values.value(keys::UbiquitousItemContainerDisplayNameKey).toString();
    entry->selected = entry->newFile = false;

    // The engine gave up on the download of the waiting entry (it ran or was
    // asked for, and now is neither here, nor running, nor asked for): nothing
    // will open. A report older than the tap cannot end the wait.
    if (entry == m_selectedItemForDownload && down >= 2) {
        const bool requested = down == 3 || item->valueForAttribute(keys::UbiquitousItemDownloadRequestedKey).toBool();
        if (requested) {
            m_downloadUnderway = true;
        } else if (m_downloadUnderway) {
            forgetDownload();
            return;
        }
    }
    // The entry that waited for its download is here: the root browser opens it.
    if (entry == m_selectedItemForDownload && down <= 1) {
        const QPointer<BViCloudTableViewController> self(this);
        platform::Dispatch::after(0.5, [self] {
            if (self)
                if (BViCloudTableViewController *root = self->rootBrowser())
                    root->downloadFinished(self);
        });
    }
}

QString BViCloudTableViewController::documentState(const FileInfoPtr &entry) const
{
    // Read from the query's item, not the file: cells ask for many entries at
    // once on the main thread.
    if (entry && entry->metadataItem
        && entry->metadataItem->valueForAttribute(keys::UbiquitousItemHasUnresolvedConflictsKey).toBool())
        return platform::L("Document is in conflict");
    return {};
}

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
    const bool autoDownload = UserDefaults::standard().boolForKey(Pref::AutoDownload);
    if ((autoDownload && !isSearchController()) || view->isEditing()) {
        BVTableViewController::didSelectRow(view, path);
        return;
    }
    FileInfoPtr entry;
    {
        std::lock_guard storeGuard(m_iCloud->storeLock());
        std::lock_guard guard(listing().lock());
        entry = listing().at(path.row);
        if (entry && view == mainTableView())
            updateInfo(entry, true);
    }
    if (!entry)
        return;
    if (entry->isDirectory || entry->downstate <= 1) {
        BVTableViewController::didSelectRow(view, path);
        return;
    }
    view->deselectRow(path);
    if (entry->downstate != 2)
        return; // downloading: the tap does nothing
    if (!m_iCloud->downloadFileIfNotAvailable(entry->URL))
        return;
    BViCloudTableViewController *root = rootBrowser();
    if (root && !root->m_selectedTableview) {
        m_selectedItemForDownload = entry;
        m_downloadUnderway = false;
        root->m_selectedTableview = this;
    }
}

void BViCloudTableViewController::showConflictResolver(const FileInfoPtr &entry)
{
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
    if (BViCloudTableViewController *root = rootBrowser())
        if (root->m_selectedTableview == this)
            root->m_selectedTableview.clear();
}

void BViCloudTableViewController::downloadFinished(BViCloudTableViewController *waiting)
{
    if (!waiting || !waiting->m_selectedItemForDownload)
        return;
    const FileInfoPtr entry = waiting->m_selectedItemForDownload;
    waiting->m_selectedItemForDownload.reset();
    m_selectedTableview.clear();
    if (entry->downstate > 1)
        return;
    const qsizetype row = waiting->indexOfEntryWithFileURL(entry->URL);
    if (row < 0)
        return;
    platform::CollectionView *view = waiting->currentView();
    waiting->BVTableViewController::didSelectRow(view, {0, int(row)});
}

// ---- listing --------------------------------------------------------------------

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
    }
    iCloudFilesDidChange(results);
}

void BViCloudTableViewController::iCloudFilesDidChange(const MetadataItemList &results)
{
    if (BVCoordinator::shared()->batchActionActive())
        return;
    rebuildListing(results);
    m_iCloud->setInitializing(false);
    reloadData();
    setShouldRefresh(true);
    checkSelections();
}

void BViCloudTableViewController::rebuildListing(const MetadataItemList &results)
{
    std::lock_guard storeGuard(m_iCloud->storeLock());
    std::lock_guard guard(listing().lock());
    m_ubiqueFiles = results;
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
    // in what moved here.
    bool anyChanged = false;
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
            }
            continue;
        }
        const FileInfoPtr entry = getFileInfo(item, false);
        if (!entry)
            continue;
        anyChanged = true;
        updateInfo(entry, true);
        if (!isSearchController() && inThisFolder(entry->URL)) {
            QList<FileInfoPtr> files = listing().currentFiles();
            files << entry;
            listing().setCurrentFiles(files);
            m_currentFilesMap[item] = entry;
        }
    }
    if (anyChanged) {
        std::lock_guard guard(listing().lock());
        if (isSearchController())
            listing().setSearchFiles(sortFiles(listing().searchFiles()));
        else
            listing().setCurrentFiles(sortFiles(listing().currentFiles()));
        reload = true;
    }

    // Added items: one in this folder rebuilds the listing from the store's list.
    bool addedHere = false;
    for (const MetadataItemPtr &item : added) {
        const FileInfoPtr entry = getFileInfo(item, true);
        updateInfo(entry, true);
        if (entry->newFile || !m_iCloud->infoForObject(item))
            m_iCloud->setInfo(entry, item);
        if (inThisFolder(entry->URL)) {
            addedHere = true;
            break;
        }
    }
    if (addedHere) {
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = m_iCloud->currentResults();
        if (!isSearchController())
            listing().setCurrentFiles(filterUbiquePath());
        reload = true;
    } else if (!added.isEmpty()) {
        // Only the item counts of the listed folders can change.
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = m_iCloud->currentResults();
        reload = reload || inListedFolder(added);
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
        for (const MetadataItemPtr &item : removed)
            m_ubiqueFiles.removeAll(item);
        reload = reload || inListedFolder(removed);
    }
    if (reload)
        scheduleReload();
}

void BViCloudTableViewController::deleteFileInfo(const FileInfoPtr &entry, bool update)
{
    std::lock_guard storeGuard(m_iCloud->storeLock());
    std::lock_guard guard(listing().lock());
    if (entry->metadataItem)
        m_ubiqueFiles.removeIf([&](const MetadataItemPtr &i) { return i == entry->metadataItem; });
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

// ---- sorting and view mode ------------------------------------------------------

void BViCloudTableViewController::swapSort()
{
    setSortIcons();
    {
        std::lock_guard guard(listing().lock());
        if (isSearchController())
            listing().setSearchFiles(sortFiles(listing().searchFiles()));
        else
            listing().setCurrentFiles(sortFiles(listing().currentFiles()));
    }
    checkSelections();
    reloadData();
}

void BViCloudTableViewController::batchActionFinished(const platform::Notification &notification)
{
    const auto finished = BatchActionFinished::read(notification);
    if (!finished || !finished->object.isValid())
        return;
    BVTableViewController::batchActionFinished(notification);
    const int code = int(finished->action);
    if (code == 0) {
        checkSelections();
    } else if (code != 8) {
        if ((code == 1 || code == 4) && finished->object == notificationObject())
            checkSelections();
        reloadFiles();
    }
    BVCoordinator::shared()->hideHUD(nullptr);
}

// ---- store delegate -------------------------------------------------------------

bool BViCloudTableViewController::iCloudAvailable()
{
    return !platform::CloudDrive::shared().identityToken().isEmpty();
}

void BViCloudTableViewController::availabilityChanged(bool available)
{
    if (available == m_prevCloudIsAvailable)
        return;
    m_prevCloudIsAvailable = available;
    if (!available) {
        std::lock_guard storeGuard(m_iCloud->storeLock());
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles.clear();
        m_currentFilesMap.clear();
        listing().setCurrentFiles({});
        listing().setSearchFiles({});
    }
    reloadData();
    updateButtonState(available);
    if (!isRoot() || isSearchController())
        return;
    auto *alert = available ? new platform::AlertController(
                                  platform::L("iCloud Available"),
                                  platform::L("iCloud is available. You can now access your documents at iCloud Drive."),
                                  platform::AlertController::Style::Alert)
                            : new platform::AlertController(
                                  platform::L("iCloud Unavailable"),
                                  platform::L("iCloud is not available. Enable iCloud in the Settings App."),
                                  platform::AlertController::Style::Alert);
    alert->addAction(platform::L("OK"), platform::AlertAction::Style::Default);
    if (!present(alert, true))
        delete alert; // another alert is up: this one is not shown
    // Back again: the query starts over and its first full update lists.
    if (available)
        m_iCloud->setupiCloudDocumentSyncWithUbiquityContainer();
}

int BViCloudTableViewController::numberOfRows(platform::CollectionView *view, int section)
{
    const bool available = m_prevCloudIsAvailable;
    const int count = available ? BVTableViewController::numberOfRows(view, section) : 0;
    // The notice belongs to the view on screen, list or grid alike.
    if (view == currentView() && m_infoLabel) {
        if (available || isSearchController()) {
            m_infoLabel->hide();
        } else {
            if (m_infoLabel->parentWidget() != view)
                m_infoLabel->setParent(view);
            m_infoLabel->setGeometry(0, 44, view->width(), 80);
            m_infoLabel->show();
            m_infoLabel->raise();
        }
    }
    return count;
}

void BViCloudTableViewController::iCloudAvailabilityDidChange(bool available, const QString &identityToken,
                                                              const QUrl &containerURL)
{
    Q_UNUSED(identityToken);
    Q_UNUSED(containerURL);
    const QPointer<BViCloudTableViewController> self(this);
    platform::Dispatch::main([self, available] {
        if (self && self->isViewLoaded())
            self->updateButtonState(available);
    });
}

quint64 BViCloudTableViewController::folderItemCount(const FileInfoPtr &entry) const
{
    std::lock_guard guard(listing().lock());
    const QString folder = QDir::cleanPath(entry->path());
    const bool showExternal = UserDefaults::standard().boolForKey(Pref::ShowExternalFiles);
    quint64 count = 0;
    for (const MetadataItemPtr &item : m_ubiqueFiles)
        if ((showExternal || !item->valueForAttribute(keys::UbiquitousItemIsExternalDocumentKey).toBool()) &&
            parentPath(item->valueForAttribute(keys::ItemURLKey).toUrl()) == folder)
            ++count;
    return count;
}

BVTableViewController *BViCloudTableViewController::makeBrowser(const QUrl &folder)
{
    auto *browser = qobject_cast<BViCloudTableViewController *>(
        platform::Storyboard(QStringLiteral("Main")).instantiateViewController(QStringLiteral("iCloudDocuments")));
    if (!browser)
        browser = new BViCloudTableViewController;
    browser->setPath(folder);
    return browser;
}
