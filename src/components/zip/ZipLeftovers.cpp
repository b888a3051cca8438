#include "ZipLeftovers.h"

#include "ZipFiles.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace brevane::zip {

namespace {

constexpr char kMarker[] = ".unzip-";
constexpr qsizetype kRandomLength = 6; // what mkdtemp() puts in place of "XXXXXX"

struct Sweep {
    int64_t minimumAge;
    ZipLeftovers::Bounds bounds;
    uint64_t seen = 0;
    int removed = 0;
    uid_t user = ::geteuid();
    // The fine clock: the file system may stamp a file from it, up to a
    // second ahead of what time() reads from the coarse one.
    time_t now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    }();
};

// Removes the work folder `name` in the open folder `dirFd` when it is old
// enough and no extraction holds it.
void removeIfAbandoned(int dirFd, const QByteArray &path, const char *name, const struct stat &st, Sweep &sweep)
{
    const time_t changed = std::max(st.st_mtime, st.st_ctime);
    if (st.st_uid != sweep.user || sweep.now - changed < sweep.minimumAge)
        return;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ZipFiles::removeTree(path + '/' + name);
        struct stat after;
        if (::fstatat(dirFd, name, &after, AT_SYMLINK_NOFOLLOW) != 0)
            ++sweep.removed;
    }
    ::close(fd);
}

// Takes ownership of `dirFd`.
void walk(int dirFd, const QByteArray &path, int depth, Sweep &sweep)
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
        if (++sweep.seen > sweep.bounds.maxItems)
            break;
        if (d->d_type != DT_DIR && d->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (ZipLeftovers::isWorkFolderName(d->d_name))
            removeIfAbandoned(dirFd, path, d->d_name, st, sweep);
        else if (depth < sweep.bounds.maxDepth)
            folders.emplace_back(d->d_name);
    }
    for (const QByteArray &name : folders) {
        if (sweep.seen > sweep.bounds.maxItems)
            break;
        const int child = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            walk(child, path + '/' + name, depth + 1, sweep);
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

int ZipLeftovers::sweep(const QString &folder, int64_t minimumAgeSeconds, const Bounds &bounds)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    Sweep sweep{minimumAgeSeconds, bounds};
    walk(fd, path, 0, sweep);
    return sweep.removed;
}

} // namespace brevane::zip
