/*
 * Keeps the matching engine records as shared MetadataItems in a map keyed by relative path, and
 * copies them into a list for indexed access. startQuery attaches the observers, then posts
 * DidStartGathering and gather on two later main-queue turns. gather fills the map once. After
 * that, the engine observer, which may run off the main thread, adds paths to a dirty set under
 * m_dirtyMutex and hops to the main thread. There scheduleDelivery arms a single-shot timer, and
 * deliver re-examines only the dirty paths, diffs them against the map and posts DidUpdate.
 * m_scheduled keeps engine callbacks from posting one main-queue hop each.
 */
#include "MetadataQuery.h"

#include "CloudDrive.h"
#include "SyncEngine.h"
#include "UbiquityKeys.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UTType.h"

#include <QRegularExpression>
#include <QUrl>

namespace platform {

using namespace ubiquity;

MetadataPredicate MetadataPredicate::nameLike(const QString &pattern)
{
    // The wildcard is turned into an anchored regular expression, so "*.txt" must match the whole
    // name, ignoring case.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    // "*" matches even items without a name attribute.
    const bool all = pattern == QLatin1String("*");
    // The format text only describes the test. The lambda does the actual matching.
    return {QStringLiteral("%1 LIKE \"%2\"").arg(ItemFSNameKey, pattern),
            [re, all](const QVariantMap &a) { return all || re.match(a.value(ItemFSNameKey).toString()).hasMatch(); }};
}

MetadataPredicate MetadataPredicate::inFolder(const QString &folderPath)
{
    // Normalised through QUrl so it compares equal to parentOf's output. For example, "/d/Docs/"
    // becomes "/d/Docs".
    const QString folder = QUrl::fromLocalFile(folderPath).adjusted(QUrl::StripTrailingSlash).path();
    auto parentOf = [](const QVariant &url) {
        return url.toUrl().adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path();
    };
    return {QStringLiteral("%1.URLByDeletingLastPathComponent.path == \"%2\" OR (%3 == YES AND "
                           "%4.URLByDeletingLastPathComponent.path == \"%2\")")
                .arg(ItemURLKey, folderPath, UbiquitousItemIsExternalDocumentKey, UbiquitousItemURLInLocalContainerKey),
            [folder, parentOf](const QVariantMap &a) {
                if (parentOf(a.value(ItemURLKey)) == folder)
                    return true;
                // External documents match through their copy in the local container.
                return a.value(UbiquitousItemIsExternalDocumentKey).toBool() &&
                    parentOf(a.value(UbiquitousItemURLInLocalContainerKey)) == folder;
            }};
}

MetadataQuery::MetadataQuery(QObject *parent) : QObject(parent)
{
    // Registers the item types at run time so they can be carried in QVariant userInfo.
    qRegisterMetaType<MetadataItemPtr>();
    qRegisterMetaType<MetadataItemList>();
    // Single-shot: each delivery is armed explicitly, by scheduleDelivery or by deliver for the
    // rest of a large batch.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MetadataQuery::deliver);
    // By default the query covers the documents scope and matches every name.
    m_scopes = {UbiquitousDocumentsScope};
    m_predicate = MetadataPredicate::nameLike(QStringLiteral("*"));
}

MetadataQuery::~MetadataQuery() { detach(); }

void MetadataQuery::setSearchScopes(const QStringList &scopes) { m_scopes = scopes; }
void MetadataQuery::setPredicate(const MetadataPredicate &predicate) { m_predicate = predicate; }
// Negative intervals are clamped to 0. An interval of 0 delivers at the next turn of the event
// loop.
void MetadataQuery::setNotificationBatchingInterval(double seconds) { m_interval = std::max(0.0, seconds); }

void MetadataQuery::attach()
{
    // Detaching first ensures a repeated attach never leaves two observers registered.
    detach();
    m_drive = &CloudDrive::shared();
    m_defaultFolder = CloudDrive::folderForIdentifier(m_drive->defaultContainerIdentifier());
    QPointer<MetadataQuery> self(this);
    if (SyncEngine *engine = m_drive->engine()) {
        // This may run on another thread, so it touches only the dirty state under the mutex, and
        // reaches the query through self on the main queue.
        m_observerId = engine->addObserver([this, self](const QStringList &paths) {
            {
                std::lock_guard lock(m_dirtyMutex);
                for (const QString &p : paths) {
                    // An empty path marks everything dirty.
                    if (p.isEmpty())
                        m_allDirty = true; // the containers changed
                    else
                        m_dirty.insert(p);
                }
                // A main-queue hop is already pending or a delivery is due, so the new paths just
                // join it.
                if (m_scheduled)
                    return;
                m_scheduled = true;
            }
            Dispatch::main([self] {
                if (self)
                    self->scheduleDelivery();
            });
        });
    }
    // After an identity change every path is re-evaluated. deliver also recomputes the default
    // container folder in that case.
    NotificationCenter::defaultCenter().addObserver(this, IdentityDidChangeNotification, {},
                                                    [this](const Notification &) {
                                                        {
                                                            std::lock_guard lock(m_dirtyMutex);
                                                            m_allDirty = true;
                                                        }
                                                        scheduleDelivery();
                                                    });
}

void MetadataQuery::detach()
{
    // An observer id of 0 means no engine observer is registered.
    if (m_drive && m_observerId) {
        // The drive may have been replaced (a new app home); only detach from a live one.
        if (CloudDrive::current() == m_drive && m_drive->engine())
            m_drive->engine()->removeObserver(m_observerId);
    }
    m_observerId = 0;
    m_drive = nullptr;
    // Removes every notification observer this query registered.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

bool MetadataQuery::startQuery()
{
    if (m_started)
        return false;
    m_started = true;
    // While gathering is true, scheduleDelivery and deliver do nothing. Changes that arrive
    // meanwhile pile up in m_dirty.
    m_gathering = true;
    attach();
    QPointer<MetadataQuery> self(this);
    // These are two nested hops, so DidStartGathering and gather happen on separate turns. A
    // stopQuery in between clears m_gathering, and both steps then bail out.
    Dispatch::main([self] {
        if (!self || !self->m_gathering)
            return;
        NotificationCenter::defaultCenter().post(DidStartGatheringNotification, notificationObject(self.data()));
        Dispatch::main([self] {
            if (!self || !self->m_gathering)
                return;
            self->gather();
        });
    });
    return true;
}

void MetadataQuery::stopQuery()
{
    if (!m_started)
        return;
    m_started = false;
    m_gathering = false;
    // Pending changes are dropped, so a restart begins with a fresh gather. The old results are
    // kept until that gather clears them.
    m_timer.stop();
    detach();
    std::lock_guard lock(m_dirtyMutex);
    m_dirty.clear();
    m_allDirty = false;
    m_scheduled = false;
}

// A counter, so nested disable and enable pairs work. Only the last enable resumes delivery.
void MetadataQuery::disableUpdates() { ++m_disabled; }

void MetadataQuery::enableUpdates()
{
    // An enable without a matching disable is ignored.
    if (m_disabled > 0 && --m_disabled == 0)
        scheduleDelivery();
}

bool MetadataQuery::inScope(const QString &rel) const
{
    // Paths are relative: container/... For "C/Documents/a.txt" the container is C and the path is
    // a document, because its second part is Documents and it has at least two slashes.
    // "C/Documents" itself falls in the data scope, and a bare "C" is in no scope.
    const QString container = rel.section(QLatin1Char('/'), 0, 0);
    const bool documents =
        rel.section(QLatin1Char('/'), 1, 1) == QLatin1String("Documents") && rel.count(QLatin1Char('/')) >= 2;
    const bool own = container == m_defaultFolder;
    for (const QString &scope : m_scopes) {
        if (scope == UbiquitousDocumentsScope && own && documents)
            return true;
        if (scope == UbiquitousDataScope && own && !documents && rel.contains(QLatin1Char('/')))
            return true;
        if (scope == AccessibleUbiquitousExternalDocumentsScope && !own && documents)
            return true;
    }
    return false;
}

QVariantMap MetadataQuery::attributesFor(CloudDrive &drive, const SyncItem &it)
{
    const QString abs = drive.absolutePath(it.path);
    const QString name = it.path.section(QLatin1Char('/'), -1);
    const QUrl url = QUrl::fromLocalFile(abs);
    QVariantMap a;
    a.insert(ItemURLKey, url);
    a.insert(ItemPathKey, abs);
    a.insert(ItemFSNameKey, name);
    a.insert(ItemDisplayNameKey, name);
    if (!it.isDirectory)
        a.insert(ItemFSSizeKey, qulonglong(std::max<qint64>(0, it.size)));
    if (it.created.isValid())
        a.insert(ItemFSCreationDateKey, it.created);
    if (it.modified.isValid())
        a.insert(ItemFSContentChangeDateKey, it.modified);
    const QString type =
        it.isDirectory ? UTType::Folder : UTType::preferredIdentifierForExtension(name.section(QLatin1Char('.'), -1));
    a.insert(ItemContentTypeKey, type);
    a.insert(ItemContentTypeTreeKey,
             it.isDirectory ? QStringList{UTType::Folder, UTType::Directory, UTType::Item}
                            : UTType::conformanceClosure(type));
    a.insert(ItemIsUbiquitousKey, true);
    switch (it.status()) {
    case DownloadStatus::NotDownloaded: a.insert(UbiquitousItemDownloadingStatusKey, StatusNotDownloaded); break;
    case DownloadStatus::Downloaded: a.insert(UbiquitousItemDownloadingStatusKey, StatusDownloaded); break;
    case DownloadStatus::Current: a.insert(UbiquitousItemDownloadingStatusKey, StatusCurrent); break;
    }
    a.insert(UbiquitousItemIsDownloadingKey, it.downloading);
    a.insert(UbiquitousItemDownloadRequestedKey, it.downloadRequested);
    // While downloading, the engine's percentage is used. Otherwise it is 0 when the file is not
    // downloaded and 100 when it is.
    a.insert(UbiquitousItemPercentDownloadedKey,
             it.downloading ? it.percentDownloaded : (it.status() == DownloadStatus::NotDownloaded ? 0.0 : 100.0));
    a.insert(UbiquitousItemIsUploadedKey, it.isUploaded());
    a.insert(UbiquitousItemIsUploadingKey, it.isUploadingNow());
    // Upload progress follows the same rule: the live percentage while uploading, otherwise 100 or
    // 0 depending on whether the item is uploaded.
    a.insert(UbiquitousItemPercentUploadedKey, it.uploading ? it.percentUploaded : (it.isUploaded() ? 100.0 : 0.0));
    a.insert(UbiquitousItemHasUnresolvedConflictsKey, it.unresolvedConflicts > 0);
    if (!it.downloadError.isEmpty())
        a.insert(UbiquitousItemDownloadingErrorKey, it.downloadError);
    if (!it.uploadError.isEmpty())
        a.insert(UbiquitousItemUploadingErrorKey, it.uploadError);
    a.insert(UbiquitousItemIsExternalDocumentKey, !drive.isInDefaultContainer(abs));
    // The local-container URL equals the item URL, so inFolder's second clause tests the same path
    // for external documents.
    a.insert(UbiquitousItemURLInLocalContainerKey, url);
    a.insert(UbiquitousItemContainerDisplayNameKey, drive.containerDisplayName(it.path));
    return a;
}

bool MetadataQuery::driveAlive()
{
    // The shared drive can be shut down (a new app home) while the query
    // still runs: it then stops reading the drive it had.
    if (m_drive && CloudDrive::current() != m_drive) {
        // Clearing the observer id makes detach skip removing the observer from the engine of a
        // replaced drive.
        m_drive = nullptr;
        m_observerId = 0;
    }
    return m_drive != nullptr;
}

void MetadataQuery::gather()
{
    // Results from any earlier run are discarded.
    m_results.clear();
    driveAlive();
    // Without an engine, or when signed out, gathering finishes with no results but still posts
    // DidFinishGathering.
    if (m_drive && m_drive->engine() && m_drive->isSignedIn()) {
        for (const SyncItem &it : m_drive->engine()->items()) {
            if (!inScope(it.path))
                continue;
            const QVariantMap a = attributesFor(*m_drive, it);
            if (m_predicate(a))
                m_results[it.path] = std::make_shared<MetadataItem>(m_drive->absolutePath(it.path), a);
        }
    }
    rebuildList();
    m_gathering = false;
    NotificationCenter::defaultCenter().post(DidFinishGatheringNotification, notificationObject(this));
    // Changes that came in during gathering are still in m_dirty, and this delivers them.
    scheduleDelivery();
}

void MetadataQuery::scheduleDelivery()
{
    // A running timer means a delivery is already due, and the new changes join it.
    if (!m_started || m_gathering || m_disabled || m_timer.isActive())
        return;
    {
        std::lock_guard lock(m_dirtyMutex);
        if (m_dirty.isEmpty() && !m_allDirty) {
            // With nothing dirty, m_scheduled is cleared so the next engine callback posts a hop
            // again.
            m_scheduled = false;
            return;
        }
    }
    // Seconds become milliseconds: an interval of 0.25 gives 250 ms.
    m_timer.start(int(m_interval * 1000));
}

void MetadataQuery::deliver()
{
    // When updates are disabled, the dirty paths stay queued, and enableUpdates schedules them
    // again.
    if (!m_started || m_gathering || m_disabled || !driveAlive())
        return;
    QSet<QString> dirty;
    bool all = false;
    // Many changes at once (a folder copied in elsewhere) arrive in parts,
    // one per turn of the main loop, so the screens stay responsive. Only
    // this turn's part is taken out: putting the rest back each turn made
    // every turn cost as much as all that was left.
    bool more = false;
    {
        std::lock_guard lock(m_dirtyMutex);
        all = std::exchange(m_allDirty, false);
        // When everything is dirty, every path is rechecked anyway, so the whole set is taken.
        // Otherwise 250 dirty paths go as 100, 100 and 50 over three turns.
        if (all || m_dirty.size() <= DeliveryChunk) {
            dirty.swap(m_dirty);
        } else {
            dirty.reserve(DeliveryChunk);
            auto it = m_dirty.begin();
            while (dirty.size() < DeliveryChunk && it != m_dirty.end()) {
                dirty.insert(*it);
                it = m_dirty.erase(it);
            }
            more = true;
        }
        // m_scheduled stays true while parts remain, so engine callbacks add paths without posting
        // extra hops.
        m_scheduled = more;
    }
    SyncEngine *engine = m_drive->engine();
    const bool signedIn = m_drive->isSignedIn();
    // Rechecks the union of the current results and all engine records, so both removals and
    // additions are found.
    if (all) {
        m_defaultFolder = CloudDrive::folderForIdentifier(m_drive->defaultContainerIdentifier());
        for (const auto &[p, item] : m_results)
            dirty.insert(p);
        if (engine && signedIn)
            for (const SyncItem &it : engine->items())
                dirty.insert(it.path);
    }
    MetadataItemList added, changed, removed;
    bool membership = false;
    for (const QString &p : std::as_const(dirty)) {
        std::optional<SyncItem> it;
        // A path that is out of scope, missing from the engine, or checked while signed out leaves
        // it empty, so the path does not match and is removed if present.
        if (engine && signedIn && inScope(p))
            it = engine->item(p);
        QVariantMap a;
        bool matches = false;
        if (it) {
            a = attributesFor(*m_drive, *it);
            matches = m_predicate(a);
        }
        auto existing = m_results.find(p);
        if (matches) {
            if (existing == m_results.end()) {
                auto item = std::make_shared<MetadataItem>(m_drive->absolutePath(p), a);
                m_results[p] = item;
                added.append(item);
                membership = true;
            } else if (existing->second->setAttributes(a)) {
                changed.append(existing->second);
            }
        } else if (existing != m_results.end()) {
            removed.append(existing->second);
            m_results.erase(existing);
            membership = true;
        }
    }
    // Changed items are the same objects, so the list is rebuilt only when membership changed.
    if (membership)
        rebuildList();
    if (!added.isEmpty() || !changed.isEmpty() || !removed.isEmpty()) {
        QVariantMap info;
        info.insert(UpdateAddedItemsKey, QVariant::fromValue(added));
        info.insert(UpdateChangedItemsKey, QVariant::fromValue(changed));
        info.insert(UpdateRemovedItemsKey, QVariant::fromValue(removed));
        NotificationCenter::defaultCenter().post(DidUpdateNotification, notificationObject(this), info);
    }
    if (more) {
        m_timer.start(0); // the rest at the next turn
        return;
    }
    // Changes that came in meanwhile wait for the next interval.
    std::lock_guard lock(m_dirtyMutex);
    // scheduleDelivery locks m_dirtyMutex, which is held here, so it is reached through the main
    // queue rather than called directly.
    if (!m_dirty.isEmpty() || m_allDirty) {
        m_scheduled = true;
        Dispatch::main([self = QPointer<MetadataQuery>(this)] {
            if (self)
                self->scheduleDelivery();
        });
    }
}

// std::map iterates in key order, so the list is sorted by relative path, and reversed for
// descending order.
void MetadataQuery::rebuildList()
{
    m_list.clear();
    m_list.reserve(qsizetype(m_results.size()));
    for (const auto &[p, item] : m_results)
        m_list.append(item);
    if (!m_ascending)
        std::reverse(m_list.begin(), m_list.end());
}

} // namespace platform
