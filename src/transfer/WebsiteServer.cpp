#include "WebsiteServer.h"

#include "platform/foundation/UserDefaults.h"

bool WebsiteServer::shouldUploadFile(const QString &, const QString &)
{
    return platform::UserDefaults::standard().integerForKey(QStringLiteral("serverMode")) != -1;
}
