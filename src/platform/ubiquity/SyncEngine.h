#pragma once

#include "CloudServer.h"
#include "SyncItem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class CloudAccount;

/*
 * The sync engine: one thread that keeps the device's folder of the drive
 * (the "local root") and the server in step.
 *
 * It learns of changes in two ways. Local changes come from inotify watches
 * on every folder of the local root (and from noteLocalChange(), which the
 * platform's own writers call); server changes come from the server's change
 * feed, read from a cursor whenever the server's signal folder changes. Each
 * event names the paths involved, so handling a change costs time in
 * proportion to the change, not to the number of items.
 *
 * Files that are not on the device are placeholders: a record with name,
 * size and dates but no local file. A download writes into a staging part
 * outside the local root and renames it over the target when complete; an
 * upload copies a snapshot and commits it on the server in one step. Records
 * are kept in an append-only state journal. Killed at any point, the engine
 * leaves every file at its old or its new content and picks up requested
 * downloads (from the part already fetched) and pending uploads at start.
 *
 * Every file operation on the local root goes through FileCoordinator.
 * Observers hear of changed paths on the engine thread.
 *
 * A transfer that fails (the server refuses, sends other bytes than the
 * listing announced, lists an impossible size, or the disk is full) is tried
 * again after a delay that doubles per item up to RetryPolicy::mostMs; the
 * reason is logged once and shown in the record's downloadError/uploadError
 * until a try succeeds. Staging files are named after hashes of the path
 * and the version, never after a server's string. stop() cancels the
 * server's requests in flight, so it never waits on the network.
 */
class SyncEngine {
public:
    SyncEngine(const QString &localRoot, const QString &stateFolder, std::shared_ptr<CloudServer> server,
               std::shared_ptr<CloudAccount> account, const QString &deviceName);
    ~SyncEngine(); // stops the thread

    // Starts the engine thread. Refused when the server's storage or the
    // engine's records would lie inside the local root (the engine would
    // sync its own bookkeeping).
    Error start();
    void stop();

    QString localRoot() const { return m_localRoot; }
    CloudServer &server() { return *m_server; }

    // Snapshots of the records (thread-safe).
    std::optional<SyncItem> item(const QString &relativePath) const;
    // Every record whose path starts with `prefix`, in path order.
    QList<SyncItem> items(const QString &prefix = {}) const;
    int itemCount() const;

    // Requests; answered once the engine thread has taken them.
    Error requestDownload(const QString &relativePath);
    Error evict(const QString &relativePath);
    // Moves a local item inside the root and on the server.
    Error moveItem(const QString &fromRelative, const QString &toRelative);
    // Removes an item (downloaded or not) here and on the server.
    Error removeItem(const QString &relativePath);
    // Puts `content` in place of the local file and makes it the server's
    // current version (the choice of a version when resolving a conflict).
    Error replaceContent(const QString &relativePath, const QByteArray &content);
    // A writer of the platform changed this path; look now rather than wait for inotify.
    void noteLocalChange(const QString &relativePath);

    using Observer = std::function<void(const QStringList &changedPaths)>;
    int addObserver(Observer observer);
    void removeObserver(int id);
    // Called on the engine thread when the account file changes.
    void setAccountObserver(std::function<void()> observer);

    struct RetryPolicy {
        qint64 firstMs = 2000;
        qint64 mostMs = 5 * 60 * 1000;
        std::function<qint64()> clock; // milliseconds; empty: a monotonic clock (tests set their own)
    };
    // Applied on the engine thread; items already waiting keep their time.
    void setRetryPolicy(const RetryPolicy &policy);

    // True when nothing is queued or moving (tests, tools); items waiting to
    // be tried again count as queued.
    bool isIdle() const;
    // Time spent handling the last batch of events, in microseconds (benchmark).
    qint64 lastHandlingMicros() const { return m_lastHandlingMicros.load(); }

    // Requests from other processes (the control tool) are lines appended to
    // this journal: "evict <path>", "download <path>".
    static QString requestJournal(const QString &stateFolder);

private:
    struct Transfer {
        bool upload = false;
        QString path;
        QString version; // download: the version fetched
        QString hash;    // download: its expected hash; upload: the snapshot's
        qint64 total = 0;
        qint64 done = 0;
        double carry = 0;
        QString staging; // download part or upload snapshot
        QString token;   // upload
        QString base;    // upload: the version the content is based on
        Fingerprint snapshot;
        QDateTime modified;
        bool failed = false; // the server stopped taking it, or sent what was not asked for
        QString problem;     // why it failed
    };
    struct Retry {
        int failures = 0;
        qint64 atMs = 0;  // not before (RetryPolicy's clock)
        QString reported; // the reason last written to the log
    };
    using Command = std::function<void()>;

