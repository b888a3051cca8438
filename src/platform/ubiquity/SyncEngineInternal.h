/*
 * Shared inline helpers for the sync engine's source files. They provide the inotify mask set on
 * each watched folder, string tests on slash-separated relative paths, and file-type tests through
 * lstat, so that a symbolic link never passes for a folder or a file. A path resolver that falls
 * back when a path cannot be canonicalised completes the set.
 */
#pragma once

// Helpers shared by the sync engine's source files (not part of its interface).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace platform::syncengine {

inline constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

inline bool isHiddenName(const QString &relativePath)
{
    return relativePath.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.'));
}

inline bool isInside(const QString &path, const QString &folder)
{
    // The slash test keeps "a/bc" from counting as inside "a/b", and a path is never inside
    // itself; with an empty folder only a path starting with "/" would match.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// "a" gives 1 and "a/b" gives 2; an empty path also gives 1.
inline int depth(const QString &relativePath) { return relativePath.count(QLatin1Char('/')) + 1; }

// File-type tests that never follow a symbolic link.
inline bool isRealDir(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool isRealFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

inline bool isAtOrInside(const QString &path, const QString &folder)
{
    return path == folder || isInside(path, folder);
}

inline QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath returns empty when the path does not exist, so such a path is only cleaned
    // and made absolute, without resolving links.
    return c.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : c;
}

} // namespace platform::syncengine
