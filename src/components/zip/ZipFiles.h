#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

namespace brevane::zip {

// File-system steps shared by creating and extracting archives.
class ZipFiles {
public:
    // Moves `from` to `to` without ever replacing an existing `to` (fails with
    // FileWriteFileExists instead). Across file systems the item is first
    // copied beside `to` under a hidden name (files only).
    static platform::Error moveNoReplace(const QByteArray &from, const QByteArray &to);
    // Removes a tree without following symbolic links, making folders
    // writable on the way when their modes forbid it.
    static void removeTree(const QByteArray &path);
    static QByteArray parentOf(const QByteArray &path);
    static QByteArray baseNameOf(const QByteArray &path);
    static QString display(const QByteArray &path) { return QString::fromUtf8(path); }
    // Writes all of `data`, retrying after signals; a failure is described by `what`.
    static platform::Error writeAll(int fd, const char *data, size_t length, const QString &what);
};

} // namespace brevane::zip
