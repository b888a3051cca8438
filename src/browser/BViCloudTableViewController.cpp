// The iCloud browser: loading, appearing, its entries and their refresh from
// the query's items, sorting and the end of batch actions.
#include "BViCloudTableViewController.h"

#include "icloud/RBiCloud.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ui/Theme.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QGuiApplication>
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
    // A URL that is not a local file gives an empty path and so an empty result; otherwise
    // QFileInfo::path drops the last component (/d/Docs/a.txt gives /d/Docs), and cleanPath
    // normalises separators so two results compare as plain strings.
    const QString path = url.toLocalFile();
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).path());
}
} // namespace

// Both identifiers of storyboard "Main" get the same factory, so the root and every pushed
// sub-folder browser are instances of this one class.
void BViCloudTableViewController::registerScreens()
{
    const QString main = QStringLiteral("Main");
    for (const char *identifier : {"BViCloudTableViewController", "iCloudDocuments"})
        platform::Storyboard::registerScreen(main, QString::fromLatin1(identifier),
                                             [] { return new BViCloudTableViewController; });
}

// The reload timer is single-shot with a zero interval, so any number of starts before it fires
// give one reload on the next turn of the main loop.
BViCloudTableViewController::BViCloudTableViewController(QObject *parent) : BVTableViewController(parent)
{
    m_reload = new QTimer(this);
    m_reload->setSingleShot(true);
    m_reload->setInterval(0);
    connect(m_reload, &QTimer::timeout, this, [this] {
        {
            // The display reloads with the listing lock held, so no rebuild can swap the listing
            // while rows are being read; checkSelections runs after the lock is released.
            std::lock_guard guard(listing().lock());
            reloadData();
        }
        checkSelections();
    });
}

// Searches end first, then any background search-order build is told to stop and is polled every
// millisecond for at most 10000 ms, because those builds work on this object's members.
BViCloudTableViewController::~BViCloudTableViewController()
{
    waitForSearches();
    // An order still being made stops at its next item.
    m_searchOrderStop = true;
    QElapsedTimer waited;
    waited.start();
    while (m_searchOrdersRunning > 0 && waited.elapsed() < 10000)
        QThread::msleep(1);
    // Removes the observers that viewDidLoad registered with this object as their key.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    // The delegate is cleared only while it is still this browser, so a browser that no longer is
    // the store's delegate leaves the current one in place.
    if (m_iCloud && m_iCloud->delegate() == static_cast<RBiCloudDelegate *>(this))
        m_iCloud->setDelegate(nullptr);
}

