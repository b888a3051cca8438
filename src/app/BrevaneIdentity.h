#pragma once

#include "platform/foundation/AppIdentity.h"

// The program's identity as the platform sees it, stated by every main of the
// program, its tools and its tests. Its names find stored files (the app home,
// the defaults file) and translations: they stay as they are.
inline platform::AppIdentity brevaneIdentity()
{
    return {QStringLiteral("Brevane"), QStringLiteral("brevane"), QStringLiteral("org.brevane.app"),
            QStringLiteral("BREVANE"), QStringLiteral(BREVANE_VERSION)};
}
