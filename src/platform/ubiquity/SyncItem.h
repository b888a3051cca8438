#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

// What identifies the local content of a file without reading it.
struct Fingerprint {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const Fingerprint &o) const = default;
    static Fingerprint of(const QString &path); // size -1 when there is no regular file (a link is none)
};

enum class DownloadStatus {
    NotDownloaded,
    Downloaded,
    Current
};

// The sync engine's record of one item of the drive. Paths are relative to
// the drive's root ("<container folder>/Documents/a.txt").
struct SyncItem {
    QString path;
    bool isDirectory = false;

    // The server's side, as last learned.
    bool onServer = false;
    QString serverVersion;
    qint64 size = 0;
    QDateTime created;
    QDateTime modified;
    QString serverHash;
    int unresolvedConflicts = 0;
    int otherVersions = 0;

    // The device's side.
    bool downloaded = false; // the content (or folder) is on the device
    QString baseVersion;     // the server version the local content came from
    QString baseHash;
    Fingerprint local; // of the local file when the engine last looked
    bool downloadRequested = false;
    bool dirty = false; // local content not yet on the server

    // Transfers in progress (not kept across runs).
    bool downloading = false;
    double percentDownloaded = 0;
    bool uploading = false;
    double percentUploaded = 0;

    // Why the last try failed, while the engine waits to try again (empty
    // when it did not fail).
    QString downloadError;
    QString uploadError;

    DownloadStatus status() const;
    bool isUploaded() const { return onServer && !dirty && !uploading; }
    bool isUploadingNow() const { return dirty || uploading; }

    QStringList encode() const;
    static SyncItem decode(const QStringList &fields);
};

} // namespace platform