    void run();
    Error perform(std::function<Error()> work); // runs on the engine thread, waits
    void post(Command command);
    void wake();

    // Records and persistence (engine thread; m_mutex for readers).
    void loadState();
    void persist(const SyncItem &item);
    void forget(const QString &path);
    void flushState();
    void changed(const QString &path);
    const SyncItem *find(const QString &path) const; // engine thread only, no lock
    void store(const SyncItem &item, bool persistent = true);
    void erase(const QString &path);
    // The item at `path` and every item below it, in path order.
    QList<SyncItem> itemsAtOrInside(const QString &path) const;
    void renameWatches(const QString &from, const QString &to);
    void flushObservers();

    // Local side.
    void addWatchTree(const QString &relativeFolder);
    void readInotify();
    void scanLocal(const QString &relativeFolder);
    void checkLocal(const QString &relativePath);
    void localDeleted(const QString &relativePath);
    QString absolute(const QString &relativePath) const;
    // The item's place under the local root is reached through real folders only.
    bool isConfined(const QString &relativePath) const;
    Error checkConfined(const QString &relativePath) const;
    void ensureContainerFolders();

    // Server side.
    void pullServer();
    void serverChanged(const ServerItem &server);
    void serverDeleted(const QString &path);
    void serverMoved(const QString &from, const QString &to);

    // Transfers (SyncEngineTransfers.cpp).
    void scheduleTransfers();
    void advanceTransfers(double seconds);
    bool startDownload(SyncItem &item);
    bool startUpload(SyncItem &item);
    bool stepDownload(Transfer &t, qint64 budget);
    bool stepUpload(Transfer &t, qint64 budget);
    void finishDownload(Transfer &t);
    void finishUpload(Transfer &t);
    void cancelTransfer(const QString &path);
    // Back-off per item (SyncEngineRetry.cpp).
    qint64 nowMs() const;
    void transferFailed(const QString &path, bool upload, const QString &reason);
    void transferSucceeded(const QString &path, bool upload);
    bool waitingToRetry(const QString &path) const;
    // 0 when a pending item may go now, -1 when none is pending, else the
    // milliseconds until the first one may.
    qint64 msUntilPendingReady() const;
    QString stagingName(const QString &path, const QString &version) const;
    QString downloadProblem(const SyncItem &item, qint64 alreadyFetched) const;
    void readRequests();
    Error doEvict(const QString &path);
    Error doMove(const QString &from, const QString &to);
    Error doRemove(const QString &path);
    Error doReplace(const QString &path, const QByteArray &content);

    const QString m_localRoot;
    const QString m_stateFolder;
    std::shared_ptr<CloudServer> m_server;
    std::shared_ptr<CloudAccount> m_account;
    const QString m_deviceName;

    mutable std::mutex m_mutex; // guards m_items for readers on other threads
    std::map<QString, SyncItem> m_items;

    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_wakeFd = -1;
    int m_inotifyFd = -1;
    QHash<int, QString> m_watches; // watch descriptor -> relative folder ("" = root)
    QHash<QString, int> m_watchOf;
    int m_serverWatch = -1;
    int m_stateWatch = -1;

    std::mutex m_commandMutex;
    std::deque<Command> m_commands;

    qint64 m_cursor = 0;
    qint64 m_stateLines = 0;
    qint64 m_requestOffset = 0;
    QSet<QString> m_toPersist;
    QSet<QString> m_toForget;
    QSet<QString> m_localDirty;
    QSet<QString> m_pending; // paths that may need a transfer
    QStringList m_changed;
    QSet<QString> m_changedSet;
    bool m_serverDirty = true;
    bool m_signedIn = true;
    qint64 m_rate = 0;

    std::map<QString, std::unique_ptr<Transfer>> m_transfers;
    std::atomic<bool> m_idle{false};
    std::atomic<qint64> m_lastHandlingMicros{0};
    int m_stagingCounter = 0;
    QHash<QString, Retry> m_retries; // items whose last transfer failed
    RetryPolicy m_retryPolicy;

    std::mutex m_observerMutex;
    std::map<int, Observer> m_observers;
    int m_nextObserver = 1;
    std::function<void()> m_accountObserver;
};

} // namespace platform
