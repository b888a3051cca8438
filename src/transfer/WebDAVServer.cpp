/*
 * Lets the WebDAV share accept an upload unless the "serverMode" default holds -1; both paths are
 * ignored.
 */
#include "WebDAVServer.h"

#include "platform/foundation/UserDefaults.h"
#include "vocabulary/PreferenceKeys.h"

bool WebDAVServer::shouldUploadFile(const QString &, const QString &)
{
    return platform::UserDefaults::standard().integerForKey(Pref::ServerMode) != -1;
}
