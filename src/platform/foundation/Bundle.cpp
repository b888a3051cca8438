#include "Bundle.h"

#include "Plist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace platform {

namespace {
QMutex g_mutex;
QString g_override;
} // namespace

void Bundle::setResourcePath(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_override = path;
}

QString Bundle::resourcePath()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    const QByteArray env = qgetenv("BREVANE_RESOURCES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
}

QString Bundle::pathForResource(const QString &name)
{
    const QString path = resourcePath() + QLatin1Char('/') + name;
    return QFileInfo::exists(path) ? path : QString();
}

QVariantMap Bundle::infoDictionary()
{
    const auto info = Plist::readFile(resourcePath() + QStringLiteral("/Info.plist"));
    return info ? info->toMap() : QVariantMap{};
}

QString Bundle::shortVersionString()
{
    const QString v = infoDictionary().value(QStringLiteral("CFBundleShortVersionString")).toString();
#ifdef BREVANE_VERSION
    return v.isEmpty() ? QStringLiteral(BREVANE_VERSION) : v;
#else
    return v;
#endif
}

} // namespace platform
