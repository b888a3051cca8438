// The sweep of extraction work folders: only our exact names, only folders,
// only unheld ones (however young), never through a symbolic link, within bounds.
#include "ZipTestSupport.h"

#include "components/zip/ZipLeftovers.h"
#include "platform/foundation/WriterLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brevane::zip;

namespace {

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

class ZipLeftoversTest : public TestHome {
protected:
    // A work folder as an extraction leaves it: files, a folder, a read-only folder.
    QString makeLeftover(const QString &relative)
    {
        makeFile(relative + "/a.txt", "a");
        makeFile(relative + "/locked/b.txt", "b");
        ::chmod(QFile::encodeName(docPath(relative + "/locked")).constData(), 0500);
        return docPath(relative);
    }
};

TEST(ZipLeftoverNames, OnlyTheExactFormMatches)
{
    struct Case {
        QByteArray name;
        bool matches;
    };
    const Case cases[] = {
        {".Photos.unzip-a1B2c3", true},      {".a.b.zip.unzip-ZZZZZZ", true},
        {". .unzip-000000", true},           {"Photos.unzip-a1B2c3", false}, // not hidden
        {"..unzip-a1B2c3", false},                                           // no name
        {".Photos.unzip-a1B2c", false},                                      // five random characters
        {".Photos.unzip-a1B2c34", false},                                    // seven
        {".Photos.unzip-a1B2-3", false},                                     // not from mkdtemp
        {".Photos.unzip-a1B2c3.txt", false}, {".Photos.part-1234", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZipLeftovers::isWorkFolderName(c.name), c.matches) << c.name.constData();
    // What the extraction really creates matches.
    QTemporaryDir dir;
    QByteArray made = ZipLeftovers::workFolderTemplate(QFile::encodeName(dir.path()) + "/Holiday Photos");
    ASSERT_TRUE(::mkdtemp(made.data()));
    EXPECT_TRUE(ZipLeftovers::isWorkFolderName(made.mid(made.lastIndexOf('/') + 1))) << made.constData();
}

TEST_F(ZipLeftoversTest, RemovesOnlyAbandonedWorkFoldersAndFollowsNoLink)
{
    const QString top = makeLeftover(".Top.unzip-aaaaaa");
    const QString deep = makeLeftover("a/b/.Deep.unzip-Bb0000");
    const QString notHidden = makeLeftover("Photos.unzip-a1B2c3");
    const QString plainFile = makeFile("a/.file.unzip-cccccc", "mine");
    const QString user = makeFile("a/.config/settings.txt", "keep");
    // A link with a work folder's name, and a link to a folder holding one.
    const QString outside = home() + "/outside";
    QDir().mkpath(outside + "/.Far.unzip-dddddd");
    QFile::link(outside, docPath(".Link.unzip-eeeeee"));
    QFile::link(outside, docPath("a/into-outside"));

    EXPECT_EQ(ZipLeftovers::sweep(documents()), 2);
    EXPECT_FALSE(exists(top));
    EXPECT_FALSE(exists(deep));
    EXPECT_TRUE(exists(notHidden + "/a.txt"));
    EXPECT_EQ(readFile(plainFile), QByteArray("mine"));
    EXPECT_EQ(readFile(user), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(docPath(".Link.unzip-eeeeee")).isSymLink());
    EXPECT_TRUE(exists(outside + "/.Far.unzip-dddddd"));
}

TEST_F(ZipLeftoversTest, KeepsHeldFoldersOnly)
{
    // An extraction in progress holds its folder; once it lets go (or its
    // process dies), the folder goes at the next sweep, however young.
    QByteArray made = ZipLeftovers::workFolderTemplate(QFile::encodeName(docPath("Busy")));
    const int held = platform::WriterLock::createTemporaryFolder(made);
    ASSERT_GE(held, 0);
    makeFile(QString::fromUtf8(made) + "/a.txt", "a");
    EXPECT_EQ(ZipLeftovers::sweep(documents()), 0);
    EXPECT_TRUE(exists(QString::fromUtf8(made) + "/a.txt"));
    ::close(held);
    EXPECT_EQ(ZipLeftovers::sweep(documents()), 1);
    EXPECT_FALSE(exists(QString::fromUtf8(made)));
}

TEST_F(ZipLeftoversTest, StaysWithinItsBounds)
{
    const QString shallow = makeLeftover("1/2/.Shallow.unzip-gggggg");
    const QString tooDeep = makeLeftover("1/2/3/.Deep.unzip-hhhhhh");
    ZipLeftovers::Bounds depth;
    depth.maxDepth = 2;
    EXPECT_EQ(ZipLeftovers::sweep(documents(), depth), 1);
    EXPECT_FALSE(exists(shallow));
    EXPECT_TRUE(exists(tooDeep + "/a.txt"));

    // A crowded folder uses up the count before the walk reaches below it.
    for (int i = 0; i < 50; ++i)
        makeFile(QStringLiteral("crowded/f%1").arg(i));
    const QString below = makeLeftover("crowded/sub/.Below.unzip-iiiiii");
    ZipLeftovers::Bounds count;
    count.maxItems = 20;
    EXPECT_EQ(ZipLeftovers::sweep(docPath("crowded"), count), 0);
    EXPECT_TRUE(exists(below + "/a.txt"));
    EXPECT_EQ(ZipLeftovers::sweep(docPath("crowded")), 1);
}

} // namespace
