/*
 * Scans every .h and .cpp file under a source root, turns each quoted include into a path relative
 * to that root, and checks the pair against a layering. layerOf and unitOf place each path in a
 * layer and a unit, and rule() returns the reason an include is not allowed. Angle-bracket
 * includes are reported when they resolve to a file under the root. Includes between different
 * system units also go into a graph, and a depth-first search from each unit reports each cycle.
 * The result is one readable line per violation: file violations in sorted file order, then
 * cycles.
 */
#include "IncludeRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace IncludeRules {

// Order matters: the foundation prefix is tested before the general platform prefix, so
// "platform/foundation/X.h" lands in Foundation, not Platform. A path with no slash, such as
// "main.cpp", counts as App. Otherwise only the first segment is matched against the system names,
// so "browser/FileSorter.cpp" is System and "misc/X.h" is Unknown.
Layer layerOf(const QString &path)
{
    if (path.startsWith(QLatin1String("platform/foundation/")))
        return Layer::Foundation;
    if (path.startsWith(QLatin1String("platform/")))
        return Layer::Platform;
    if (path.startsWith(QLatin1String("components/")))
        return Layer::Components;
    if (path.startsWith(QLatin1String("vocabulary/")))
        return Layer::Vocabulary;
    if (path.startsWith(QLatin1String("app/")) || !path.contains(QLatin1Char('/')))
        return Layer::App;
    // Built once, on the first call that gets this far; the lookup is a linear scan of seven
    // names.
    static const QStringList system{QStringLiteral("browser"), QStringLiteral("icloud"),   QStringLiteral("activities"),
                                    QStringLiteral("viewers"), QStringLiteral("transfer"), QStringLiteral("settings"),
                                    QStringLiteral("web")};
    if (system.contains(path.section(QLatin1Char('/'), 0, 0)))
        return Layer::System;
    return Layer::Unknown;
}

// Keeps one or two leading segments. "platform/ui/Cell.h" gives "platform/ui",
// "components/zip/Zip.h" gives "components/zip", and "browser/FileSorter.cpp" gives "browser". A
// bare file name gives "app". "platform/X.h" keeps only "platform", because the size check
// requires a third segment.
QString unitOf(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return QStringLiteral("app");
    if ((parts[0] == QLatin1String("platform") || parts[0] == QLatin1String("components")) && parts.size() > 2)
        return parts[0] + QLatin1Char('/') + parts[1];
    return parts[0];
}

namespace {

// Phrases that are placed into the layer message, giving lines such as "a system folder may not
// include app/".
const char *layerName(Layer layer)
{
    switch (layer) {
    case Layer::Foundation: return "platform/foundation";
    case Layer::Platform: return "the platform layer";
    case Layer::Components: return "a component";
    case Layer::Vocabulary: return "the vocabulary";
    case Layer::System: return "a system folder";
    case Layer::App: return "app/";
    case Layer::Unknown: return "an unknown folder";
    }
    // Reached only for a value outside the seven enumerators, all of which are handled above.
    return "";
}

// The arrows allowed between system folders, lowest first. A folder may use
// those below it in this table only; app/ composes them all. The vocabulary
// carries whatever has to travel the other way.
const QHash<QString, QStringList> &systemEdges()
{
    // A unit missing from this table gets an empty list from value(), so it may use no other
    // system folder. Keys are unit names as unitOf returns them.
    static const QHash<QString, QStringList> edges{
        {QStringLiteral("icloud"), {}},
        {QStringLiteral("transfer"), {}},
        {QStringLiteral("activities"), {QStringLiteral("icloud")}},
        {QStringLiteral("viewers"), {QStringLiteral("activities"), QStringLiteral("icloud")}},
        {QStringLiteral("web"), {QStringLiteral("activities")}},
        {QStringLiteral("browser"), {QStringLiteral("viewers"), QStringLiteral("icloud")}},
        {QStringLiteral("settings"),
         {QStringLiteral("browser"), QStringLiteral("activities"), QStringLiteral("transfer")}},
    };
    return edges;
}

// Why `from` may not include `to`; empty when it may.
QString rule(const QString &from, const QString &to)
{
    // Checks run in a fixed order, and the first match wins. The order is: unknown layers, same
    // unit (allowed), the private platform/ui/internal/ folder, layer order, independence within
    // Platform and within Components, and finally the system edge table.
    const Layer a = layerOf(from);
    const Layer b = layerOf(to);
    const QString ua = unitOf(from);
    const QString ub = unitOf(to);
    if (a == Layer::Unknown || b == Layer::Unknown)
        return QStringLiteral("a folder outside the layering");
    // This check passes before every later one. That lets files inside platform/ui reach
    // platform/ui/internal/, and it lets a system folder include its own files freely.
    if (ua == ub)
        return {};
    // What a library keeps to itself.
    if (to.startsWith(QLatin1String("platform/ui/internal/")) && ua != QLatin1String("platform/ui"))
        return QStringLiteral("platform/ui/internal/ is private to platform/ui");
    // Relies on the enum's declaration order, Foundation lowest and App highest, so a larger value
    // is a higher layer. For example, browser/ (System) including app/BVDelegate.h (App) fails
    // here. Unknown never gets this far.
    if (b > a)
        return QStringLiteral("%1 may not include %2").arg(QLatin1String(layerName(a)), QLatin1String(layerName(b)));
    // Same-unit pairs have already returned, so reaching this means two different platform
    // libraries, e.g. platform/ui including platform/media.
    if (a == Layer::Platform && b == Layer::Platform)
        return QStringLiteral("the platform libraries are independent of each other");
    // Components are independent of each other too: each is a ready-made part.
    if (a == Layer::Components && b == Layer::Components)
        return QStringLiteral("the components are independent of each other");
    // Example: viewers/ including browser/ gives "viewers may not use browser (allowed:
    // activities, icloud)".
    if (a == Layer::System && b == Layer::System && !systemEdges().value(ua).contains(ub))
        return QStringLiteral("%1 may not use %2 (allowed: %3)")
            .arg(ua, ub, systemEdges().value(ua).join(QStringLiteral(", ")));
    return {};
}

// The file an include line names, relative to src/; empty for a file outside src/.
QString resolve(const QString &srcRoot, const QString &fromDir, const QString &name)
{
    // Tries the name relative to the including file's folder first, then relative to the root. A
    // relative hit that climbs out with ".." is rejected. For example, "Cell.h" from "platform/ui"
    // becomes "platform/ui/Cell.h" when that file exists, while "browser/FileSorter.h" falls back
    // to the root. A name found in neither place gives an empty string.
    const QString local = QDir::cleanPath(fromDir.isEmpty() ? name : fromDir + QLatin1Char('/') + name);
    if (QFileInfo::exists(srcRoot + QLatin1Char('/') + local) && !local.startsWith(QLatin1String("..")))
        return local;
    if (QFileInfo::exists(srcRoot + QLatin1Char('/') + name))
        return QDir::cleanPath(name);
    return {};
}

} // namespace

