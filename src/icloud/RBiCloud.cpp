// The iCloud store: life cycle, the query and its updates, state checks and
// the result-to-entry cache.
#include "RBiCloud.h"

#include "RBiCloudDelegate.h"
#include "vocabulary/PreferenceKeys.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/UbiquityKeys.h"

#include <QDebug>
#include <QDir>

#include <algorithm>
#include <mutex>

using namespace platform;
namespace keys = platform::ubiquity;

namespace {
std::once_flag g_once;
RBiCloud *g_shared = nullptr;
} // namespace

RBiCloud *RBiCloud::sharedCloud()
{
    // Created once on first use and never deleted; call_once makes concurrent first calls safe.
    std::call_once(g_once, [] { g_shared = new RBiCloud(); });
    return g_shared;
}

RBiCloud::RBiCloud()
{
    m_subDirectory = QString();
    // Remembers the external-files preference, so that checkFileChoice() can detect a change
    // later.
    m_externalfiles = UserDefaults::standard().boolForKey(Pref::ShowExternalFiles);
    m_fileMoveUpdate = false;
    qRegisterMetaType<MetadataItemList>();
}

RBiCloud::~RBiCloud()
{
    // Resetting m_alive expires the weak_ptr copies held by pending jobs, which then skip their
    // work.
    m_alive.reset();
    removeObserving();
    delete m_query;
}

// Only the singleton posts notifications; other instances update their results silently.
bool RBiCloud::isShared() const { return this == g_shared; }

QUrl RBiCloud::localRoot()
{
    if (m_localRoot.isEmpty())
        m_localRoot = QUrl::fromLocalFile(AppHome::documents());
    return m_localRoot;
}

// ---- availability and set-up ------------------------------------------------

bool RBiCloud::checkCloudAvailability()
{
    CloudDrive &drive = CloudDrive::shared();
    const QString token = drive.identityToken();
    const bool available = !token.isEmpty();
    // The delegate hears the current availability on every check, whether or not it changed.
    if (m_delegate)
        m_delegate->iCloudAvailabilityDidChange(available, token, m_containerURL);
    return available;
}

void RBiCloud::setupiCloudDocumentSyncWithUbiquityContainer(const QString &containerIdentifier)
{
    // Nothing here waits on the server: the app's own container is known on
    // this device, so its folder and the query (which reads the engine's
    // records) are ready at once; the container is made on the server by a
    // worker. Another application's container is looked up there first.
    CloudDrive &drive = CloudDrive::shared();
    drive.chooseDefaultContainer(DefaultContainerIdentifier, DefaultContainerName);
    // An empty folder means the container is not known on this device yet. The URL is then cleared
    // until the worker finds it.
    const QString folder = drive.knownContainerFolder(containerIdentifier);
    m_containerURL = folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
    const std::weak_ptr<CloudServer> server = drive.sharedServer();
    const std::weak_ptr<bool> alive = m_alive;
    const bool known = !folder.isEmpty();
    // The worker makes sure the default container exists on the server, adding it if missing and
    // reading the list again. The server is held weakly, so a server already gone is skipped.
    CloudDrive::runNetworked([this, alive, server, containerIdentifier, known] {
        QList<ServerContainer> containers;
        if (const auto s = server.lock()) {
            containers = s->containers();
            const bool onServer = std::any_of(containers.cbegin(), containers.cend(), [](const ServerContainer &c) {
                return c.identifier == DefaultContainerIdentifier;
            });
            if (!onServer) {
                if (const Error e = s->addContainer({DefaultContainerIdentifier, DefaultContainerName}))
                    qDebug() << "[iCloud] the container could not be made on the server:" << e.description;
                else
                    containers = s->containers();
            }
        }
        // For a container known locally the server work is all that is needed, because the query
        // is started below without waiting.
        if (known)
            return;
        Dispatch::main([this, alive, containerIdentifier, containers] {
            // Drops the result if this object has been destroyed.
            if (!alive.lock())
                return;
            CloudDrive &drive = CloudDrive::shared();
            // Stores the server's containers so that the local lookup can find the requested one.
            // If it is still missing, nothing starts.
            drive.rememberContainers(containers);
            const QString found = drive.knownContainerFolder(containerIdentifier);
            if (found.isEmpty()) {
                qDebug() << "[iCloud] No ubiquity container" << containerIdentifier;
                return;
            }
            m_containerURL = QUrl::fromLocalFile(found);
            startQueryAndFollowIdentity();
        });
    });
    if (!known) {
        qDebug() << "[iCloud] Looking up the ubiquity container" << containerIdentifier;
        return;
    }
    // Starts the query on a later main-loop turn rather than inside this call.
    const std::weak_ptr<bool> self = m_alive;
    Dispatch::main([this, self] {
        if (self.lock())
            startQueryAndFollowIdentity();
    });
}

