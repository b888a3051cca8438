/*
 * Finds and removes the work folders that killed extractions left behind. sweep opens the start
 * folder without following links. walk then reads each level through descriptors, counting every
 * entry against maxItems. It passes work-folder names to WriterLock::removeIfAbandoned and queues
 * other folders for descent while the depth stays below maxDepth.
 */
#include "ZipLeftovers.h"

#include "ZipFiles.h"

#include "platform/foundation/WriterLock.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace brevane::zip {

namespace {

constexpr char kMarker[] = ".unzip-";
constexpr qsizetype kRandomLength = 6; // what mkdtemp() puts in place of "XXXXXX"

struct Sweep {
    ZipLeftovers::Bounds bounds;
    uint64_t seen = 0;
    int removed = 0;
};

// Takes ownership of `dirFd`.
void walk(int dirFd, int depth, Sweep &sweep)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    std::vector<QByteArray> folders;
    while (const dirent *d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        // Every name counts, files included, and the count is shared across the whole walk, so
        // maxItems bounds the total work.
        if (++sweep.seen > sweep.bounds.maxItems)
            break;
        // On file systems reporting DT_UNKNOWN, fstatat below decides whether the entry is a
        // folder.
        if (d->d_type != DT_DIR && d->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW: a link to a folder is skipped, not treated as a folder.
        if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (ZipLeftovers::isWorkFolderName(d->d_name))
            sweep.removed += platform::WriterLock::removeIfAbandoned(dirFd, d->d_name);
        else if (depth < sweep.bounds.maxDepth)
            folders.emplace_back(d->d_name);
    }
    for (const QByteArray &name : folders) {
        if (sweep.seen > sweep.bounds.maxItems)
            break;
        // Subfolders are opened only after the scan, relative to dirFd and with O_NOFOLLOW, so a
        // name swapped for a link is not entered.
        const int child = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            walk(child, depth + 1, sweep);
    }
    ::closedir(dir);
}

} // namespace

QByteArray ZipLeftovers::workFolderTemplate(const QByteArray &destination)
{
    return ZipFiles::parentOf(destination) + "/." + ZipFiles::baseNameOf(destination) + kMarker + "XXXXXX";
}

bool ZipLeftovers::isWorkFolderName(const QByteArray &name)
{
    // Marker (7) plus random part (6) is 13; with a leading dot and at least one name byte the
    // shortest match is 15, e.g. ".a.unzip-Ab12Cd".
    const qsizetype suffix = qsizetype(sizeof kMarker - 1) + kRandomLength;
    if (name.size() < 2 + suffix || !name.startsWith('.'))
        return false;
    if (name.mid(name.size() - suffix, sizeof kMarker - 1) != kMarker)
        return false;
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int ZipLeftovers::sweep(const QString &folder, const Bounds &bounds)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    Sweep sweep{bounds};
    walk(fd, 0, sweep);
    return sweep.removed;
}

} // namespace brevane::zip