QStringList violations(const QString &srcRoot)
{
    // MultilineOption makes ^ match at each line start, so globalMatch finds every include in a
    // file. Spaces are allowed around '#', and capture 1 is the name between the quotes.
    static const QRegularExpression includeLine(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression angleInclude(QStringLiteral(R"re(^\s*#\s*include\s*<([^>]+)>)re"),
                                                 QRegularExpression::MultilineOption);
    QStringList out;
    // System folder -> system folders it includes, for the cycle check.
    QHash<QString, QSet<QString>> systemArrows;
    // Keyed "from>to", holding one sample include line per system arrow. A later include for the
    // same pair overwrites the earlier one, and the sample is quoted in the cycle message.
    QHash<QString, QString> arrowExample;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    // Sorting makes the output order independent of the directory iteration order.
    files.sort();
    for (const QString &file : files) {
        QFile f(root.filePath(file));
        // An unreadable file is skipped without a message.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        // A file at the root has the path "." here. It becomes empty, so resolve uses the bare
        // name instead of "./name".
        const QString dir = QFileInfo(file).path() == QLatin1String(".") ? QString() : QFileInfo(file).path();
        // Our own headers are named in quotes: angle brackets are for installed libraries.
        auto angles = angleInclude.globalMatch(text);
        while (angles.hasNext()) {
            const QString name = angles.next().captured(1);
            // Only angle includes that resolve under the root are reported; installed headers
            // resolve to empty and pass.
            if (!resolve(srcRoot, dir, name).isEmpty())
                out << QStringLiteral("%1 -> %2: our own header named in angle brackets").arg(file, name);
        }
        auto matches = includeLine.globalMatch(text);
        while (matches.hasNext()) {
            const QString target = resolve(srcRoot, dir, matches.next().captured(1));
            // Includes of files outside the root, such as library headers in quotes, are not
            // checked.
            if (target.isEmpty())
                continue;
            const QString why = rule(file, target);
            if (!why.isEmpty())
                out << QStringLiteral("%1 -> %2: %3").arg(file, target, why);
            // Arrows are recorded whether or not rule() allowed them, so the cycle search sees
            // every include between system units.
            if (layerOf(file) == Layer::System && layerOf(target) == Layer::System && unitOf(file) != unitOf(target)) {
                systemArrows[unitOf(file)].insert(unitOf(target));
                arrowExample.insert(unitOf(file) + QLatin1Char('>') + unitOf(target),
                                    file + QStringLiteral(" -> ") + target);
            }
        }
    }
    // A cycle between system folders: they must meet through the vocabulary.
    QStringList units = systemArrows.keys();
    // Sorted so that cycles are reported in a stable order.
    units.sort();
    for (const QString &start : units) {
        // Depth-first search for a path back to `start`.
        QList<QStringList> stack{{start}};
        QSet<QString> seen;
        while (!stack.isEmpty()) {
            // takeLast makes the search depth-first. Each stack entry is the whole path from
            // start, so a found cycle can be printed as it stands.
            const QStringList path = stack.takeLast();
            // A QSet has no order; sorting keeps the search order, and therefore the output,
            // stable.
            QStringList next = systemArrows.value(path.last()).values();
            next.sort();
            for (const QString &n : next) {
                if (n == start) {
                    // Report each cycle once, from its smallest folder name.
                    if (*std::min_element(path.begin(), path.end()) == start) {
                        // For a path a -> b -> c that closes at a, the steps are the samples for
                        // a>b, b>c and c>a. The last step wraps back to start.
                        QStringList steps;
                        for (int i = 0; i < path.size(); ++i)
                            steps << arrowExample.value(path[i] + QLatin1Char('>') +
                                                        (i + 1 < path.size() ? path[i + 1] : start));
                        out << QStringLiteral("cycle between system folders %1 -> %2 (%3)")
                                   .arg(path.join(QStringLiteral(" -> ")), start, steps.join(QStringLiteral("; ")));
                    }
                } else if (!seen.contains(n) && !path.contains(n)) {
                    seen.insert(n);
                    stack.append(path + QStringList{n});
                }
            }
        }
    }
    return out;
}

} // namespace IncludeRules
