#pragma once

#include "CloudServer.h"

#include <QHash>
#include <QSet>

#include <map>
#include <mutex>

namespace platform {

/*
 * The cloud drive's default server: a folder on this machine that holds the
 * authoritative files of the account. Layout:
 *   journal.log   every change, one record a line; the state is its replay
 *   lock          taken (flock) by every writer, in any process
 *   blobs/<v>     the content of version v, never changed once written
 *   uploads/      parts of uploads in progress, named after the writing process
 * A change is committed by appending its record; blobs are renamed into
 * place before. A process killed at any point leaves either the old or the
 * new state; parts of dead processes are removed at the next open. Readers
 * replay the journal incrementally, so noticing a change costs time in
 * proportion to the change.
 */
class EmbeddedCloudServer : public CloudServer {
public:
    explicit EmbeddedCloudServer(const QString &folder);
    ~EmbeddedCloudServer() override;

    QString folder() const { return m_folder; }

    qint64 changesSince(qint64 cursor, QList<ServerChange> *changes) override;
    std::optional<ServerItem> item(const QString &path) override;
    QList<ServerItem> items(const QString &prefix = {}) override;
    QList<ServerContainer> containers() override;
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
    QString changeSignalFolder() const override { return m_folder; }

    // Convenience for tools and tests: a whole file in one call.
    CommitResult putFile(const QString &path, const QByteArray &content, const QString &baseVersion,
                         const QString &device, const QDateTime &modified = {});
    // Adds many small files at once (one journal write).
    Error putMany(const QList<QPair<QString, QByteArray>> &files, const QString &device);

private:
    struct Share {
        QString path;
        QString version;
        QDateTime expiration;
    };
    class WriteLock;

    void refreshLocked();
    void apply(const QStringList &r);
    Error appendLocked(const QList<QStringList> &records);
    void ensureParents(const QString &path, QList<QStringList> *records, qint64 *seq, const QDateTime &now);
    QString blobPath(const QString &version) const;
    QString partPath(const QString &token) const;
    void removeDeadParts();

    QString m_folder;
    std::recursive_mutex m_mutex;
    qint64 m_offset = 0;
    qint64 m_lastSeq = 0;
    qint64 m_rate = 0;
    std::map<QString, ServerItem> m_items;
    QList<ServerContainer> m_containers;
    QList<ServerChange> m_changes;
    QHash<QString, Share> m_shares;
    QSet<QString> m_planned; // folders about to be created by the records being built
    int m_uploadCounter = 0;
};

} // namespace platform
