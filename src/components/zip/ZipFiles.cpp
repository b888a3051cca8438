/*
 * Moves a finished item into place without replacing anything, removes trees and writes buffers
 * fully. moveNoReplace first tries an atomic no-replace rename. On other failures it hands over to
 * linkNoReplace, which falls back to a hard link where the flag is unsupported. Across file
 * systems it copies a file to a hidden staging name beside the target, then links that in.
 */
#include "ZipFiles.h"

#include "ZipError.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace brevane::zip {

namespace {

// Renames with RENAME_NOREPLACE; EINVAL or ENOSYS, meaning the flag is unsupported, switch to a
// hard link, which also fails on an existing name. Any other error is returned as is.
platform::Error linkNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EEXIST)
        return ZipError::exists(QString::fromUtf8(to));
    if (errno != EINVAL && errno != ENOSYS)
        return platform::Error::fromErrno(errno, QStringLiteral("Moving “%1” into place").arg(QString::fromUtf8(to)));
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::link(from.constData(), to.constData()) != 0) {
        struct stat st;
        // Folders cannot be hard-linked (EPERM); a plain rename is used for them only when lstat
        // finds no target just before.
        if (errno == EPERM && ::lstat(from.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            ::lstat(to.constData(), &st) != 0 && ::rename(from.constData(), to.constData()) == 0)
            return {}; // folders cannot be linked; checked just before
        if (errno == EEXIST)
            return ZipError::exists(QString::fromUtf8(to));
        return platform::Error::fromErrno(errno, QStringLiteral("Moving “%1” into place").arg(QString::fromUtf8(to)));
    }
    ::unlink(from.constData());
    return {};
}

// Copies with copy_file_range in steps of up to 1 GiB until it returns 0 at end of file. Its first
// failure other than EINTR switches to 1 MiB reads and writes from the current offsets. Any error
// unlinks the partial copy.
platform::Error copyFile(const QByteArray &from, const QByteArray &to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return platform::Error::fromErrno(errno, QString::fromUtf8(from));
    // O_EXCL: an existing file is never overwritten.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return platform::Error::fromErrno(err, QString::fromUtf8(to));
    }
    platform::Error error;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Fall back to plain reads and writes.
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t r = ::read(in, buffer.data(), buffer.size());
            if (r == 0)
                break;
            if (r < 0 || ::write(out, buffer.data(), size_t(r)) != r) {
                error = platform::Error::fromErrno(errno, QString::fromUtf8(to));
                break;
            }
        }
        break;
    }
    ::close(in);
    if (::close(out) != 0 && !error)
        error = platform::Error::fromErrno(errno, QString::fromUtf8(to));
    if (error)
        ::unlink(to.constData());
    return error;
}

} // namespace

// Examples: "a/b" gives "a", "/a" gives "/", and "a" gives ".".
QByteArray ZipFiles::parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Trailing slashes are ignored, so "a/b/" gives "b".
QByteArray ZipFiles::baseNameOf(const QByteArray &path)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p.mid(p.lastIndexOf('/') + 1);
}

platform::Error ZipFiles::moveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EXDEV)
        return linkNoReplace(from, to);
    struct stat st;
    // Refused before copying, so an existing target costs no copy.
    if (::lstat(to.constData(), &st) == 0)
        return ZipError::exists(QString::fromUtf8(to));
    // Example: target "/mnt/out" from process 1234 stages as "/mnt/.out.part-1234", on the
    // target's file system so the final step is a link there.
    QByteArray staging = parentOf(to) + "/." + baseNameOf(to) + ".part-" + QByteArray::number(::getpid());
    if (platform::Error error = copyFile(from, staging))
        return error;
    if (platform::Error error = linkNoReplace(staging, to)) {
        ::unlink(staging.constData());
        return error;
    }
    ::unlink(from.constData());
    return {};
}

void ZipFiles::removeTree(const QByteArray &path)
{
    struct stat st;
    // lstat, so a symbolic link is unlinked as itself and never followed.
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), st.st_mode | S_IRWXU);
    if (DIR *dir = ::opendir(path.constData())) {
        // Child paths are collected first so the directory handle is closed before recursing.
        std::vector<QByteArray> children;
        while (dirent *d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                children.push_back(path + '/' + d->d_name);
        }
        ::closedir(dir);
        for (const QByteArray &child : children)
            removeTree(child);
    }
    ::rmdir(path.constData());
}

platform::Error ZipFiles::writeAll(int fd, const char *data, size_t length, const QString &what)
{
    while (length > 0) {
        // Short writes advance `data` and loop; EINTR retries the same write.
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return platform::Error::fromErrno(errno, what);
        data += n;
        length -= size_t(n);
    }
    return {};
}

} // namespace brevane::zip