void RBiCloud::startQueryAndFollowIdentity()
{
    enumerateCloudDocuments();
    // The identity observer is added only once; removeObserving() clears the flag so it can be
    // added again.
    if (!m_observingIdentity) {
        m_observingIdentity = true;
        NotificationCenter::defaultCenter().addObserver(this, keys::IdentityDidChangeNotification, {},
                                                        [this](const Notification &) { checkCloudAvailability(); });
    }
}

// ---- query ---------------------------------------------------------------------

void RBiCloud::enumerateCloudDocuments()
{
    auto &nc = NotificationCenter::defaultCenter();
    // A re-run never observes twice.
    nc.removeObserver(this, MetadataQuery::DidStartGatheringNotification);
    nc.removeObserver(this, MetadataQuery::DidUpdateNotification);
    nc.removeObserver(this, MetadataQuery::DidFinishGatheringNotification);
    if (!m_query)
        m_query = new MetadataQuery();
    // The delegate may narrow the query to one folder. With no delegate or no filter the query
    // matches every name with "*".
    std::optional<QString> filter = m_delegate ? m_delegate->iCloudQueryFilterValue() : std::nullopt;
    m_filterValue = filter ? *filter : QStringLiteral("*");
    m_query->stopQuery();
    m_query->setSearchScopes({keys::UbiquitousDocumentsScope, keys::AccessibleUbiquitousExternalDocumentsScope});
    m_query->setPredicate(m_filterValue == QLatin1String("*") ? MetadataPredicate::nameLike(QStringLiteral("*"))
                                                              : MetadataPredicate::inFolder(m_filterValue));
    // Updates are batched over a quarter of a second.
    m_query->setNotificationBatchingInterval(0.25);
    m_query->setSortAscending(true);
    // The observers listen only to this query's notifications.
    const QVariant object = notificationObject(m_query);
    nc.addObserver(this, MetadataQuery::DidStartGatheringNotification, object,
                   [this](const Notification &n) { startUpdate(n); });
    nc.addObserver(this, MetadataQuery::DidUpdateNotification, object,
                   [this](const Notification &n) { recievedUpdateNotify(n); });
    nc.addObserver(this, MetadataQuery::DidFinishGatheringNotification, object,
                   [this](const Notification &n) { endUpdate(n); });
    // Starting is posted to the main loop so that it happens after the set-up above is complete.
    Dispatch::main([this] {
        const bool started = m_query && m_query->startQuery();
        qDebug() << "[iCloud] query" << (started ? "started" : "could not start");
    });
}

void RBiCloud::resetQuery()
{
    if (m_query && m_query->isStarted())
        m_query->stopQuery();
    // Restarts the stopped query after one second. The delay is used even when the query was not
    // running.
    Dispatch::after(1.0, [this] {
        if (m_query)
            m_query->startQuery();
    });
}

void RBiCloud::refreshFileMove()
{
    Dispatch::main([this] {
        // Marks the reload as coming from a move; updateFiles() clears the flag after the next
        // full update.
        m_fileMoveUpdate = true;
        resetQuery();
    });
}

void RBiCloud::enableUpdates()
{
    Dispatch::main([this] {
        if (m_query)
            m_query->enableUpdates();
    });
}

void RBiCloud::disableUpdates()
{
    Dispatch::main([this] {
        if (m_query)
            m_query->disableUpdates();
    });
}

bool RBiCloud::checkFileChoice()
{
    const bool value = UserDefaults::standard().boolForKey(Pref::ShowExternalFiles);
    // Returns true only when the preference changed, in which case the query is rebuilt on the
    // main thread.
    if (value == m_externalfiles)
        return false;
    m_externalfiles = value;
    Dispatch::main([this] { enumerateCloudDocuments(); });
    return true;
}

void RBiCloud::removeObserving()
{
    auto &nc = NotificationCenter::defaultCenter();
    nc.removeObserver(this, MetadataQuery::DidStartGatheringNotification);
    nc.removeObserver(this, MetadataQuery::DidUpdateNotification);
    nc.removeObserver(this, MetadataQuery::DidFinishGatheringNotification);
    nc.removeObserver(this, keys::IdentityDidChangeNotification);
    m_observingIdentity = false;
}

