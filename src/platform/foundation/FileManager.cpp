/*
 * Wraps POSIX calls and std::filesystem into static operations that report failure as Error
 * values. fromStd turns a std::error_code into a Cocoa-domain error for an existing item, a
 * missing item or a refused permission, and into a POSIX-domain error otherwise. Its callers here
 * name only the item's last component. Listing with attributes reads each entry through statx
 * relative to the open folder, and removeItems reuses one folder handle across consecutive items.
 * Copy, move and remove check existence first and fall back to more general calls when a quick one
 * fails.
 */
#include "FileManager.h"

#include <QFile>

#include <cerrno>
#include <filesystem>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path toPath(const QString &p) { return fs::path(p.toStdString()); }

Error fromStd(const std::error_code &ec, const QString &what)
{
    if (ec == std::errc::file_exists)
        return Error::make(
            Error::CocoaDomain, Error::FileWriteFileExists,
            QStringLiteral("\"%1\" couldn't be created because an item with the same name already exists.").arg(what));
    if (ec == std::errc::no_such_file_or_directory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The file \"%1\" doesn't exist.").arg(what));
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return Error::make(Error::CocoaDomain, Error::FileWriteNoPermission,
                           QStringLiteral("You don't have permission to access \"%1\".").arg(what));
    // Any other code keeps its errno value under the POSIX domain.
    return Error::fromErrno(ec.value(), what);
}

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // Trailing slashes are dropped first, so "/tmp/a/" names "a".
    return p.section(QLatin1Char('/'), -1);
}

} // namespace

