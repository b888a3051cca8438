#pragma once

#include "vocabulary/FileInfo.h"
#include "vocabulary/Notifications.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/FileVersion.h"
#include "platform/ubiquity/MetadataItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QDeadlineTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {
class MetadataQuery;
class Document;
} // namespace platform

class RBiCloudDelegate;
class RBiCloudDocument;

/*
 * The iCloud store: the one object through which the app sees its container
 * of the cloud drive. It keeps a live metadata query over the container,
 * turns its changes into the app-wide notifications "FilesUbiqueAdded",
 * "FilesUbiqueDeleted", "FilesUbiqueUpdated" (in that order) and
 * "filesUbiqueDidFullUpdate" (posted by the shared instance only), answers
 * download and upload states, reads and writes whole documents, and keeps a
 * cache from query results to their FileInfo entries.
 *
 * Locks: the store's lock (storeLock(), guards the cache) is always taken
 * before the result list's lock (resultsLock(), guards the current and
 * previous lists) when both are needed. The store holds neither while it
 * posts notifications or calls its delegate; updates run on the main thread
 * only, so no other update comes between replacing the list and posting.
 */
class RBiCloud {
public:
    static RBiCloud *sharedCloud();
    // A further, non-shared instance updates its lists silently.
    RBiCloud();
    ~RBiCloud();
    RBiCloud(const RBiCloud &) = delete;
    RBiCloud &operator=(const RBiCloud &) = delete;
    bool isShared() const;

    // The application's own container.
    static inline const QString DefaultContainerIdentifier = QStringLiteral("iCloud.com.brevane.Brevane");
    static inline const QString DefaultContainerName = QStringLiteral("Brevane");

    // Fields.
    bool initializing() const { return m_initializing.load(); }
    void setInitializing(bool value) { m_initializing = value; }
    QString subDirectory() const { return m_subDirectory; }
    QUrl localRoot();
    bool externalfiles() const { return m_externalfiles; }
    bool fileMoveUpdate() const { return m_fileMoveUpdate.load(); }

    void setDelegate(RBiCloudDelegate *delegate) { m_delegate = delegate; }
    RBiCloudDelegate *delegate() const { return m_delegate; }

    // The sync component: availability, container, set-up.
    bool checkCloudAvailability(); // also reports to the delegate
    QUrl ubiquityContainerURL() const { return m_containerURL; }
    // Resolves the container (empty: the app's own) and, when it exists,
    // starts the query on the main queue and follows identity changes. The
    // app's own container is ready on return (ubiquityContainerURL()); it is
    // made on the server by a worker, and another container is looked up
    // there first: the calling thread never waits on the server.
    void setupiCloudDocumentSyncWithUbiquityContainer(const QString &containerIdentifier = {});
    platform::MetadataQuery *query() const { return m_query; }

    // Query life cycle.
    void enumerateCloudDocuments();
    void resetQuery();
    void refreshFileMove();
    void enableUpdates();
    void disableUpdates();
    bool checkFileChoice();
    void removeObserving();
    void startUpdate(const platform::Notification &n);
    void recievedUpdate(const platform::Notification &n);
    void recievedUpdateNotify(const platform::Notification &n);
    void endUpdate(const platform::Notification &n);
    void updateFiles();
    QString queryFilterValue() const { return m_filterValue; }

    // Result lists (copies, taken under the result list's lock).
    platform::MetadataItemList currentResults() const;
    // The same, with the number of the list: it changes each time the list
    // is taken again from the query (items added, removed or changed).
    platform::MetadataItemList currentResults(quint64 *generation) const;
    platform::MetadataItemList previousResults() const;
    std::recursive_mutex &storeLock() const { return m_storeLock; }
    std::recursive_mutex &resultsLock() const { return m_resultsLock; }

    // Download codes: 3 downloading, 2 not downloaded, 1 downloaded but not
    // current, 0 current, -1 undetermined, -2 downloading flag unreadable.
    int checkFileDownloadState(const QUrl &url) const;
    int checkFileDownloadStateMeta(const platform::MetadataItemPtr &item) const;
    // Upload codes: 0 uploaded, 1 uploading, -1 neither or unreadable.
    int checkFileUploadState(const QUrl &url) const;
    int checkFileUploadStateMeta(const platform::MetadataItemPtr &item) const;
    bool checkFileIsDownloading(const platform::MetadataItemPtr &item) const;
    bool downloadFileIfNotAvailable(const QUrl &url);
    void downloadiCloudToLocal(const platform::MetadataItemList &items);

