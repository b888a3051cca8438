#pragma once

#include "CloudServer.h"
#include "DavClient.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

/*
 * The cloud drive's server on a WebDAV share (class 1 is enough). Layout
 * under the share's address:
 *   <container folder>/...            the items, as plain files and folders
 *   .cloud-drive/containers           "identifier<TAB>display name" lines
 *   .cloud-drive/uploads/<token>      uploads before they are moved into place
 *   .cloud-drive/versions/<key>/<n>   other versions of the item whose path
 *                                     hashes to <key>; n = "ms~unresolved~device"
 *
 * A file's version is its ETag. Changes are found at most once per poll
 * interval: with a sync report (RFC 6578 sync-collection, from the token of
 * the last one) where the server offers it, else by walking the share with
 * PROPFIND (depth 1, folder by folder) and comparing with the last walk; the last walk is kept in the cache folder so
 * a restart reports what changed meanwhile. A file that vanished and one
 * that appeared with the same ETag count as a move.
 *
 * Writes never overwrite an edit made elsewhere: an upload goes to a
 * temporary name and is moved into place only while the file still has the
 * ETag its writer started from (a new file only while none exists); when the
 * test fails the upload is kept as an unresolved other version. Deletes and
 * moves carry the ETag of the last walk the same way.
 *
 * The content hash is not known to a WebDAV server: items carry an empty
 * hash, and downloads are checked against the ETag and the listed size of
 * every piece instead.
 *
 * Memory: listings are read as a stream and compared with the snapshot as
 * they arrive, so a walk keeps only what changed (plus 8 bytes a name of the
 * folder being listed); a share of more than Options::maxItems items is
 * refused with an error. The snapshot of the last walk is in memory and in
 * an append-only file in the cache folder. A short-lived view (the control
 * tool: no cache folder, never walked) asks the server for just what it is
 * asked about: one item, one folder's members, the container folders.
 *
 * A walk that fails is tried again after a delay that doubles up to
 * kMaxRetryDelayMs; its reason is logged once, not at every try.
 * Thread-safe; network calls run on the calling thread without holding the
 * item lock.
 */
class WebDavCloudServer : public CloudServer {
public:
    struct Options {
        QUrl url;
        QString user;
        QString password;
        QString cacheFolder; // where the last walk is kept; empty = nowhere
        int pollIntervalMs = 5000;
        // Where the transfer rate is kept so that every process of the home
        // shares it; empty = in this object only.
        QString rateFile;
        DavClient::Limits limits;
        qint64 maxItems = 2'000'000; // the most items a share may hold
    };
    static constexpr qint64 kMaxRetryDelayMs = 5 * 60 * 1000;
    // Changes kept for readers of changesSince(); past this, a reader that
    // far behind reads every item again, with the latest 50,000 deletes and moves.
    static constexpr qsizetype kMaxChangesKept = 100'000;
    static constexpr qsizetype kMaxVersionsPerItem = 10'000;
    static constexpr qsizetype kMaxContainers = 1000; // container folders (each becomes a local folder)
    static constexpr qint64 kMaxContainersFile = 1024 * 1024;
    static constexpr qint64 kMaxShareContent = 64 * 1024 * 1024; // what open-share reads into memory
    explicit WebDavCloudServer(const Options &options);
    ~WebDavCloudServer() override;

    // Walks the share now whatever the poll interval; false when the server
    // could not be listed.
    bool refresh();
    // Answers an error when the share cannot be reached or listed.
    Error check();

    qint64 changesSince(qint64 cursor, QList<ServerChange> *changes) override;
    std::optional<ServerItem> item(const QString &path) override;
    QList<ServerItem> items(const QString &prefix = {}) override;
    QList<ServerContainer> containers() override;
    Error visitItems(const QString &prefix, const ItemVisitor &visit) override;
    Error readContainers(QList<ServerContainer> *out) override;
    void cancelRequests(bool cancel) override { m_client->cancelRequests(cancel); }
    Error addContainer(const ServerContainer &container) override;

    Error readVersion(const QString &version, qint64 offset, qint64 maxBytes, QByteArray *data) override;
    Error beginUpload(QString *token) override;
    Error writeUpload(const QString &token, const QByteArray &data) override;
    void abortUpload(const QString &token) override;
    CommitResult commitUpload(const QString &token, const QString &path, const QString &baseVersion,
                              const QDateTime &modified, const QString &device) override;

    Error makeDirectory(const QString &path) override;
    Error remove(const QString &path) override;
    Error move(const QString &from, const QString &to) override;

    Error addOtherVersion(const QString &path, const QByteArray &content, const QString &device,
                          bool unresolved) override;
    Error removeOtherVersions(const QString &path) override;
    Error setResolved(const QString &path, const QString &version) override;

