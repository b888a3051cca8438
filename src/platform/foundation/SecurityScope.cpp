/*
 * Grants access when the path passes a read-permission check, or its parent folder does when the
 * path is missing; stopping needs no undo.
 */
#include "SecurityScope.h"

#include <QFileInfo>

#include <unistd.h>

namespace platform {

bool SecurityScope::startAccessing(const QString &path)
{
    QString target = path;
    if (!QFileInfo::exists(target))
        target = QFileInfo(path).absolutePath();
    return ::access(target.toLocal8Bit().constData(), R_OK) == 0;
}

void SecurityScope::stopAccessing(const QString &) {}

} // namespace platform
