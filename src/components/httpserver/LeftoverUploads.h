#pragma once

#include <QByteArray>

#include <atomic>

namespace http {

/*
 * Removes what uploads cut off by a killed server left behind: files named
 * exactly as the servers name unfinished uploads that no writer holds (a
 * server keeps a lock on each upload it writes; see platform::WriterLock), so
 * a leftover goes at the first sweep, however young, and a live upload of any
 * process stays. The walk does not follow symbolic links, stops at a depth
 * and a number of entries, and ends early when `cancel` is set.
 */
class LeftoverUploads {
public:
    struct Limits {
        int maxDepth = 64;
        qint64 maxEntries = 200000;
    };
    // Answers the number of files removed.
    static int remove(const QByteArray &nativeRoot, const Limits &limits, const std::atomic<bool> &cancel);
};

} // namespace http
