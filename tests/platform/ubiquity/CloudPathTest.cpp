// The one check every cloud drive path passes: text rules and symbolic links.
#include "HostilePaths.h"
#include "TestHome.h"

#include "platform/ubiquity/CloudPath.h"

#include <QDir>

#include <unistd.h>

using namespace platform;

class CloudPathTest : public TestHome {};

// Every hostile path fails both isValid and check, with the invalid-name code and a description
// free of NUL and line breaks so it fits one log line; odd but legal names pass as given.
TEST_F(CloudPathTest, RefusesHostilePathsWithAReasonAndKeepsOddNamesLiterally)
{
    for (const hostile::Case &c : hostile::paths()) {
        EXPECT_FALSE(CloudPath::isValid(c.path)) << c.what;
        const Error e = CloudPath::check(c.path);
        EXPECT_EQ(e.code, CloudPath::InvalidNameCode) << c.what;
        EXPECT_FALSE(e.description.contains(QChar(0))) << c.what;
        EXPECT_FALSE(e.description.contains(QLatin1Char('\n'))) << c.what;
    }
    for (const hostile::Case &c : hostile::literalNames())
        EXPECT_TRUE(CloudPath::isValid(c.path)) << c.what << ": " << CloudPath::problem(c.path).toStdString();
    EXPECT_TRUE(CloudPath::isValid(hostile::Docs + "sub/a b.txt"));
    EXPECT_TRUE(CloudPath::isValid(hostile::Folder + "/Documents"));
}

// Refused identifiers: empty, dot segments, leading or trailing dots, either path separator, a
// tilde, a space, and 256 characters; each also maps to no folder.
TEST_F(CloudPathTest, ContainerIdentifiers)
{
    for (const QString &bad :
         {QString(), QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a..b"),
          QStringLiteral(".a"), QStringLiteral("a."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral("a~b"), QStringLiteral("a b"), QString(256, QLatin1Char('a'))}) {
        EXPECT_TRUE(CloudPath::checkContainer(bad)) << bad.toStdString();
        EXPECT_TRUE(CloudPath::folderForIdentifier(bad).isEmpty()) << bad.toStdString();
    }
    // Hyphens, underscores and digits are allowed.
    EXPECT_FALSE(CloudPath::checkContainer(QStringLiteral("iCloud.org.example-1.Notes_2")));
    EXPECT_EQ(CloudPath::folderForIdentifier(QStringLiteral("iCloud.org.example.Notes")), hostile::Folder);
}

TEST_F(CloudPathTest, ALinkOnTheWayLeadsOutAndIsRefused)
{
    const QString root = home() + QStringLiteral("/root");
    const QString outside = makeFolder(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + "/" + hostile::Docs + "real"));
    // out links to a folder outside the root; in links to the relative sibling real, inside it.
    ASSERT_EQ(::symlink(outside.toUtf8().constData(), (root + "/" + hostile::Docs + "out").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("real", (root + "/" + hostile::Docs + "in").toUtf8().constData()), 0);

    EXPECT_TRUE(CloudPath::staysInside(root, hostile::Docs + "real/a.txt"));
    EXPECT_TRUE(CloudPath::staysInside(root, hostile::Docs + "new/deeper/a.txt")); // made as real folders
    EXPECT_FALSE(CloudPath::staysInside(root, hostile::Docs + "out/a.txt"));
    EXPECT_FALSE(CloudPath::staysInside(root, hostile::Docs + "out/new/a.txt"));
    // Even a link that stays inside is not followed: the engine never walks links.
    EXPECT_FALSE(CloudPath::staysInside(root, hostile::Docs + "in/a.txt"));
    // The link itself is the item (renaming over it replaces the link, not its target).
    EXPECT_TRUE(CloudPath::staysInside(root, hostile::Docs + "out"));
    // Climbing out of the root with .. is refused even with no link on the way.
    EXPECT_FALSE(CloudPath::staysInside(root, hostile::Docs + "../../x"));
}
