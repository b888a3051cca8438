#include "FileManager.h"

#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path toPath(const QString &p) { return fs::path(p.toStdString()); }

Error fromStd(const std::error_code &ec, const QString &what)
{
    if (ec == std::errc::file_exists)
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("\"%1\" couldn't be created because an item with the same name already exists.")
                               .arg(what));
    if (ec == std::errc::no_such_file_or_directory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The file \"%1\" doesn't exist.").arg(what));
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return Error::make(Error::CocoaDomain, Error::FileWriteNoPermission,
                           QStringLiteral("You don't have permission to access \"%1\".").arg(what));
    return Error::fromErrno(ec.value(), what);
}

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.section(QLatin1Char('/'), -1);
}

} // namespace

bool FileManager::exists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

bool FileManager::isDirectory(const QString &path)
{
    struct stat st;
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileAttributes FileManager::attributes(const QString &path)
{
    FileAttributes a;
    const QByteArray native = path.toLocal8Bit();
    struct stat lst;
    if (::lstat(native.constData(), &lst) != 0)
        return a;
    a.isSymbolicLink = S_ISLNK(lst.st_mode);
    struct stat st = lst;
    if (a.isSymbolicLink && ::stat(native.constData(), &st) != 0)
        st = lst; // dangling link: describe the link itself
    a.exists = true;
    a.isDirectory = S_ISDIR(st.st_mode);
    a.size = quint64(st.st_size);
    a.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    QFileInfo info(path);
    const QDateTime birth = info.birthTime();
    a.created = birth.isValid()
                    ? birth
                    : QDateTime::fromMSecsSinceEpoch(qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000);
    if (S_ISREG(st.st_mode))
        a.fileType = TypeRegular;
    else if (S_ISDIR(st.st_mode))
        a.fileType = TypeDirectory;
    else if (S_ISLNK(st.st_mode))
        a.fileType = TypeSymbolicLink;
    else
        a.fileType = TypeOther;
    return a;
}

QStringList FileManager::contentsOfDirectory(const QString &path, Error *error)
{
    QStringList names;
    std::error_code ec;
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
        if (!ec && !isDirectory(path))
            ec = std::make_error_code(std::errc::file_exists);
    } else if (!fs::create_directory(toPath(path), ec) && !ec) {
        ec = std::make_error_code(std::errc::file_exists);
    }
    return ec ? fromStd(ec, lastComponent(path)) : Error{};
}

Error FileManager::copyItem(const QString &from, const QString &to)
{
    if (!exists(from))
        return fromStd(std::make_error_code(std::errc::no_such_file_or_directory), lastComponent(from));
    if (exists(to))
        return fromStd(std::make_error_code(std::errc::file_exists), lastComponent(to));
    std::error_code ec;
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
    if (ec == std::errc::cross_device_link) {
        if (Error e = copyItem(from, to))
            return e;
        return removeItem(from);
    }
    return ec ? fromStd(ec, lastComponent(from)) : Error{};
}

Error FileManager::removeItem(const QString &path)
{
    if (!exists(path))
        return fromStd(std::make_error_code(std::errc::no_such_file_or_directory), lastComponent(path));
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    return ec ? fromStd(ec, lastComponent(path)) : Error{};
}

bool FileManager::isDeletableFile(const QString &path)
{
    QString parent = path;
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    parent = parent.section(QLatin1Char('/'), 0, -2);
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    return exists(path) && ::access(parent.toLocal8Bit().constData(), W_OK | X_OK) == 0;
}

QString FileManager::resolvingSymlinks(const QString &path)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(toPath(path), ec);
    return ec ? path : QString::fromStdString(canonical.string());
}

} // namespace platform
