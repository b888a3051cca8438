#pragma once

#include "MetadataItem.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <mutex>

namespace platform {

class CloudDrive;
struct SyncItem;

// A condition on an item's attributes, with a text that says what it tests.
struct MetadataPredicate {
    QString format;
    std::function<bool(const QVariantMap &attributes)> test;

    bool operator()(const QVariantMap &a) const { return !test || test(a); }
    // Every item whose file-system name matches a pattern with '*' and '?'.
    static MetadataPredicate nameLike(const QString &pattern);
    // Items directly inside `folderPath`, and external documents whose copy in
    // the local container lies directly inside it.
    static MetadataPredicate inFolder(const QString &folderPath);
};

/*
 * A live search over the cloud drive. start() gathers the matching items
 * (DidStartGathering, then DidFinishGathering) and from then on reports
 * changes as DidUpdate notifications whose userInfo holds the added, changed
 * and removed items; changes are collected from the sync engine as they
 * happen and delivered on the main thread at most once per batching
 * interval, and only the changed paths are examined. Results are sorted by
 * URL. All notifications go through the default centre with this query as
 * their object. Use from the main thread.
 */
class MetadataQuery : public QObject {
    Q_OBJECT
public:
    static inline const QString DidStartGatheringNotification =
        QStringLiteral("NSMetadataQueryDidStartGatheringNotification");
    static inline const QString DidFinishGatheringNotification =
        QStringLiteral("NSMetadataQueryDidFinishGatheringNotification");
    static inline const QString DidUpdateNotification = QStringLiteral("NSMetadataQueryDidUpdateNotification");
    static inline const QString UpdateAddedItemsKey = QStringLiteral("kMDQueryUpdateAddedItems");
    static inline const QString UpdateChangedItemsKey = QStringLiteral("kMDQueryUpdateChangedItems");
    static inline const QString UpdateRemovedItemsKey = QStringLiteral("kMDQueryUpdateRemovedItems");

    explicit MetadataQuery(QObject *parent = nullptr);
    ~MetadataQuery() override;

    void setSearchScopes(const QStringList &scopes);
    QStringList searchScopes() const { return m_scopes; }
    void setPredicate(const MetadataPredicate &predicate);
    MetadataPredicate predicate() const { return m_predicate; }
    void setSortAscending(bool ascending) { m_ascending = ascending; } // by URL
    void setNotificationBatchingInterval(double seconds);
    double notificationBatchingInterval() const { return m_interval; }

    // Starts gathering (the notifications follow on the main queue); false when already started.
    bool startQuery();
    void stopQuery();
    bool isStarted() const { return m_started; }
    bool isGathering() const { return m_gathering; }
    bool isStopped() const { return !m_started; }
    // Suspend and resume delivery; changes made meanwhile are delivered on resume.
    void disableUpdates();
    void enableUpdates();

    int resultCount() const { return int(m_list.size()); }
    MetadataItemPtr resultAtIndex(int index) const { return m_list.value(index); }
    MetadataItemList results() const { return m_list; }

    // The attributes of an engine record as the query reports them.
    static QVariantMap attributesFor(CloudDrive &drive, const SyncItem &item);

private:
    // The most changed paths one delivery handles; the rest follow at once
    // in further deliveries.
    static constexpr qsizetype DeliveryChunk = 100;
    void gather();
    void scheduleDelivery();
    void deliver();
    bool inScope(const QString &relativePath) const;
    void rebuildList();
    void attach();
    void detach();
    bool driveAlive();

    QStringList m_scopes;
    MetadataPredicate m_predicate;
    bool m_ascending = true;
    double m_interval = 1.0;
    bool m_started = false;
    bool m_gathering = false;
    int m_disabled = 0;

    CloudDrive *m_drive = nullptr;
    int m_observerId = 0;
    QString m_defaultFolder;
    std::map<QString, MetadataItemPtr> m_results; // by relative path
    MetadataItemList m_list;
    QTimer m_timer;

    std::mutex m_dirtyMutex;
    QSet<QString> m_dirty;
    bool m_allDirty = false;
    bool m_scheduled = false;
};

} // namespace platform
