#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

// The desktop's web browsers, as GIO lists the handlers of "https"
// addresses, and opening an address in one of them.
namespace DesktopBrowsers {

struct Browser {
    QString id;   // the desktop entry's id
    QString name; // its display name
};

// The handlers of the scheme, the default one first.
QList<Browser> forScheme(const QString &scheme = QStringLiteral("https"));
// Opens `url` in the browser `id`, or in the desktop's default when `id` is empty.
platform::Error open(const QUrl &url, const QString &id = {});

} // namespace DesktopBrowsers
