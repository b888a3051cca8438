#pragma once

#include "Error.h"

#include <QString>

#include <atomic>
#include <functional>

namespace platform {

/*
 * Copies one regular file's content into a new file, for copies that may be
 * large and run on a worker: a clone where the file system shares blocks
 * (FICLONE), else only the data regions (SEEK_DATA/SEEK_HOLE) through
 * copy_file_range, so a sparse file keeps its holes and costs the space its
 * data takes. Progress is reported as bytes covered (holes count as covered);
 * a cancel flag is checked between steps of at most a few MiB. The target is
 * made new (never replaced) and removed again on any failure or cancel.
 */
class FileCopier {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static Error copy(const QString &from, const QString &to, const Progress &progress = {},
                      const std::atomic<bool> *cancelled = nullptr);
    // The same with the paths' bytes as the file system has them (a name
    // that is not valid UTF-8 has no exact QString).
    static Error copyNative(const QByteArray &from, const QByteArray &to, const Progress &progress = {},
                            const std::atomic<bool> *cancelled = nullptr);
    // The bytes a copy of the file at `path` takes on disk (its allocated
    // blocks; a sparse file's holes take none); -1 when it cannot be read.
    static qint64 allocatedBytes(const QByteArray &nativePath);
    // The bytes free for this user on the file system that holds `folder`;
    // -1 when unknown.
    static qint64 freeBytes(const QString &folder);
};

} // namespace platform
