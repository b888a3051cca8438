#pragma once

#include "platform/foundation/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {

// A version of a file other than its current one (the losing side of a
// conflict, or one kept on purpose).
struct ServerVersion {
    QString version;
    qint64 size = 0;
    QDateTime modified;
    QString hash;
    QString device;          // name of the device that saved it
    bool unresolved = false; // an unresolved conflict
};

// One file or folder as the server holds it. Paths are relative to the
// account's root: "<container folder>/Documents/a.txt".
struct ServerItem {
    QString path;
    bool isDirectory = false;
    QString version; // changes with every new content
    qint64 size = 0;
    QDateTime created;
    QDateTime modified;
    QString hash; // ContentHash of the content
    QList<ServerVersion> others;

    int unresolvedCount() const;
};

struct ServerContainer {
    QString identifier; // "iCloud.com.example.App"
    QString displayName;
};

// What changed on the server since a cursor; the receiver asks for the
// current state of the named paths.
struct ServerChange {
    enum Kind {
        Changed,
        Deleted,
        Moved,
        Containers
    };
    qint64 sequence = 0;
    Kind kind = Changed;
    QString path;
    QString toPath; // Moved only
};

struct ShareLink {
    QUrl url;
    QDateTime expiration;
};

struct CommitResult {
    Error error;
    bool conflict = false; // the base was stale; the content was kept as an unresolved other version
    ServerItem item;       // the file as it is now on the server
};

/*
 * The server side of the cloud drive: the authoritative copies of all files
 * and their versions. Every upload names the version it was based on; an
 * upload whose base is no longer current does not replace the file but is
 * kept as an unresolved conflict version. Implementations must be safe to use
 * from several threads and (for a shared store) several processes.
 */
class CloudServer {
public:
    virtual ~CloudServer() = default;

    // Changes after `cursor` (0 = from the beginning); answers the new cursor.
    virtual qint64 changesSince(qint64 cursor, QList<ServerChange> *changes) = 0;
    virtual std::optional<ServerItem> item(const QString &path) = 0;
    // Every item whose path starts with `prefix`, sorted by path.
    virtual QList<ServerItem> items(const QString &prefix = {}) = 0;

    virtual QList<ServerContainer> containers() = 0;
    virtual Error addContainer(const ServerContainer &container) = 0;

    // Reads up to `maxBytes` of a version's content from `offset`.
    virtual Error readVersion(const QString &version, qint64 offset, qint64 maxBytes, QByteArray *data) = 0;
    // Uploads go in pieces to a private part and become visible at commit.
    virtual Error beginUpload(QString *token) = 0;
    virtual Error writeUpload(const QString &token, const QByteArray &data) = 0;
    virtual void abortUpload(const QString &token) = 0;
    // `baseVersion` empty means "a new file": it conflicts when one exists.
    virtual CommitResult commitUpload(const QString &token, const QString &path, const QString &baseVersion,
                                      const QDateTime &modified, const QString &device) = 0;

    virtual Error makeDirectory(const QString &path) = 0;
    // Removes an item (a folder with everything inside).
    virtual Error remove(const QString &path) = 0;
    virtual Error move(const QString &from, const QString &to) = 0;

    // Versions other than the current one.
    virtual Error addOtherVersion(const QString &path, const QByteArray &content, const QString &device,
                                  bool unresolved) = 0;
    virtual Error removeOtherVersions(const QString &path) = 0;
    virtual Error setResolved(const QString &path, const QString &version) = 0;

    virtual ShareLink shareLink(const QString &path, int validDays) = 0;
    // The content a share link stands for, while it has not expired.
    virtual Error resolveShareLink(const QUrl &url, QByteArray *content) = 0;

    // Bytes per second moved by each transfer; 0 = as fast as possible.
    virtual qint64 transferRate() = 0;
    virtual Error setTransferRate(qint64 bytesPerSecond) = 0;

    // A folder whose changes announce server changes (watched by the sync
    // engine); empty when the engine must poll.
    virtual QString changeSignalFolder() const = 0;

    // Forms of items() and containers() that tell "empty" from "could not be
    // listed", for callers that must say so (the control tool). visitItems
    // hands over the items under `prefix` one at a time, in no set order,
    // without gathering them; `visit` answers false to stop.
    using ItemVisitor = std::function<bool(const ServerItem &item)>;
    virtual Error visitItems(const QString &prefix, const ItemVisitor &visit)
    {
        for (const ServerItem &it : items(prefix))
            if (!visit(it))
                break;
        return {};
    }
    virtual Error readContainers(QList<ServerContainer> *out)
    {
        *out = containers();
        return {};
    }

    // While set, requests in flight end at once and new ones fail; the sync
    // engine sets it while it stops, so that stopping never waits on the network.
    virtual void cancelRequests(bool cancel) { (void)cancel; }
};

} // namespace platform
