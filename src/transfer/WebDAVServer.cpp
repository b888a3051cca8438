#include "WebDAVServer.h"

#include "platform/foundation/UserDefaults.h"

bool WebDAVServer::shouldUploadFile(const QString &, const QString &)
{
    return platform::UserDefaults::standard().integerForKey(QStringLiteral("serverMode")) != -1;
}
