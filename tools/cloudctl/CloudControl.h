#pragma once

#include "platform/foundation/Error.h"
#include "platform/ubiquity/CloudServer.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

/*
 * The commands of brevane-cloud, the cloud drive's control tool. It works on
 * the server (the one the home's settings name: embedded or a WebDAV share)
 * and the account of an app home as another device would, and
 * asks this device's sync engine for local work (evict, download) through
 * the engine's request journal. Paths are relative to the default
 * container's Documents folder unless they start with a container folder
 * ("iCloud~com~example~App/Documents/a.txt"). Every path is checked by
 * CloudPath before anything is done: "..", absolute paths and the like are
 * refused with status 1. Help goes to stdout (status 0), usage mistakes to
 * stderr (status 2).
 */
class CloudControl {
public:
    explicit CloudControl(const QString &home);

    // Runs one command; answers the exit status (0 on success).
    int run(const QStringList &args, QTextStream &out, QTextStream &err);
    static QString usage();

private:
    // The account path of a command's PATH argument; an error for a path
    // that is not a valid cloud drive path.
    platform::Error serverPath(platform::CloudServer &server, const QString &argument, QString *path) const;
    // Takes the leading --server/--user/--password-stdin options off `args`
    // and saves the choice of server; answers a non-zero status on a mistake.
    int chooseServer(QStringList *args, QTextStream &err);
    QString m_home;
};
