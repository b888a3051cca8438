/*
 * Copies or moves one file-system item by path. copy() refuses a missing source or an existing
 * target, sums the regular-file bytes under the source as the progress total, then walks the tree
 * through copyItem(), which hands each regular file to copyFile() to copy in pieces. m_done and
 * m_total are shared by every copyFile() call of one copy() and reset at its start. On any error
 * or cancel, copy() deletes everything it created at the target. move() renames when it can and
 * otherwise copies and then deletes the source.
 */
#include "ItemCopier.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

// 4 << 20 is 4 MiB, the most one copy_file_range call is asked to move, so a 10 MiB file takes at
// least three pieces, each followed by a progress call.
constexpr size_t kPiece = 4 << 20; // bytes between two looks at the cancel flag
// A folder nested more than 256 levels below the copied item fails with ELOOP instead of recursing
// further.
constexpr int kMaxDepth = 256;

// The error names only the last path component, decoded back from the file system's encoding, not
// the full path.
Error errnoError(int code, const QByteArray &path)
{
    return Error::fromErrno(code, QFileInfo(QFile::decodeName(path)).fileName());
}

// Bytes of file content under `path` (links not followed).
qint64 contentSize(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    // Links and special files add nothing, so a link given as the source counts zero bytes.
    if (!S_ISDIR(st.st_mode))
        return 0;
    qint64 total = 0;
    std::error_code ec;
    // An iteration error ends the walk quietly and leaves a smaller total; the total is only
    // passed on to progress, so the copy itself does not depend on it.
    for (auto it = std::filesystem::recursive_directory_iterator(path.toStdString(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_regular_file follows links, so the is_symlink test keeps links to files out of the
        // count, matching copyItem(), which copies links as links.
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += qint64(it->file_size(ec));
    }
    return total;
}

// A source that exists and a target that does not, or why not.
Error checkEnds(const QByteArray &source, const QByteArray &target)
{
    struct stat st;
    if (::lstat(source.constData(), &st) != 0)
        return errnoError(errno, source);
    // lstat is used, so even a dangling link at the target counts as existing and gives EEXIST.
    if (::lstat(target.constData(), &st) == 0)
        return errnoError(EEXIST, target);
    return {};
}

} // namespace

Error ItemCopier::copy(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Returning here, before anything is created, leaves an existing target untouched; the cleanup
    // below runs only for what this call made.
    if (Error e = checkEnds(source, target))
        return e;
    m_done = 0;
    m_total = contentSize(source);
    Error error = copyItem(source, target, 0);
    // A cancel noticed only after the last piece still counts, so the finished copy is removed as
    // well.
    if (!error && cancelled())
        error = Error::cancelled();
    if (error) {
        std::error_code ec;
        // Failures of the removal are ignored; the first error is the one reported.
        std::filesystem::remove_all(target.toStdString(), ec); // no half copy stays
    }
    return error;
}

Error ItemCopier::move(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (Error e = checkEnds(source, target))
        return e;
    // Within one file system a rename needs no copying and no progress; EXDEV, meaning different
    // file systems, is the only error that falls back to copying.
    if (::rename(source.constData(), target.constData()) == 0)
        return {};
    if (errno != EXDEV)
        return errnoError(errno, source);
    // copy() removes its own partial target, and the source is only removed after a full copy.
    if (Error e = copy(from, to))
        return e;
    std::error_code ec;
    std::filesystem::remove_all(source.toStdString(), ec);
    // A failed removal of the source is reported even though the copy at the target is already
    // complete.
    return ec ? Error::fromErrno(ec.value(), QFileInfo(from).fileName()) : Error{};
}

Error ItemCopier::copyItem(const QByteArray &from, const QByteArray &to, int depth)
{
    // Checked once per item as well as per piece, so a tree of many small files also stops
    // promptly.
    if (cancelled())
        return Error::cancelled();
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errnoError(errno, from);
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is the length of its target text; a zero size gets a 4096-byte buffer
        // instead.
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        const ssize_t n = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return errnoError(errno, from);
        // readlink adds no terminating NUL; truncating to n leaves the exact text, which
        // QByteArray keeps NUL-terminated for symlink().
        target.truncate(n);
        return ::symlink(target.constData(), to.constData()) == 0 ? Error{} : errnoError(errno, to);
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st.st_mode & 07777);
    if (!S_ISDIR(st.st_mode))
        return errnoError(ENOTSUP, from);
    if (depth > kMaxDepth)
        return errnoError(ELOOP, from);
    // The owner gets full access while the children are written, even into a read-only source
    // folder; the chmod after the loop sets the source's exact bits, which umask does not alter.
    if (::mkdir(to.constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return errnoError(errno, to);
    // Names are read first so that the directory stream is closed before recursing, keeping only
    // one open at a time.
    std::vector<QByteArray> names;
    if (DIR *dir = ::opendir(from.constData())) {
        while (const dirent *d = ::readdir(dir))
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names.emplace_back(d->d_name);
        ::closedir(dir);
    } else {
        return errnoError(errno, from);
    }
    // The first failing child stops the whole walk; copy() then removes the partly built target.
    for (const QByteArray &name : names)
        if (Error e = copyItem(from + '/' + name, to + '/' + name, depth + 1))
            return e;
    ::chmod(to.constData(), st.st_mode & 07777);
    return {};
}

Error ItemCopier::copyFile(const QByteArray &from, const QByteArray &to, mode_t mode)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errnoError(errno, from);
    // O_EXCL makes creation fail if something appeared at the target after checkEnds(), so nothing
    // is overwritten.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return errnoError(code, to);
    }
    Error error;
    std::vector<char> buffer;
    for (;;) {
        if (cancelled()) {
            error = Error::cancelled();
            break;
        }
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
        // These errors mean the kernel cannot copy between this pair of files; one read of at most
        // 1 MiB, fully written out, then stands for the piece.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), buffer.size());
            // A short write continues where it stopped, and an interrupted write is retried.
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::write(out, buffer.data() + written, size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    // Setting n to -1, with errno left by the failed write, lets the checks below
                    // report it.
                    n = -1;
                    break;
                }
                written += w;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errnoError(errno, to);
            break;
        }
        // A result of zero is the end of the source file.
        if (n == 0)
            break;
        m_done += n;
        if (progress)
            progress(m_done, m_total);
    }
    // close() can report a delayed write error, so its result counts when nothing failed before.
    if (::close(out) != 0 && !error)
        error = errnoError(errno, to);
    ::close(in);
    // The exact source mode, free of umask, is set only on success; a failed file is removed
    // anyway.
    if (!error)
        ::chmod(to.constData(), mode);
    return error;
}

} // namespace platform