    // Documents. Completions receive the document, its contents and an error;
    // they always run, once (signed out: no document and an error).
    using DocumentCompletion =
        std::function<void(std::shared_ptr<platform::Document>, const QByteArray &, const platform::Error &)>;
    // Runs `completion` on the main queue once the file at `url` is on this
    // device (downloading it when it is not), or with an error when that
    // cannot happen. For files read by others (players) rather than whole.
    void ensureDownloaded(const QUrl &url, std::function<void(const platform::Error &)> completion);
    // Reads a document of the drive whole; one that is not on this device is
    // downloaded first (the completion gets an error when the download
    // cannot finish). A path where nothing is yet makes a new, empty document.
    void retrieveCloudDocumentWithURL(const QUrl &url, DocumentCompletion completion);
    void saveAndCloseDocumentWithURL(const QUrl &url, const QByteArray &content, DocumentCompletion completion);

    // Paths and files (full file-system paths).
    QUrl ubiquitousDocumentsDirectoryURL();
    QString ubiRelativeFileName(const QUrl &url);
    QUrl getDocURL(const QString &name);
    bool fileInAppContainer(const QUrl &url);
    std::optional<quint64> fileSize(const QString &path);
    std::optional<QDateTime> fileModifiedDate(const QString &path);
    std::optional<QDateTime> fileCreatedDate(const QString &path);
    bool doesFileExistInCloud(const QString &path);
    std::optional<QList<QUrl>> listCloudFiles();
    static bool docNameExistsIniCloudURLs(const QList<QUrl> &urls, const QString &name);
    static QString getDocFilename(const QList<QUrl> &urls, const QString &prefix, bool uniqueInObjects,
                                  const QString &extension);

    // The result-to-entry cache (each call holds the store's lock).
    void setInfo(const FileInfoPtr &info, const platform::MetadataItemPtr &item);
    FileInfoPtr infoForObject(const platform::MetadataItemPtr &item) const;
    void deleteInfoForObject(const platform::MetadataItemPtr &item);
    void clearInfoMap();
    int infoCount() const;

    // "Normal", or the names of the set bits joined by ", ".
    static QString stringForState(int state);

    // Document operations of the sync component, by path.
    using StateCompletion = std::function<void(std::optional<int> state, const QString &text, const platform::Error &)>;
    void documentStateForFile(const QString &path, const StateCompletion &completion);
    // The current version first, then the others, of a file on this device or
    // only on the server; nullopt when unavailable or missing. Both ask the
    // server: call them from a worker.
    std::optional<QList<platform::FileVersion>> findUnresolvedConflictingVersionsOfFile(const QString &path);
    void resolveConflictForFile(const QString &path, const platform::FileVersion &version);
    void renameOriginalDocument(const QString &path, const QString &newName,
                                const std::function<void(const platform::Error &)> &completion);
    // Renames or moves the item at `from` to the full path `to` (never
    // replacing), inside the drive, into it, out of it or between local
    // folders, under coordination. Works without iCloud for local paths.
    platform::Error renameItem(const QString &from, const QString &to);
    // A public link (expires after 30 days), made by a worker; the completion
    // runs on the main queue.
    void shareDocument(const QString &path,
                       const std::function<void(const QUrl &, const QDateTime &, const platform::Error &)> &completion);
    void deleteDocument(const QString &path, const std::function<void(const platform::Error &)> &completion);

private:
    static constexpr int DownloadWaitMs = 10 * 60 * 1000;
    // Runs `then` on the main queue once the file at `url` is on this device,
    // or with an error when its download is abandoned, the item or the
    // account goes, or `deadline` passes.
    void whenDownloaded(const QUrl &url, QDeadlineTimer deadline, bool seenWorking,
                        std::function<void(const platform::Error &)> then);
    void post(const QString &name, const platform::MetadataItemList &items) const;
    void startQueryAndFollowIdentity();

    std::atomic<bool> m_initializing{false};
    QString m_subDirectory;
    QUrl m_localRoot;
    bool m_externalfiles = false;
    std::atomic<bool> m_fileMoveUpdate{false};
    QString m_filterValue = QStringLiteral("*");

    RBiCloudDelegate *m_delegate = nullptr;
    // Work handed to other threads reaches this instance only while it lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QUrl m_containerURL;
    bool m_observingIdentity = false;
    platform::MetadataQuery *m_query = nullptr; // lives on the main thread

    mutable std::recursive_mutex m_storeLock;
    mutable std::recursive_mutex m_resultsLock;
    platform::MetadataItemList m_current;
    quint64 m_currentGeneration = 0;
    platform::MetadataItemList m_previous;
    std::unordered_map<platform::MetadataItemPtr, FileInfoPtr> m_urlMap;
};
