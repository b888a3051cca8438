#pragma once

#include "vocabulary/FileInfo.h"

#include <QString>
#include <QStringList>

/*
 * The recently opened files, kept in the defaults under "recentFiles": newest
 * first, at most ten, no path twice. A file in the cloud drive is stored by
 * its absolute path; any other by its path below the app home with the home
 * taken off its front ("/Documents/a.pdf"), so that the list survives a move
 * of the home. Reading a stored path back puts the home in front again unless
 * the path is in the cloud drive.
 *
 * A symbolic link stands for an alias: its entry points at the link's target
 * (URL) and keeps the link as localURL, marked external; the list holds the
 * link, and a link whose target is gone drops out like a missing file.
 */
class RecentFiles {
public:
    static constexpr int maxCount = 10;

    // Records an opened file: folders are never recorded; files that are gone
    // are dropped first; a listed file moves to the front. An external entry
    // (a cloud document of another container) is recorded by its localURL.
    // The list is stored and synchronised.
    static void add(const FileInfo &entry);
    // Drops the stored files that no longer exist; answers whether any was.
    static bool dropMissing();

    // The list as stored, and as absolute paths (newest first).
    static QStringList storedPaths();
    static QStringList paths();

    static QString storedForm(const QString &absolutePath);
    static QString absolutePath(const QString &storedPath);
    // Whether a path lies in the cloud drive (kept absolute, opened in the cloud tab).
    static bool isCloudItem(const QString &absolutePath);

    // The entry for a stored path: its URL, size and directory flag, a link
    // resolved as above. None when nothing (or a dangling link) is there.
    static FileInfoPtr entryFor(const QString &storedPath);
    // The target of a symbolic link (resolved through any chain of links);
    // empty for a path that is not a link or whose target does not exist.
    static QString resolveAlias(const QString &path);
};
