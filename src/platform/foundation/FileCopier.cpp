/*
 * Copies one regular file into a newly created target, which gets the source's read and write
 * bits. A clone is tried first; failing that, the data regions found with SEEK_DATA and SEEK_HOLE
 * go one by one to copyRange. copyRange uses copy_file_range and switches to pread and pwrite once
 * that call is refused. ftruncate then sets the full size, and any failure or cancel unlinks the
 * target.
 */
#include "FileCopier.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// 8 MiB is the largest chunk handed to one copy call, so the cancel flag is seen at least this
// often.
constexpr qint64 kStep = qint64(8) << 20; // between two looks at the cancel flag

// Copies [offset, end) of `in` to the same place in `out`.
bool copyRange(int in, int out, qint64 offset, qint64 end, qint64 size, const FileCopier::Progress &progress,
               const std::atomic<bool> *cancelled, bool &plainIo, int &err)
{
    std::vector<char> buffer;
    while (offset < end) {
        if (cancelled && *cancelled)
            return false;
        const size_t want = size_t(std::min(kStep, end - offset));
        ssize_t n = -1;
        if (!plainIo) {
            loff_t from = offset;
            loff_t to = offset;
            n = ::copy_file_range(in, &from, out, &to, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // plainIo belongs to the caller, so later ranges also skip copy_file_range;
                // continue retries this offset.
                plainIo = true; // across file systems or not offered: plain reads and writes
                continue;
            }
        } else {
            buffer.resize(want);
            n = ::pread(in, buffer.data(), want, offset);
            // A short or failed write counts as a failure of the whole step.
            if (n > 0 && ::pwrite(out, buffer.data(), size_t(n), offset) != n)
                n = -1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            return false;
        }
        if (n == 0)
            break; // the file got shorter while being copied
        offset += n;
        if (progress)
            progress(offset, size);
    }
    return true;
}

} // namespace

Error FileCopier::copy(const QString &from, const QString &to, const Progress &progress,
                       const std::atomic<bool> *cancelled)
{
    return copyNative(QFile::encodeName(from), QFile::encodeName(to), progress, cancelled);
}

Error FileCopier::copyNative(const QByteArray &source, const QByteArray &target, const Progress &progress,
                             const std::atomic<bool> *cancelled)
{
    const QString from = QFile::decodeName(source);
    const QString to = QFile::decodeName(target);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Error::fromErrno(errno, from.section(QLatin1Char('/'), -1));
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A source that is not a regular file, such as a folder, gives EINVAL.
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        return Error::fromErrno(err, from.section(QLatin1Char('/'), -1));
    }
    // O_EXCL fails if the target exists; masking with 0666 drops execute and special bits, so 0755
    // becomes 0644 before the umask.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return Error::fromErrno(err, to.section(QLatin1Char('/'), -1));
    }
    const qint64 size = st.st_size;
    int err = 0;
    bool done = false;
    // A clone shares the blocks: instant, and holes stay holes.
    if (::ioctl(out, FICLONE, in) == 0) {
        done = true;
        if (progress)
            progress(size, size);
    }
    bool plainIo = false;
    qint64 offset = 0;
    while (!done && err == 0 && !(cancelled && *cancelled)) {
        // Example: 10 MiB with data in 0–1 MiB and 9–10 MiB: copy 0–1, report 9 MiB as covered,
        // copy 9–10, then done.
        qint64 data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO) { // only a hole is left
            done = true;
            break;
        }
        qint64 hole = data < 0 ? -1 : ::lseek(in, data, SEEK_HOLE);
        // Other lseek failures treat the rest, from offset to size, as one data region.
        if (data < 0 || hole < 0) { // no hole finding here: all of it is data
            data = offset;
            hole = size;
        }
        if (progress && data > offset)
            progress(data, size);
        if (!copyRange(in, out, data, hole, size, progress, cancelled, plainIo, err))
            break;
        offset = hole;
        if (offset >= size)
            done = true;
    }
    // The end may be a hole: the size makes it.
    if (done && ::ftruncate(out, size) != 0)
        err = errno;
    ::close(in);
    // A close error on the target only matters when the copy otherwise succeeded.
    if (::close(out) != 0 && err == 0 && done)
        err = errno;
    if (done && err == 0)
        return {};
    ::unlink(target.constData());
    // Not done and no errno means the cancel flag stopped the loop.
    if (err == 0)
        return Error::cancelled();
    return Error::fromErrno(err, to.section(QLatin1Char('/'), -1));
}

qint64 FileCopier::allocatedBytes(const QByteArray &nativePath)
{
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return -1;
    // st_blocks counts 512-byte units, whatever the file system's block size.
    return qint64(st.st_blocks) * 512;
}

qint64 FileCopier::freeBytes(const QString &folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    // f_bavail leaves out blocks reserved for the superuser; f_frsize is the unit it counts in.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace platform
