/*
 * Splits a file name at the dot that starts its extension; both functions rely on the single index
 * that extensionDot() returns.
 */
#include "PathName.h"

namespace platform::PathName {

namespace {

// The index of the dot that starts the extension, or -1.
qsizetype extensionDot(const QString &name)
{
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.'))
        ++start;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: "..x" has start 2 and last dot 1, so it has no extension; ".bashrc.old" has start 1
    // and dot 7.
    if (dot <= start || dot == name.size() - 1)
        return -1;
    return dot;
}

} // namespace

QString extension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString baseName(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

} // namespace platform::PathName
