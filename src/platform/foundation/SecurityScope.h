#pragma once

#include <QString>

namespace platform {

// Security-scoped access. Linux has no sandbox grants: access is granted
// exactly when the path (or, for a missing item, its folder) is readable.
class SecurityScope {
public:
    static bool startAccessing(const QString &path);
    static void stopAccessing(const QString &path);
};

} // namespace platform
