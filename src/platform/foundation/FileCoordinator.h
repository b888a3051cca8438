#pragma once

#include "Error.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace platform {

/*
 * Coordinated file access within the process. Every access states an intent
 * (reading or writing) on a path; the path is made canonical (symbolic links
 * of its existing part resolved). Readers share; a writer excludes every other
 * intent on the same path, on any folder above it and on anything inside it.
 * Intents held by the calling thread never block that thread, so nested
 * coordination cannot deadlock. A wait ends with the user-cancelled error
 * (3072) when cancel() is called, or when the optional time limit passes.
 */
class FileCoordinator {
public:
    struct AccessIntent {
        QString path;
        bool writing = false;
        bool canonical = false; // the path is known to be canonical already
        static AccessIntent reading(const QString &p) { return {p, false}; }
        // For a path that is absolute and free of symbolic links, "." and "..":
        // spares resolving it again.
        static AccessIntent readingCanonical(const QString &p) { return {p, false, true}; }
        static AccessIntent writingTo(const QString &p) { return {p, true}; }
    };

    FileCoordinator() = default;
    FileCoordinator(const FileCoordinator &) = delete;
    FileCoordinator &operator=(const FileCoordinator &) = delete;

    Error coordinateReading(const QString &path, const std::function<void(const QString &)> &accessor);
    Error coordinateWriting(const QString &path, const std::function<void(const QString &)> &accessor);
    Error coordinateReadingWriting(const QString &readPath, const QString &writePath,
                                   const std::function<void(const QString &, const QString &)> &accessor);
    // Waits for all intents together (no partial holding), then runs accessor.
    Error coordinate(const std::vector<AccessIntent> &intents, const std::function<void()> &accessor);

    // Ends a pending wait of this coordinator with the user-cancelled error;
    // an accessor already running is not interrupted.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // Limits each wait; <= 0 waits without limit (the default).
    void setWaitLimitMs(int ms) { m_waitLimitMs = ms; }

    // Number of intents held process-wide (for tests and diagnostics).
    static int activeIntentCount();
    static QString canonicalPath(const QString &path);

private:
    std::atomic<bool> m_cancelled{false};
    int m_waitLimitMs = 0;
};

} // namespace platform
