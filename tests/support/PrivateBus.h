#pragma once

#include "TestHome.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Starts a dbus-daemon of the test's own (`args` choose the session or a
// configuration) and answers the address it listens on; empty when it could
// not be started.
inline QByteArray startPrivateBus(QProcess &daemon, const QStringList &args)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return {};
    daemon.start(program, QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address")} + args);
    if (!daemon.waitForStarted(5000) || !waitUntil([&] { return daemon.canReadLine(); }, 10000))
        return {};
    return daemon.readLine().trimmed();
}
