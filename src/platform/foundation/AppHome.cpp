#include "AppHome.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace platform {

namespace {
QMutex g_mutex;
QString g_root;

QString defaultRoot()
{
    const QByteArray env = qgetenv("BREVANE_HOME");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/brevane");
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

void AppHome::ensureFolders()
{
    for (const QString &dir : {documents(), temporaryDirectory(), preferences(), caches(), mobileDocuments()})
        QDir().mkpath(dir);
}

} // namespace platform
