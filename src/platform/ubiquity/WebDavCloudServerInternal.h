/*
 * Constants and small free functions that the WebDavCloudServer source files share: the names of
 * the hidden metadata tree at the share's top (other versions, pending uploads, the container
 * list), the prefix that marks a version identifier as an other version, path containment, format
 * checks and parsing for other-version file names and keys, mapping a container folder back to its
 * identifier, and comparison of version lists. None of them hold state apart from the compiled
 * regular expressions, which are function-local statics built on first use.
 */
#pragma once

// Helpers shared by WebDavCloudServer's source files (not part of its interface).

#include "CloudPath.h"
#include "CloudServer.h"
#include "platform/foundation/Error.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

namespace platform::webdav {

inline const QString kMeta = QStringLiteral(".cloud-drive");
inline const QString kVersions = QStringLiteral(".cloud-drive/versions");
inline const QString kUploads = QStringLiteral(".cloud-drive/uploads");
inline const QString kContainers = QStringLiteral(".cloud-drive/containers");
inline const QString kOtherPrefix = QStringLiteral("o:");

inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

inline bool isInside(const QString &path, const QString &folder)
{
    // True only for strict descendants: with folder "a", "a/b" is inside, but "a" and "ab/c" are
    // not, because the character right after the prefix must be a slash. With an empty folder it
    // matches only paths that start with a slash.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Names of other versions: "<ms>~<0|1>~<device as hex>".
inline bool isVersionFileName(const QString &name)
{
    // A millisecond number of at most 16 digits, a 0 or 1 unresolved flag, and up to 256 lowercase
    // hex digits, possibly none; any other name in a versions folder is passed over.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,16}~[01]~[0-9a-f]{0,256}$"));
    return re.match(name).hasMatch();
}

inline bool isVersionsKey(const QString &key)
{
    // Exactly 40 lowercase hex digits, the only form of versions folder name that is taken.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{40}$"));
    return re.match(key).hasMatch();
}

inline ServerVersion versionFromName(const QString &key, const QString &name, qint64 size)
{
    // Missing parts come out empty through value(), giving a zero time, a resolved flag and an
    // empty device; listVersions checks the name with isVersionFileName before calling this.
    const QStringList parts = name.split(QLatin1Char('~'));
    ServerVersion v;
    // The identifier is "o:<key>/<name>", which readVersion and setResolved split back into key
    // and file name.
    v.version = kOtherPrefix + key + QLatin1Char('/') + name;
    v.size = size;
    v.modified = QDateTime::fromMSecsSinceEpoch(parts.value(0).toLongLong(), Qt::UTC);
    v.unresolved = parts.value(1) == QLatin1String("1");
    // The device part holds the hex of the device's UTF-8 bytes, as addOtherVersion and
    // commitUpload write it.
    v.device = QString::fromUtf8(QByteArray::fromHex(parts.value(2).toLatin1()));
    return v;
}

// The container folder's identifier ("iCloud~a~b" -> "iCloud.a.b"); empty
// when the folder is not one of a valid container.
inline QString identifierOfFolder(const QString &folder)
{
    QString id = folder;
    id.replace(QLatin1Char('~'), QLatin1Char('.'));
    // Accepted only if the dotted form passes the container check and maps back to exactly this
    // folder, so a folder whose name does not round-trip is not treated as a container.
    if (!CloudPath::containerProblem(id).isEmpty() || CloudPath::folderForIdentifier(id) != folder)
        return {};
    return id;
}

inline bool sameVersions(const QList<ServerVersion> &a, const QList<ServerVersion> &b)
{
    // Compares only identifiers and the unresolved flag, position by position; listVersions sorts
    // its lists by identifier, so equal sets line up. Size, date and device are not compared.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].version != b[i].version || a[i].unresolved != b[i].unresolved)
            return false;
    return true;
}

inline Error error(int code, const QString &text) { return Error::make(Error::CocoaDomain, code, text); }

} // namespace platform::webdav