void RBiCloud::startUpdate(const Notification &)
{
    // Notifications may arrive off the main thread, so delegate calls are posted there.
    Dispatch::main([this] {
        if (m_delegate)
            m_delegate->iCloudFileUpdateDidBegin();
    });
}

void RBiCloud::endUpdate(const Notification &)
{
    Dispatch::main([this] {
        // A finished gathering always refreshes the whole result list before the delegate is told.
        updateFiles();
        if (m_delegate)
            m_delegate->iCloudFileUpdateDidEnd();
    });
}

void RBiCloud::recievedUpdate(const Notification &n)
{
    // Hops to the main thread for the same handling as a direct update notification.
    Dispatch::main([this, n] { recievedUpdateNotify(n); });
}

void RBiCloud::post(const QString &name, const MetadataItemList &items) const
{
    if (isShared())
        NotificationCenter::defaultCenter().post(name, QVariant::fromValue(items));
}

void RBiCloud::recievedUpdateNotify(const Notification &n)
{
    if (!m_query)
        return;
    // Updates are paused while the results are read, so the list is not replaced while it is being
    // copied.
    m_query->disableUpdates();
    const MetadataItemList added = n.userInfo.value(MetadataQuery::UpdateAddedItemsKey).value<MetadataItemList>();
    const MetadataItemList changed = n.userInfo.value(MetadataQuery::UpdateChangedItemsKey).value<MetadataItemList>();
    const MetadataItemList removed = n.userInfo.value(MetadataQuery::UpdateRemovedItemsKey).value<MetadataItemList>();
    {
        std::lock_guard lock(m_resultsLock);
        m_current = m_query->results();
        // The generation lets callers of currentResults(quint64*) tell whether the list changed
        // since their last read.
        ++m_currentGeneration;
    }
    // Each kind of change is posted as its own notification, and only when it has items.
    if (!added.isEmpty())
        post(Notify::FilesUbiqueAdded, added);
    if (!removed.isEmpty())
        post(Notify::FilesUbiqueDeleted, removed);
    if (!changed.isEmpty())
        post(Notify::FilesUbiqueUpdated, changed);
    // A delegate that takes change reports gets the three lists; otherwise the whole list is read
    // again.
    if (m_delegate && m_delegate->takesChangeReport())
        m_delegate->iCloudFilesDidChange(added, changed, removed);
    else
        updateFiles();
    m_query->enableUpdates();
}

void RBiCloud::updateFiles()
{
    // With no identity token or no query this does nothing, so neither the previous results nor
    // the move flag change.
    if (CloudDrive::shared().identityToken().isEmpty() || !m_query)
        return;
    m_query->disableUpdates();
    MetadataItemList current;
    {
        std::lock_guard lock(m_resultsLock);
        // The old list is kept in m_previous so that callers can compare the two after a full
        // update.
        m_previous = m_current;
        m_current = m_query->results();
        ++m_currentGeneration;
        current = m_current;
    }
    // Posted outside the lock with a copy, so observers may call currentResults() without
    // blocking.
    post(Notify::FilesUbiqueDidFullUpdate, current);
    m_fileMoveUpdate = false;
    m_query->enableUpdates();
}

MetadataItemList RBiCloud::currentResults() const
{
    std::lock_guard lock(m_resultsLock);
    return m_current;
}

MetadataItemList RBiCloud::currentResults(quint64 *generation) const
{
    std::lock_guard lock(m_resultsLock);
    *generation = m_currentGeneration;
    return m_current;
}

MetadataItemList RBiCloud::previousResults() const
{
    std::lock_guard lock(m_resultsLock);
    return m_previous;
}

// ---- state checks ----------------------------------------------------------------

int RBiCloud::checkFileDownloadState(const QUrl &url) const
{
    // Maps the resource values to codes: 3 while downloading, 2 not downloaded, 1 downloaded, 0
    // current. Otherwise it returns -1 when the downloading key was present and -2 when it was
    // absent.
    const QVariantMap v = CloudDrive::shared().resourceValues(url.toLocalFile());
    const QVariant downloading = v.value(keys::URLUbiquitousItemIsDownloadingKey);
    if (downloading.isValid() && downloading.toBool())
        return 3;
    const QString status = v.value(keys::URLUbiquitousItemDownloadingStatusKey).toString();
    if (status == keys::URLStatusNotDownloaded)
        return 2;
    if (status == keys::URLStatusDownloaded)
        return 1;
    if (status == keys::URLStatusCurrent)
        return 0;
    return downloading.isValid() ? -1 : -2;
}

