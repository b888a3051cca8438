#pragma once

#include <QString>

namespace platform {

// Texts shown to a person are keys equal to their English text, looked up in
// the "Localizable" context of the installed translations; a key without a
// translation comes back unchanged.
class Localization {
public:
    static QString text(const char *key);
    static QString text(const QString &key);
    // Loads "<dir>/<short name>_<locale>.qm" (see AppIdentity) for the
    // system locale when present.
    static bool installTranslations(const QString &dir);
};

// Short form used throughout the app.
inline QString L(const char *key) { return Localization::text(key); }

} // namespace platform
