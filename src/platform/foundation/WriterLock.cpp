#include "WriterLock.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

constexpr int kAttempts = 4;     // a sweep can take a new item only in the moment before it is locked
constexpr int kMaxDepth = 256;   // folders below a swept one

// Takes the writer's lock on a new item; false when a sweep removed the item
// before the lock was taken (it has no link left).
bool holdNew(int fd)
{
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR)
            return true; // a file system without locks: write on, unguarded
    }
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

template<typename Make>
int createHeld(Make make)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = make();
        if (fd < 0)
            return -1;
        if (holdNew(fd))
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Removes everything in the open folder `dirFd` (which the caller closes),
// then answers whether it is empty. Folders are made writable on the way.
bool emptyFolder(int dirFd, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    std::vector<QByteArray> names;
    while (const dirent *d = ::readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    ::closedir(dir);
    bool empty = true;
    for (const QByteArray &name : names) {
        struct stat st;
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if ((st.st_mode & S_IRWXU) != S_IRWXU)
                ::fchmodat(dirFd, name.constData(), st.st_mode | S_IRWXU, 0);
            const int child = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                emptyFolder(child, depth + 1);
                ::close(child);
            }
            empty = ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 && empty;
        } else {
            empty = ::unlinkat(dirFd, name.constData(), 0) == 0 && empty;
        }
    }
    return empty;
}

} // namespace

int WriterLock::createFile(const QByteArray &path, mode_t mode)
{
    return createHeld([&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
}

int WriterLock::createTemporaryFile(QByteArray &pathTemplate)
{
    const QByteArray pattern = pathTemplate;
    return createHeld([&] {
        pathTemplate = pattern;
        return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
    });
}

int WriterLock::createTemporaryFolder(QByteArray &pathTemplate)
{
    const QByteArray pattern = pathTemplate;
    return createHeld([&] {
        pathTemplate = pattern;
        if (!::mkdtemp(pathTemplate.data()))
            return -1;
        return ::open(pathTemplate.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
}

bool WriterLock::removeIfAbandoned(int dirFd, const char *name)
{
    // O_NONBLOCK: a FIFO under that name must not hold the sweep.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() && (S_ISREG(held.st_mode) || S_ISDIR(held.st_mode)) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        if (S_ISDIR(held.st_mode)) {
            ::fchmod(fd, held.st_mode | S_IRWXU);
            emptyFolder(fd, 0);
            removed = ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
        } else {
            removed = ::unlinkat(dirFd, name, 0) == 0;
        }
    }
    ::close(fd); // lets the lock go
    return removed;
}

int WriterLock::removeAbandonedIn(const QString &folder, const std::function<bool(const QByteArray &)> &keep)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    std::vector<QByteArray> names;
    while (dir && names.size() < 100000) {
        const dirent *d = ::readdir(dir);
        if (!d)
            break;
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    }
    if (dir)
        ::closedir(dir);
    else if (listFd >= 0)
        ::close(listFd);
    int removed = 0;
    for (const QByteArray &name : names)
        if (!(keep && keep(name)))
            removed += removeIfAbandoned(dirFd, name.constData());
    ::close(dirFd);
    return removed;
}

} // namespace platform
