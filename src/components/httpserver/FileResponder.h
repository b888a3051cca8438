#pragma once

#include "HttpMessage.h"

#include <QDateTime>
#include <QString>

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
    // Strong validator from inode, size and modification time, quoted.
    QByteArray etag() const;
};

// GET and HEAD of one file: validators, conditional requests (If-Match,
// If-None-Match, If-Modified-Since, If-Unmodified-Since) and single byte
// ranges with If-Range. The file is opened under a coordinated read and sent
// from the open descriptor.
class FileResponder {
public:
    // 0 when the request may go on; else 304 or 412 to answer at once.
    static int evaluateConditions(const Request &request, const FileStat &st);
    // `canonicalPath`: `path` is known to be free of symbolic links.
    static Response respond(const Request &request, const QString &path, const FileStat &st,
                            Response::ErrorStyle errorStyle, bool canonicalPath = false);
    static QByteArray contentType(const QString &path);
};

} // namespace http
