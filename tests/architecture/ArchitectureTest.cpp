/*
 * Tests IncludeRules::violations, which reads the include lines of a src/ tree and returns one
 * message per layering breach, each starting with the offending file's path. makeTree writes a
 * temporary tree whose files hold only the quoted includes given plus one system header, so each
 * case decides exactly which arrows exist. The tests cover the project's real tree, each kind of
 * forbidden arrow, own headers named in angle brackets, and a cycle among system folders.
 */
#include "IncludeRules.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A small src/ tree: each file with the include lines given.
QString makeTree(const QTemporaryDir &dir, const QList<std::pair<QString, QStringList>> &files)
{
    // Returns an empty string if any file cannot be written.
    const QString src = dir.filePath(QStringLiteral("src"));
    for (const auto &[path, includes] : files) {
        const QString full = src + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        for (const QString &inc : includes)
            f.write(QStringLiteral("#include \"%1\"\n").arg(inc).toUtf8());
        // Every file also gets a system header in angle brackets, which must never count as a
        // violation.
        f.write("#include <QString>\n");
    }
    return src;
}

} // namespace

// The project's own tree keeps its layering.
TEST(Architecture, SourceTreeHasNoUpwardIncludeAndNoCycle)
{
    const QString src = qEnvironmentVariable("BREVANE_SOURCE_DIR") + QStringLiteral("/src");
    // Guards against an unset BREVANE_SOURCE_DIR, which would scan "/src" and find nothing to
    // report.
    ASSERT_TRUE(QFileInfo::exists(src + QStringLiteral("/app"))) << src.toStdString();
    const QStringList found = IncludeRules::violations(src);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(Architecture, EachUpwardArrowIsReported)
{
    // A tree that is fine, plus one offending file per case.
    const QList<std::pair<QString, QStringList>> base = {
        {"platform/foundation/Error.h", {}},
        {"platform/ui/ViewController.h", {"platform/foundation/Error.h", "internal/Layer.h"}},
        {"platform/ui/internal/Layer.h", {}},
        {"platform/media/Player.h", {"platform/foundation/Error.h"}},
        {"components/zip/Zip.h", {"platform/foundation/Error.h"}},
        {"components/hud/Hud.h", {"platform/ui/ViewController.h"}},
        {"vocabulary/FileInfo.h", {"platform/ui/ViewController.h"}},
        {"browser/Browser.h", {"vocabulary/FileInfo.h", "components/hud/Hud.h", "Local.h"}},
        {"browser/Local.h", {}},
        {"icloud/Store.h", {"vocabulary/FileInfo.h"}},
        {"viewers/Viewer.h", {"icloud/Store.h"}},
        {"app/Delegate.h", {"browser/Browser.h", "icloud/Store.h"}},
        {"main.cpp", {"app/Delegate.h"}},
    };
    {
        // The base tree alone must be clean; it includes bare same-folder names such as
        // internal/Layer.h and Local.h, so those are allowed.
        QTemporaryDir dir;
        const QString src = makeTree(dir, base);
        EXPECT_TRUE(IncludeRules::violations(src).isEmpty()) << IncludeRules::violations(src).join('\n').toStdString();
    }
    const struct {
        const char *file;
        const char *include;
        const char *expected;
    } cases[] = {
        {"platform/foundation/Bad.h", "platform/ui/ViewController.h",
         "platform/foundation may not include the platform layer"},
        {"platform/ui/Bad.h", "components/zip/Zip.h", "the platform layer may not include a component"},
        {"platform/ui/Bad2.h", "platform/media/Player.h", "the platform libraries are independent"},
        {"components/zip/Bad.h", "browser/Browser.h", "a component may not include a system folder"},
        {"components/zip/Bad2.h", "components/hud/Hud.h", "the components are independent"},
        {"vocabulary/Bad.h", "icloud/Store.h", "the vocabulary may not include a system folder"},
        {"browser/Bad.cpp", "app/Delegate.h", "a system folder may not include app/"},
        {"icloud/Bad.cpp", "../app/Delegate.h", "a system folder may not include app/"},
        {"icloud/Bad2.cpp", "browser/Browser.h", "icloud may not use browser (allowed: )"},
        {"viewers/Bad.cpp", "browser/Browser.h", "viewers may not use browser (allowed: activities, icloud)"},
        {"components/hud/Bad.cpp", "platform/ui/internal/Layer.h", "platform/ui/internal/ is private"},
    };
    // Each case adds one file to a copy of the base in a fresh folder and expects exactly one
    // message, starting with that file's path.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        auto files = base;
        files.append({QString::fromLatin1(c.file), {QString::fromLatin1(c.include)}});
        const QStringList found = IncludeRules::violations(makeTree(dir, files));
        ASSERT_EQ(found.size(), 1) << c.file << ": " << found.join('\n').toStdString();
        EXPECT_TRUE(found.first().contains(QLatin1String(c.expected))) << found.first().toStdString();
        // The icloud case with "../app/Delegate.h" shows that paths climbing with .. are still
        // recognised as app/.
        EXPECT_TRUE(found.first().startsWith(QLatin1String(c.file))) << found.first().toStdString();
    }
}

TEST(Architecture, OwnHeadersAreIncludedInQuotes)
{
    QTemporaryDir dir;
    const QString src = makeTree(dir, {{"vocabulary/FileInfo.h", {}}, {"browser/Browser.h", {}}});
    QFile f(src + QStringLiteral("/browser/Browser.h"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The own header in angle brackets is reported; the standard header <memory> is not.
    f.write("#include <vocabulary/FileInfo.h>\n#include <memory>\n");
    f.close();
    const QStringList found = IncludeRules::violations(src);
    ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
    EXPECT_EQ(found.first(), QStringLiteral("browser/Browser.h -> vocabulary/FileInfo.h: our own header named in "
                                            "angle brackets"));
}

TEST(Architecture, CycleBetweenSystemFoldersIsReportedOnce)
{
    QTemporaryDir dir;
    // browser -> icloud -> transfer -> browser closes a cycle; viewers -> browser is an arrow
    // outside it.
    const QString src = makeTree(dir,
                                 {
                                     {"vocabulary/FileInfo.h", {}},
                                     {"browser/Browser.h", {"icloud/Store.h"}},
                                     {"icloud/Store.h", {"transfer/Server.h"}},
                                     {"transfer/Server.h", {"browser/Browser.h"}},
                                     {"viewers/Viewer.h", {"browser/Browser.h"}}, // an arrow, but no cycle
                                 });
    // The arrows outside the table are reported one by one; the cycle once more, as a whole.
    const QStringList cycles = IncludeRules::violations(src).filter(QRegularExpression(QStringLiteral("^cycle")));
    ASSERT_EQ(cycles.size(), 1) << cycles.join('\n').toStdString();
    EXPECT_TRUE(cycles.first().startsWith(
        QLatin1String("cycle between system folders browser -> icloud -> transfer -> browser")))
        << cycles.first().toStdString();
}