    ShareLink shareLink(const QString &path, int validDays) override;
    Error resolveShareLink(const QUrl &url, QByteArray *content) override;

    qint64 transferRate() override;
    Error setTransferRate(qint64 bytesPerSecond) override;
    QString changeSignalFolder() const override { return {}; }

    static QString versionsKey(const QString &path);

private:
    struct Snapshot {
        std::map<QString, ServerItem> items;
        QList<ServerContainer> containers;
        QHash<QString, QList<ServerVersion>> versions; // by versionsKey
    };
    // What a walk or a sync report found different from the snapshot.
    struct Delta {
        std::deque<ServerItem> upserts;  // new or changed items
        QStringList removed;             // gone, with everything inside them
        QSet<QString> skipped;           // folders that could not be listed: left as they were
        QStringList tops;                // the container folders now (sorted)
        QList<ServerContainer> containers;
        QHash<QString, QList<ServerVersion>> versions; // by key: the lists read
        bool allVersions = false;        // `versions` is every list (others are gone)
        QString syncToken;
        qint64 seen = 0; // entries taken, against Options::maxItems
        QString problem; // a limit the answer passed
    };
    enum class SyncOutcome {
        Done,
        Unsupported,
        Failed
    };
    // WebDavCloudServerWalk.cpp
    bool walk(Delta *out, QString *error);
    bool listFolder(const QString &folder, Delta *out, std::deque<QString> *queue, QString *error);
    SyncOutcome syncReport(Delta *out, QString *error);
    bool takeReportEntry(const DavEntry &e, bool full, Delta *out, QSet<QString> *tops, QSet<QString> *versionKeys,
                         bool *namesChanged, std::vector<quint64> *seen);
    bool readNames(const QStringList &containerFolders, QList<ServerContainer> *out, QString *error);
    bool readVersions(Delta *out, QString *error);
    bool differsLocked(const ServerItem &it) const;
    bool countSeen(Delta *out, QString *error) const;
    // WebDavCloudServerRefresh.cpp
    void applyDelta(Delta &&delta);
    bool refreshDue();
    void noteRefresh(bool ok, const QString &error);
    QStringList topsLocked() const;
    ServerItem itemOf(const DavEntry &e) const;
    // WebDavCloudServer.cpp
    void loadCache();
    void saveCacheLocked(bool whole);
    void addChangeLocked(ServerChange::Kind kind, const QString &path, const QString &to = {});
    // Whether questions are answered from the snapshot (else from the server).
    bool isWalked();
    // WebDavCloudServerWrites.cpp
    std::optional<ServerItem> statItem(const QString &path); // PROPFIND depth 0
    void storeLocked(const ServerItem &item);
    void refreshVersions(const QString &path);
    QList<ServerVersion> listVersions(const QString &key, QString *error = nullptr);
    Error ensureFolder(const QString &davPath);
    Error ensureParents(const QString &path);
    Error httpError(const DavResponse &r, const QString &what) const;
    std::optional<ServerItem> known(const QString &path);
    QString etagOf(const QString &path);
    // The path and listed size of a current version (size -1 when not known).
    QString pathOfVersion(const QString &version, qint64 *size);

    Options m_options;
    std::unique_ptr<DavClient> m_client;

    std::recursive_mutex m_mutex; // guards everything below
    std::mutex m_walkMutex;       // one walk at a time; taken before m_mutex, never after
    Snapshot m_snap;
    QHash<QString, QString> m_pathOfVersion;
    QSet<QString> m_knownFolders; // bookkeeping folders known to exist
    QList<ServerChange> m_changes;
    qint64 m_seq = 0;
    qint64 m_firstSeq = 0; // changes from here on are in m_changes
    qint64 m_lastWalkMs = 0;
    bool m_walked = false;
    bool m_fromCache = false; // the snapshot came from the cache file: answers come from it
    bool m_reportUnsupported = false;
    QString m_syncToken; // empty until a sync report answered
    // The cache file: changes not yet written, and how many lines it holds.
    QList<ServerChange> m_cachePending;
    bool m_cacheWhole = false; // rewrite it whole (containers changed, or it grew long)
    qint64 m_cacheLines = 0;
    qint64 m_cacheEnd = 0; // past its last complete line
    // Failed walks: how many in a row, when the next may run, what was said.
    int m_failures = 0;
    qint64 m_retryAtMs = 0;
    QString m_loggedError;
    QSet<QString> m_loggedSkips;
    qint64 m_rate = 0;
    QDateTime m_rateStamp;
    std::map<QString, std::unique_ptr<DavClient::Upload>> m_uploads;
    int m_uploadCounter = 0;
};

} // namespace platform
