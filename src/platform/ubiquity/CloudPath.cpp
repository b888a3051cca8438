/*
 * Validates the relative paths and container identifiers the cloud drive accepts, and maps
 * identifiers to folder names. problem() and containerProblem() return a readable reason, or empty
 * when the input passes. check() and checkContainer() wrap that reason in an Error with
 * InvalidNameCode. A valid path is a container folder plus at least one name, each component
 * passing nameProblem(). staysInside() adds a disk check so that no existing link or file stands
 * where a parent folder should be.
 */
#include "CloudPath.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

// ASCII letters, digits, '-' and '_' only; dots are handled by splitting.
bool isIdentifierChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// Checks one path component. Its length is measured in UTF-8 bytes, so "é" counts as two.
QString nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("it has an empty component");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("it has a \"%1\" component").arg(name);
    for (const QChar c : name) {
        if (c == QChar(0))
            return QStringLiteral("it holds a NUL character");
        if (c == QLatin1Char('\\'))
            return QStringLiteral("it holds a backslash");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("it holds a control character");
        if (c == QChar(QChar::ReplacementCharacter))
            return QStringLiteral("it is not valid UTF-8");
    }
    if (name.toUtf8().size() > CloudPath::MaxNameBytes)
        return QStringLiteral("a name is longer than %1 bytes").arg(CloudPath::MaxNameBytes);
    return {};
}

Error invalid(const QString &what, const QString &problem)
{
    // The path may be anything; show it escaped so that the message stays one readable line.
    QString shown;
    // Control characters are shown as \xNN (a tab becomes "\x09"), and the shown text is cut to
    // 300 characters.
    for (const QChar c : what)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7f
            ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
            : QString(c);
    return Error::make(Error::CocoaDomain, CloudPath::InvalidNameCode,
                       QStringLiteral("\"%1\" is not a valid cloud drive path: %2.").arg(shown.left(300), problem));
}

} // namespace

QString CloudPath::containerProblem(const QString &identifier)
{
    if (identifier.isEmpty())
        return QStringLiteral("the container identifier is empty");
    // Counted in UTF-16 units before the character check; once every character passes it, all are
    // ASCII, so characters equal bytes.
    if (identifier.size() > MaxNameBytes)
        return QStringLiteral("the container identifier is longer than %1 characters").arg(MaxNameBytes);
    // "a..b", ".a" and "a." each have an empty part and fail.
    for (const QString &part : identifier.split(QLatin1Char('.'))) {
        if (part.isEmpty())
            return QStringLiteral("the container identifier has an empty part");
        for (const QChar c : part)
            if (!isIdentifierChar(c))
                return QStringLiteral("the container identifier may hold only letters, digits, '-', '_' and dots");
    }
    return {};
}

Error CloudPath::checkContainer(const QString &identifier)
{
    const QString p = containerProblem(identifier);
    return p.isEmpty() ? Error{} : invalid(identifier, p);
}

QString CloudPath::folderForIdentifier(const QString &identifier)
{
    if (!containerProblem(identifier).isEmpty())
        return {};
    // "iCloud.a.b" becomes "iCloud~a~b"; an invalid identifier gives an empty string.
    return QString(identifier).replace(QLatin1Char('.'), QLatin1Char('~'));
}

QString CloudPath::problem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("it is empty");
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("it is absolute");
    if (!path.isValidUtf16())
        return QStringLiteral("it is not valid Unicode");
    if (path.toUtf8().size() > MaxPathBytes)
        return QStringLiteral("it is longer than %1 bytes").arg(MaxPathBytes);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (QString p = nameProblem(part); !p.isEmpty())
            return p;
    // A lone container folder such as "iCloud~a~b" names no item and is refused.
    if (parts.size() < 2)
        return QStringLiteral("it names no item inside a container");
    // The first component must hold no dot and, with '~' turned back into '.', pass
    // containerProblem(). "iCloud~a~b/x" passes, "iCloud.a/x" fails, and "~a/x" fails because ".a"
    // has an empty part.
    if (parts.first().contains(QLatin1Char('.')) ||
        !containerProblem(QString(parts.first()).replace(QLatin1Char('~'), QLatin1Char('.'))).isEmpty())
        return QStringLiteral("\"%1\" is not a container folder").arg(parts.first());
    return {};
}

Error CloudPath::check(const QString &path)
{
    const QString p = problem(path);
    return p.isEmpty() ? Error{} : invalid(path, p);
}

bool CloudPath::staysInside(const QString &root, const QString &relativePath)
{
    if (!isValid(relativePath))
        return false;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString at = root;
    // Walks the parent folders only, never the last component, with lstat so links are not
    // followed. For "c/d/e" it checks "<root>/c" and then "<root>/c/d".
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        struct stat st;
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return errno == ENOENT; // made as a real folder when needed
        if (!S_ISDIR(st.st_mode))
            return false; // a link (to anywhere) or a file on the way
    }
    return true;
}

} // namespace platform
