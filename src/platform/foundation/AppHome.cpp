#include "AppHome.h"

#include "AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
QMutex g_mutex;
QString g_root;

QString defaultRoot()
{
    const QString env = AppIdentity::environment("HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QLatin1Char('/') + AppIdentity::current().shortName;
}
} // namespace

void AppHome::setRoot(const QString &path)
{
    {
        QMutexLocker lock(&g_mutex);
        g_root = path.isEmpty() ? defaultRoot() : QDir(path).absolutePath();
    }
    ensureFolders();
}

QString AppHome::root()
{
    QMutexLocker lock(&g_mutex);
    if (g_root.isEmpty())
        g_root = defaultRoot();
    return g_root;
}

QString AppHome::documents() { return root() + QStringLiteral("/Documents"); }
QString AppHome::inbox() { return documents() + QStringLiteral("/Inbox"); }
QString AppHome::temporaryDirectory() { return root() + QStringLiteral("/tmp/"); }
QString AppHome::library() { return root() + QStringLiteral("/Library"); }
QString AppHome::preferences() { return library() + QStringLiteral("/Preferences"); }
QString AppHome::caches() { return library() + QStringLiteral("/Caches"); }
QString AppHome::mobileDocuments() { return library() + QStringLiteral("/Mobile Documents"); }

namespace {
// A folder that many users share, such as /tmp (the sticky bit lets each
// remove only their own files): given as the home, or reached from an empty
// one, it is never closed to the others.
bool isSharedFolder(const struct stat &st) { return (st.st_mode & S_ISVTX) != 0; }
} // namespace

void AppHome::restrictNewFilesToOwner() { ::umask(077); }

void AppHome::ensureFolders()
{
    for (const QString &dir : {documents(), temporaryDirectory(), preferences(), caches(), mobileDocuments()})
        makePrivateFolder(dir);
    // The app's private state: closed again if an earlier run left it open.
    for (const QString &dir : {root(), library(), preferences(), caches(), mobileDocuments(),
                               library() + QStringLiteral("/CloudDrive")}) {
        const QByteArray native = QFile::encodeName(dir);
        struct stat st;
        if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 07777) != 0700 && !isSharedFolder(st))
            ::chmod(native.constData(), 0700);
    }
}

bool AppHome::makePrivateFolder(const QString &path)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString p = target; !QFileInfo::exists(p) && p != QLatin1String("/"); p = QFileInfo(p).path())
        missing.prepend(p);
    for (const QString &dir : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(dir);
        // mkdir's mode only loses bits to the umask; chmod sets exactly 0700.
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700);
    }
    // One that was there already, ours and open to others, is closed.
    const QByteArray native = QFile::encodeName(target);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0 && !isSharedFolder(st))
        ::chmod(native.constData(), st.st_mode & 0700);
    return QFileInfo(target).isDir();
}

} // namespace platform
