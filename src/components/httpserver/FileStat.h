#pragma once

#include <QByteArray>
#include <QString>

struct stat;

namespace http {

// What the servers need to know about a file or folder (symbolic links inside
// the served folder are followed).
struct FileStat {
    bool exists = false;
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    qint64 modifiedSecs = 0; // seconds since the epoch
    qint64 createdSecs = 0;

    static FileStat of(const QString &path);
    static FileStat ofNative(const char *path);
    // `name` in the open folder `dirFd` (no lookup of the folder's own path).
    static FileStat ofAt(int dirFd, const char *name);
    static FileStat fromStat(const struct stat &st);
    // Strong validator from inode, size and modification time, quoted.
    QByteArray etag() const;
};

} // namespace http
