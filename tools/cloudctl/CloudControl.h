#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

/*
 * The commands of brevane-cloud, the cloud drive's control tool. It works on
 * the server and the account of an app home as another device would, and
 * asks this device's sync engine for local work (evict, download) through
 * the engine's request journal. Paths are relative to the default
 * container's Documents folder unless they start with a container folder
 * ("iCloud~com~example~App/Documents/a.txt").
 */
class CloudControl {
public:
    explicit CloudControl(const QString &home);

    // Runs one command; answers the exit status (0 on success).
    int run(const QStringList &args, QTextStream &out, QTextStream &err);
    static QString usage();

private:
    QString serverPath(const QString &path) const;
    QString m_home;
};
