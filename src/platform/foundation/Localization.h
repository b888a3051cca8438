#pragma once

#include <QString>
#include <QStringList>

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

// Fills a (localised) format's placeholders with `args`, in order: "%@" and
// the integer forms "%d", "%i", "%ld", "%lu", "%lld", "%llu" each take the
// next argument, already formatted by the caller; "%%" is a percent sign. A
// placeholder without an argument becomes empty, and arguments are never
// read as formats themselves.
QString stringWithFormat(const QString &format, const QStringList &args);

} // namespace platform