int RBiCloud::checkFileDownloadStateMeta(const MetadataItemPtr &item) const
{
    if (!item)
        return -1;
    // Uses the same codes as checkFileDownloadState, except that a null item or an unknown status
    // both give -1.
    if (item->valueForAttribute(keys::UbiquitousItemIsDownloadingKey).toBool())
        return 3;
    const QString status = item->valueForAttribute(keys::UbiquitousItemDownloadingStatusKey).toString();
    if (status == keys::StatusNotDownloaded)
        return 2;
    if (status == keys::StatusDownloaded)
        return 1;
    if (status == keys::StatusCurrent)
        return 0;
    return -1;
}

int RBiCloud::checkFileUploadState(const QUrl &url) const
{
    const QVariantMap v = CloudDrive::shared().resourceValues(url.toLocalFile());
    // Returns 0 when uploaded, 1 while uploading, and -1 otherwise.
    if (v.value(keys::URLUbiquitousItemIsUploadedKey).toBool())
        return 0;
    const QVariant uploading = v.value(keys::URLUbiquitousItemIsUploadingKey);
    return uploading.isValid() && uploading.toBool() ? 1 : -1;
}

int RBiCloud::checkFileUploadStateMeta(const MetadataItemPtr &item) const
{
    if (!item)
        return -1;
    if (item->valueForAttribute(keys::UbiquitousItemIsUploadedKey).toBool())
        return 0;
    return item->valueForAttribute(keys::UbiquitousItemIsUploadingKey).toBool() ? 1 : -1;
}

bool RBiCloud::checkFileIsDownloading(const MetadataItemPtr &item) const
{
    // A null item gives false.
    return item && item->valueForAttribute(keys::UbiquitousItemIsDownloadingKey).toBool();
}

bool RBiCloud::downloadFileIfNotAvailable(const QUrl &url)
{
    // Only files in the not-downloaded state (code 2) are requested; any other state returns false
    // without asking.
    if (checkFileDownloadState(url) != 2)
        return false;
    // The engine takes the request on its thread, which may be busy with the
    // server: the main thread hands it over and does not wait.
    const auto request = [url] {
        const Error e = CloudDrive::shared().startDownloadingUbiquitousItem(url.toLocalFile());
        if (e)
            qDebug() << "[iCloud] download refused:" << url << e.description;
        return !e;
    };
    // Off the main thread the request runs here and the engine's answer is returned. On the main
    // thread it is handed to a worker when signed in, and true only means it was asked for.
    if (!Dispatch::isMainThread())
        return request();
    if (!CloudDrive::shared().isSignedIn())
        return false;
    CloudDrive::runNetworked([request] { request(); });
    return true;
}

void RBiCloud::downloadiCloudToLocal(const MetadataItemList &items)
{
    // Each item is requested through its URL attribute; null items are skipped.
    for (const MetadataItemPtr &item : items)
        if (item)
            downloadFileIfNotAvailable(item->valueForAttribute(keys::ItemURLKey).toUrl());
}

// ---- cache -----------------------------------------------------------------------

void RBiCloud::setInfo(const FileInfoPtr &info, const MetadataItemPtr &item)
{
    // Entries are keyed by the metadata item itself; a null item stores nothing.
    std::lock_guard lock(m_storeLock);
    if (item)
        m_urlMap[item] = info;
}

FileInfoPtr RBiCloud::infoForObject(const MetadataItemPtr &item) const
{
    std::lock_guard lock(m_storeLock);
    auto itr = m_urlMap.find(item);
    // A missing item gives nullptr.
    return itr == m_urlMap.end() ? nullptr : itr->second;
}

void RBiCloud::deleteInfoForObject(const MetadataItemPtr &item)
{
    std::lock_guard lock(m_storeLock);
    m_urlMap.erase(item);
}

void RBiCloud::clearInfoMap()
{
    std::lock_guard lock(m_storeLock);
    m_urlMap.clear();
}

int RBiCloud::infoCount() const
{
    std::lock_guard lock(m_storeLock);
    return int(m_urlMap.size());
}

QString RBiCloud::stringForState(int state)
{
    // Zero is "Normal". Otherwise each set bit adds its name, so 3 reads "Closed, In Conflict".
    // Bits above 8 add nothing, so such a state gives an empty string.
    if (state == 0)
        return QStringLiteral("Normal");
    QStringList names;
    if (state & 1)
        names << QStringLiteral("Closed");
    if (state & 2)
        names << QStringLiteral("In Conflict");
    if (state & 4)
        names << QStringLiteral("Saving error");
    if (state & 8)
        names << QStringLiteral("Editing disabled");
    return names.join(QStringLiteral(", "));
}
