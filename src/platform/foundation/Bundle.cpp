/*
 * Finds the resources folder in a fixed order: the path given to setResourcePath(), then
 * $<prefix>_RESOURCES, then a "resources" folder beside the binary, then one reached from the
 * binary through a build-time relative path. Nothing is cached, so Info.plist is read again on
 * each infoDictionary() or shortVersionString() call.
 */
#include "Bundle.h"

#include "AppIdentity.h"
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
    const QString env = AppIdentity::environment("RESOURCES");
    if (!env.isEmpty())
        return env;
    // Beside the binary in the build tree; in the data folder when installed
    // (found relative to the binary, so any prefix works).
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString beside = appDir + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    // The build-time relative path is joined by string-literal concatenation, and cleanPath folds
    // any "." or ".." parts it holds into a plain absolute path.
    return QDir::cleanPath(appDir + QStringLiteral("/" BREVANE_DATA_FROM_BIN "/resources"));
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
    // An empty or absent key, or an Info.plist that Plist::readFile returns nothing for, falls
    // back to the identity's version.
    return v.isEmpty() ? AppIdentity::current().version : v;
}

} // namespace platform
