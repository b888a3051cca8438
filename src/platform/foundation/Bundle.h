#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// The application's bundle: its resources folder (found relative to the
// executable, or from $<prefix>_RESOURCES, see AppIdentity) and its
// information dictionary.
class Bundle {
public:
    static QString resourcePath();
    // Path of a resource file or folder inside the resources; empty when missing.
    static QString pathForResource(const QString &name);
    // "CFBundleShortVersionString" and friends, read from resources/Info.plist.
    static QVariantMap infoDictionary();
    static QString shortVersionString();
    static void setResourcePath(const QString &path); // tests
};

} // namespace platform
