/*
 * Derives free names for new items in a folder by trying candidate paths until the file manager
 * reports none there. split and join take a path apart into folder, base name and extension and
 * put it back together. uniqueName numbers after the original name, copyName after "copy", and
 * archiveName after a given base, always with a zip extension.
 */
#include "FileNaming.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathName.h"

namespace FileNaming {

NameParts split(const QString &path)
{
    QString p = path;
    // Trailing slashes go, but a lone "/" is kept; for example, "/docs/Report.pdf/" becomes
    // "/docs/Report.pdf", so the folder is "/docs" and the name is "Report.pdf".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    NameParts parts;
    // No slash gives an empty folder, and a slash at position 0, as in "/a", gives the folder "/".
    parts.folder = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : p.left(slash));
    const QString name = p.mid(slash + 1);
    parts.baseName = platform::PathName::baseName(name);
    parts.extension = platform::PathName::extension(name);
    return parts;
}

QString join(const QString &folder, const QString &baseName, const QString &extension)
{
    QString name = extension.isEmpty() ? baseName : baseName + QLatin1Char('.') + extension;
    // The root folder already ends in a slash, so this avoids "//name".
    if (folder == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return folder + QLatin1Char('/') + name;
}

bool isSingleComponentName(const QString &name)
{
    // QChar(0) is the NUL character.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString uniqueName(const QString &path)
{
    if (!platform::FileManager::exists(path))
        return path;
    const NameParts p = split(path);
    // Numbering starts at 1 and takes the first free number; with "Report.pdf" and "Report 1.pdf"
    // taken, it answers "Report 2.pdf".
    for (int n = 1;; ++n) {
        const QString candidate =
            join(p.folder, QStringLiteral("%1 %2").arg(p.baseName, QString::number(n)), p.extension);
        if (!platform::FileManager::exists(candidate))
            return candidate;
    }
}

QString copyName(const QString &sourcePath)
{
    const NameParts p = split(sourcePath);
    // Unlike uniqueName, " copy" is always added, even when the plain name is free; the first
    // taken candidate moves to " copy 1", " copy 2" and so on.
    for (int i = 0;; ++i) {
        const QString base = i == 0 ? QStringLiteral("%1 copy").arg(p.baseName)
                                    : QStringLiteral("%1 copy %2").arg(p.baseName, QString::number(i));
        const QString candidate = join(p.folder, base, p.extension);
        if (!platform::FileManager::exists(candidate))
            return candidate;
    }
}

QString archiveName(const QString &destinationFolder, const QString &base)
{
    // Unnumbered first, then from 1 upward; a folder named "<base>.zip" also makes the name taken.
    for (int i = 0;; ++i) {
        const QString name = i == 0 ? base : QStringLiteral("%1 %2").arg(base, QString::number(i));
        const QString candidate = join(destinationFolder, name, QStringLiteral("zip"));
        if (!platform::FileManager::exists(candidate))
            return candidate;
    }
}

} // namespace FileNaming