bool FileManager::exists(const QString &path)
{
    struct stat st;
    // lstat does not follow a link, so a dangling link still counts as existing; an empty path is
    // never found.
    return !path.isEmpty() && ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

bool FileManager::isDirectory(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Attributes of `name` relative to the folder `dirFd` (or a path with
// AT_FDCWD): one statx call per item, two for a link, since folder listings
// read the attributes of every entry.
FileAttributes attributesAt(int dirFd, const char *name)
{
    FileAttributes a;
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_CTIME;
    struct statx st;
    // The first call looks at the link itself; on failure exists stays false and every field keeps
    // its default.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
        return a;
    a.isSymbolicLink = S_ISLNK(st.stx_mode);
    if (a.isSymbolicLink) {
        struct statx target;
        if (::statx(dirFd, name, 0, mask, &target) == 0)
            st = target; // a dangling link describes the link itself
    }
    a.exists = true;
    a.isDirectory = S_ISDIR(st.stx_mode);
    a.size = quint64(st.stx_size);
    // Milliseconds truncate: 1 s and 999999999 ns give 1999.
    auto msecs = [](const struct statx_timestamp &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    // In UTC: a local-time date would consult the time zone files for every
    // item; dates compare by instant and are shown in local time anyway.
    a.modified = QDateTime::fromMSecsSinceEpoch(msecs(st.stx_mtime), Qt::UTC);
    // Birth time where the file system has it, else the status change time.
    a.created = QDateTime::fromMSecsSinceEpoch((st.stx_mask & STATX_BTIME) ? msecs(st.stx_btime) : msecs(st.stx_ctime),
                                               Qt::UTC);
    // A followed link has its target's mode here, so TypeSymbolicLink only shows for a dangling
    // link.
    if (S_ISREG(st.stx_mode))
        a.fileType = FileManager::TypeRegular;
    else if (S_ISDIR(st.stx_mode))
        a.fileType = FileManager::TypeDirectory;
    else if (S_ISLNK(st.stx_mode))
        a.fileType = FileManager::TypeSymbolicLink;
    else
        a.fileType = FileManager::TypeOther;
    return a;
}

} // namespace

FileAttributes FileManager::attributes(const QString &path)
{
    return attributesAt(AT_FDCWD, path.toLocal8Bit().constData());
}

QList<DirectoryEntry> FileManager::contentsOfDirectoryWithAttributes(const QString &path, bool skipsHiddenFiles,
                                                                     Error *error)
{
    QList<DirectoryEntry> entries;
    DIR *dir = ::opendir(path.toLocal8Bit().constData());
    if (!dir) {
        if (error)
            *error = fromStd(std::error_code(errno, std::generic_category()), lastComponent(path));
        return entries;
    }
    const int fd = ::dirfd(dir);
    while (const struct dirent *item = ::readdir(dir)) {
        const char *name = item->d_name;
        // Skips "." and ".." always, and every dot-name when hidden files are skipped.
        if (name[0] == '.' && (skipsHiddenFiles || name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Each entry is read relative to the folder's descriptor, so no full path is built per
        // item.
        entries.append({QString::fromLocal8Bit(name), attributesAt(fd, name)});
    }
    ::closedir(dir);
    return entries;
}

QStringList FileManager::contentsOfDirectory(const QString &path, Error *error)
{
    QStringList names;
    std::error_code ec;
    // The iterator never yields "." or ".."; a failure to open is reported through fromStd.
    fs::directory_iterator it(toPath(path), ec);
    if (ec) {
        if (error)
            *error = fromStd(ec, lastComponent(path));
        return names;
    }
    for (const auto &entry : it)
        names << QString::fromStdString(entry.path().filename().string());
    return names;
}

QString FileManager::displayName(const QString &path) { return lastComponent(path); }

Error FileManager::createDirectory(const QString &path, bool withIntermediates)
{
    std::error_code ec;
    if (withIntermediates) {
        fs::create_directories(toPath(path), ec);
        // With intermediates an existing folder is success, while an existing item that is not a
        // folder ends as an error.
        if (!ec && !isDirectory(path))
            ec = std::make_error_code(std::errc::file_exists);
    } else if (!fs::create_directory(toPath(path), ec) && !ec) {
        // An existing folder makes create_directory return false without an error code; that case
        // becomes FileWriteFileExists.
        ec = std::make_error_code(std::errc::file_exists);
    }
    return ec ? fromStd(ec, lastComponent(path)) : Error{};
}

Error FileManager::copyItem(const QString &from, const QString &to)
{
    // exists() uses lstat, so a dangling link counts as a source and also blocks a destination.
    if (!exists(from))
        return fromStd(std::make_error_code(std::errc::no_such_file_or_directory), lastComponent(from));
    if (exists(to))
        return fromStd(std::make_error_code(std::errc::file_exists), lastComponent(to));
    std::error_code ec;
    // copy_symlinks copies links as links instead of their targets.
    fs::copy(toPath(from), toPath(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        fs::remove_all(toPath(to)); // leave no half copy behind
        return fromStd(ec, lastComponent(from));
    }
    return {};
}

Error FileManager::moveItem(const QString &from, const QString &to)
{
    if (!exists(from))
        return fromStd(std::make_error_code(std::errc::no_such_file_or_directory), lastComponent(from));
    if (exists(to))
        return fromStd(std::make_error_code(std::errc::file_exists), lastComponent(to));
    std::error_code ec;
    fs::rename(toPath(from), toPath(to), ec);
    // Across file systems rename fails with EXDEV; the move then becomes a copy followed by a
    // removal, and a failed removal leaves both items in place.
    if (ec == std::errc::cross_device_link) {
        if (Error e = copyItem(from, to))
            return e;
        return removeItem(from);
    }
    return ec ? fromStd(ec, lastComponent(from)) : Error{};
}

Error FileManager::removeItem(const QString &path)
{
    // A file or link goes with one call; a folder (EISDIR) or anything odd
    // takes the general way below.
    const QByteArray native = QFile::encodeName(path);
    // unlink fails on a folder; the general way then learns whether the item exists at all.
    if (!native.isEmpty() && ::unlink(native.constData()) == 0)
        return {};
    if (!exists(path))
        return fromStd(std::make_error_code(std::errc::no_such_file_or_directory), lastComponent(path));
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    return ec ? fromStd(ec, lastComponent(path)) : Error{};
}

void FileManager::removeItems(const QStringList &paths,
                              const std::function<void(qsizetype, const Error &)> &failed)
{
    QString openFolder;
    int folderFd = -1;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // Only a path with a folder part and a name goes this way: "/tmp/x" gives folder "/tmp"
        // and name "x", while "/x" and "a/" go straight to removeItem.
        if (slash > 0 && slash + 1 < path.size()) {
            const QString folder = path.left(slash);
            // The handle is kept while consecutive paths share a folder: "/a/1", "/a/2", "/b/3",
            // "/a/4" opens "/a" twice.
            if (folder != openFolder) {
                if (folderFd >= 0)
                    ::close(folderFd);
                folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                // openFolder is set even when open failed, so the remaining items of that folder
                // skip a retry and take removeItem.
                openFolder = folder;
            }
            // A file or link goes at once; a folder, or a failure, takes the
            // general way, which also says why.
            if (folderFd >= 0 &&
                ::unlinkat(folderFd, QFile::encodeName(path.mid(slash + 1)).constData(), 0) == 0)
                continue;
        }
        // unlinkat with no flags refuses folders, which then reach removeItem; `failed` may be
        // empty.
        if (const Error error = removeItem(path); error && failed)
            failed(i, error);
    }
    if (folderFd >= 0)
        ::close(folderFd);
}

bool FileManager::isDeletableFile(const QString &path)
{
    QString parent = path;
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    // Drops the last component: "/a/b" gives "/a", and "/a" gives an empty string, which becomes
    // "/".
    parent = parent.section(QLatin1Char('/'), 0, -2);
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    // Removing an entry needs write and search permission on its folder; the item's own
    // permissions are not checked.
    return exists(path) && ::access(parent.toLocal8Bit().constData(), W_OK | X_OK) == 0;
}

QString FileManager::resolvingSymlinks(const QString &path)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(toPath(path), ec);
    // fs::canonical needs every component to exist; on any error the input comes back unchanged.
    return ec ? path : QString::fromStdString(canonical.string());
}

} // namespace platform
