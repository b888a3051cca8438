/*
 * Keeps the program's identity in one mutex-guarded slot: set() replaces it, and current() fills
 * it from the executable's name on the first read if nothing was set, so every later reader gets
 * that same identity.
 */
#include "AppIdentity.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <optional>

namespace platform {

namespace {
QMutex g_mutex;
std::optional<AppIdentity> g_identity;

AppIdentity fromExecutable()
{
    QString base =
        QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).baseName() : QString();
    if (base.isEmpty())
        base = QStringLiteral("app");
    // Example: an executable "my-app" gives the prefix "MY_APP", the short name "my-app" and the
    // bundle identifier "local.my-app"; with no application object the base is "app".
    QString prefix = base.toUpper();
    for (QChar &c : prefix)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return {base, base.toLower(), QStringLiteral("local.") + base.toLower(), prefix, {}};
}
} // namespace

void AppIdentity::set(const AppIdentity &identity)
{
    QMutexLocker lock(&g_mutex);
    g_identity = identity;
}

AppIdentity AppIdentity::current()
{
    QMutexLocker lock(&g_mutex);
    if (!g_identity) {
        g_identity = fromExecutable();
        qWarning("platform: no application identity was set; going by \"%s\"", qPrintable(g_identity->shortName));
    }
    return *g_identity;
}

QString AppIdentity::environment(const char *suffix)
{
    return qEnvironmentVariable(qPrintable(current().environmentPrefix + QLatin1Char('_') + QLatin1String(suffix)));
}

} // namespace platform