void BViCloudTableViewController::viewDidLoad()
{
    // The flag is set before the base class's viewDidLoad, so that code already runs with it on.
    setUbique(true);
    BVTableViewController::viewDidLoad();
    m_iCloud = RBiCloud::sharedCloud();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto *self = static_cast<const void *>(this);
    center.addObserver(self, Notify::FilesUbiqueDidFullUpdate, QVariant(), [this](const platform::Notification &n) {
        filesUbiqueDidFullUpdate(n.object.value<MetadataItemList>());
    });
    // Each change report fills one of the three positional lists of iCloudFilesDidChange1 (added,
    // changed, removed) and leaves the other two empty.
    center.addObserver(self, Notify::FilesUbiqueAdded, QVariant(), [this](const platform::Notification &n) {
        iCloudFilesDidChange1(n.object.value<MetadataItemList>(), {}, {});
    });
    center.addObserver(self, Notify::FilesUbiqueUpdated, QVariant(), [this](const platform::Notification &n) {
        iCloudFilesDidChange1({}, n.object.value<MetadataItemList>(), {});
    });
    center.addObserver(self, Notify::FilesUbiqueDeleted, QVariant(), [this](const platform::Notification &n) {
        iCloudFilesDidChange1({}, {}, n.object.value<MetadataItemList>());
    });

    // availabilityChanged returns at once when the value equals the last one seen, so repeated
    // identity notifications without a real change do nothing.
    center.addObserver(self, keys::IdentityDidChangeNotification, QVariant(),
                       [this](const platform::Notification &) { availabilityChanged(iCloudAvailable()); });

    // The notice is created hidden; numberOfRows decides its text, parent and visibility.
    m_infoLabel = new QLabel(signInHint(), currentView());
    m_infoLabel->setObjectName(QStringLiteral("infoView"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setFont(platform::Theme::current().font(platform::Theme::Font::BarButton));
    platform::Theme::applyTextColor(m_infoLabel, platform::Theme::Color::SecondaryText);
    m_infoLabel->hide();
    // Seeded with the current state, so only a later real change of availability empties the
    // listing or raises an alert.
    m_prevCloudIsAvailable = iCloudAvailable();
    // Only the root browser that is not a search remembers availability on leaving the foreground.
    // The lambda keeps the last state in its mutable capture, starting at active: Active to
    // Inactive calls applicationWillResignActive, Inactive to Hidden does not.
    if (isRoot() && !isSearchController())
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this, previous = Qt::ApplicationActive](Qt::ApplicationState state) mutable {
                    if (previous == Qt::ApplicationActive && state != Qt::ApplicationActive)
                        applicationWillResignActive();
                    previous = state;
                });

    // A search browser only takes a copy of the store's current results under the listing lock and
    // marks the folder counts stale; it neither sets up the store nor becomes its delegate.
    if (isSearchController()) {
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles = m_iCloud->currentResults();
        m_folderCountsValid = false;
        return;
    }
    if (isRoot()) {
        // Marked initializing before the setup starts, so viewDidAppear shows the loading notice;
        // the delegate is set before setup so that nothing the setup reports is missed.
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

void BViCloudTableViewController::viewWillAppear(bool animated)
{
    BVTableViewController::viewWillAppear(animated);
    // Without an account the bar buttons are switched off and any HUD over the view is removed.
    if (!iCloudAvailable()) {
        updateButtonState(false);
        BVCoordinator::shared()->hideHUD(currentView());
    }
}

void BViCloudTableViewController::viewDidAppear(bool animated)
{
    BVTableViewController::viewDidAppear(animated);
    // The store's query has not delivered its first list yet: say so over
    // the listing until the first full update hides it.
    if (iCloudAvailable() && initializing())
        BVCoordinator::shared()->showHUD(currentView(), platform::L("Loading iCloud Drive file list"), QString(), false,
                                         isRoot() ? 0.0 : 1.0);
}

void BViCloudTableViewController::applicationWillResignActive()
{
    // Stored and flushed at once, since the application may not get another turn before it stops.
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(Pref::ICloudAvailable, iCloudAvailable());
    defaults.synchronize();
}

void BViCloudTableViewController::checkPath()
{
    // Only an empty path is filled, and only once the store exists; a pushed browser keeps the
    // folder makeBrowser gave it.
    if (path().isEmpty() && m_iCloud)
        setPath(m_iCloud->ubiquitousDocumentsDirectoryURL());
}

bool BViCloudTableViewController::inThisFolder(const QUrl &url) const
{
    // True only for direct children: with path /d/Docs, /d/Docs/a.txt matches but
    // /d/Docs/sub/a.txt does not (its parent is /d/Docs/sub). An empty or non-local path never
    // matches.
    const QString folder = path().toLocalFile();
    return !folder.isEmpty() && parentPath(url) == QDir::cleanPath(folder);
}

bool BViCloudTableViewController::inListedFolder(const MetadataItemList &items) const
{
    // The item's parent folder is itself checked against this folder, so this is true for items
    // one level down: folder /d/Docs, item /d/Docs/sub/a.txt, parent /d/Docs/sub, whose parent
    // /d/Docs matches.
    for (const MetadataItemPtr &item : items)
        if (inThisFolder(QUrl::fromLocalFile(parentPath(item->valueForAttribute(keys::ItemURLKey).toUrl()))))
            return true;
    return false;
}

// False while the store is not yet set.
bool BViCloudTableViewController::initializing() const { return m_iCloud && m_iCloud->initializing(); }

// ---- entries --------------------------------------------------------------------

void BViCloudTableViewController::resetInfoStatus(const FileInfoPtr &entry)
{
    // Clears all six change and state flags, newFile included.
    entry->moved = entry->renamed = entry->modified = entry->deleted = entry->selected = entry->newFile = false;
}

FileInfoPtr BViCloudTableViewController::getFileInfo(const MetadataItemPtr &item, bool create)
{
    // An entry already cached for this item in the store is reused, so its cloud states stay on
    // the same object; it is no longer new.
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
    // The light refresh sets renamed and modified (the new entry had no name yet); resetInfoStatus
    // clears them, and newFile is set again because the reset cleared it as well.
    updateInfo(entry, false);
    resetInfoStatus(entry);
    entry->newFile = true;
    return entry;
}

void BViCloudTableViewController::updateInfo(const FileInfoPtr &entry, bool full)
{
    // The stored item pointer is const; the attribute reads below need a non-const one.
    const auto item = std::const_pointer_cast<platform::MetadataItem>(entry->metadataItem);
    if (!item)
        return;
    // A light refresh reads only these six attributes; a full one adds the five cloud attributes,
    // all fetched in one call.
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
    // These flags describe only what this refresh changed, so they start cleared each time.
    entry->renamed = entry->modified = entry->deleted = false;
    const QString name = values.value(keys::ItemDisplayNameKey).toString();
    if (name != entry->displayName)
        entry->renamed = entry->modified = true;
    entry->displayName = name;
    entry->fileCreated = values.value(keys::ItemFSCreationDateKey).toDateTime();
    const QDateTime changed = values.value(keys::ItemFSContentChangeDateKey).toDateTime();
    // Without a content change date the creation date stands in as the modification date.
    entry->fileModified = changed.isValid() ? changed : entry->fileCreated;
    entry->bytes = values.value(keys::ItemFSSizeKey).toULongLong();
    // A file the query reports as zero bytes is measured on disk; a missing file measures 0, and
    // the max keeps any negative size from wrapping in the unsigned field.
    if (entry->bytes == 0 && !entry->isDirectory)
        entry->bytes = quint64(std::max<qint64>(0, QFileInfo(entry->path()).size()));

    // Both transfer states are compared with the stored ones before they are overwritten; any
    // difference marks the entry modified.
    const qint64 down = m_iCloud->checkFileDownloadStateMeta(item);
    const qint64 up = m_iCloud->checkFileUploadStateMeta(item);
    if (down != entry->downstate || up != entry->upstate)
        entry->modified = true;
    entry->downstate = down;
    entry->upstate = up;
    // A light refresh ends here, before the place, container and transfer percentages.
    if (!full)
        return;

    entry->parentURL = QUrl::fromLocalFile(parentPath(url));
    entry->localURL = values.value(keys::UbiquitousItemURLInLocalContainerKey).toUrl();
    entry->external = values.value(keys::UbiquitousItemIsExternalDocumentKey).toBool();
    entry->moved = false;
    const double percentDown = values.value(keys::UbiquitousItemPercentDownloadedKey).toDouble();
    // The image is refreshed only when the download percentage rises to 100 on an entry that is
    // not new: 40 to 100 refreshes it, 100 to 100 does nothing.
    if (percentDown > entry->percentageDown) {
        entry->modified = true;
        if (percentDown >= 100 && !entry->newFile)
            setinfoImage(entry, true, false);
    }
    entry->percentageDown = percentDown;
    // An entry whose download state is above 1 exists only once fully downloaded (state 2 at 60
    // percent gives false); at state 1 or below it always exists.
    entry->exist = down > 1 ? entry->percentageDown >= 100 : true;
    const double percentUp = values.value(keys::UbiquitousItemPercentUploadedKey).toDouble();
    // Any change of the upload percentage marks the entry modified; a drop to 0 also refreshes its
    // image.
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
        // Each full refresh that finds the file here schedules one open after half a second; the
        // guarded pointer skips it if this browser is gone, and downloadFinished forgets the entry
        // on the first call, so later ones find nothing to open.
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
    if (entry && entry->metadataItem &&
        entry->metadataItem->valueForAttribute(keys::UbiquitousItemHasUnresolvedConflictsKey).toBool())
        return platform::L("Document is in conflict");
    return {};
}

// ---- sorting and view mode ------------------------------------------------------

void BViCloudTableViewController::swapSort()
{
    // The list in use (search results or folder listing) is re-sorted in place under the listing
    // lock; selections and display follow after the lock is released.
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
    // A notification without a valid object is ignored entirely, the base class included.
    if (!finished || !finished->object.isValid())
        return;
    BVTableViewController::batchActionFinished(notification);
    // A list the store delivered while the batch ran was set aside: take
    // the store's current one now (the first list, too, may have waited).
    if (m_listingBehind)
        iCloudFilesDidChange(m_iCloud->currentResults());
    // Action 0 only rechecks selections and 8 does nothing more; 1 and 4 recheck them when the
    // object is this browser's, and every code except 0 and 8 reloads.
    const int code = int(finished->action);
    if (code == 0) {
        checkSelections();
    } else if (code != 8) {
        if ((code == 1 || code == 4) && finished->object == notificationObject())
            checkSelections();
        reloadFiles();
    }
    // The HUD goes in every case that passed the first check.
    BVCoordinator::shared()->hideHUD(nullptr);
}

quint64 BViCloudTableViewController::folderItemCount(const FileInfoPtr &entry) const
{
    std::lock_guard guard(listing().lock());
    // Counted for every folder in one pass over the results, again only
    // after the results change: a redraw asks for each folder cell.
    const bool showExternal = UserDefaults::standard().boolForKey(Pref::ShowExternalFiles);
    // The counts are rebuilt when the results changed or the external-files preference flipped
    // since the last build; the members are mutable and written under the listing lock.
    if (!m_folderCountsValid || m_folderCountsShowExternal != showExternal) {
        m_folderCounts.clear();
        for (const MetadataItemPtr &item : m_ubiqueFiles) {
            if (!showExternal && item->valueForAttribute(keys::UbiquitousItemIsExternalDocumentKey).toBool())
                continue;
            const QString path = item->path();
            // Each item counts toward the path before its last slash: /d/Docs/sub/a.txt adds one
            // to /d/Docs/sub. A path without a slash counts toward the empty key.
            ++m_folderCounts[path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))))];
        }
        m_folderCountsValid = true;
        m_folderCountsShowExternal = showExternal;
    }
    // A folder no item lies in answers 0.
    return m_folderCounts.value(QDir::cleanPath(entry->path()));
}

BVTableViewController *BViCloudTableViewController::makeBrowser(const QUrl &folder)
{
    // Falls back to direct construction when the storyboard gives no browser of this class; either
    // way the new browser gets the folder before it loads.
    auto *browser = qobject_cast<BViCloudTableViewController *>(
        platform::Storyboard(QStringLiteral("Main")).instantiateViewController(QStringLiteral("iCloudDocuments")));
    if (!browser)
        browser = new BViCloudTableViewController;
    browser->setPath(folder);
    return browser;
}
