/*
 * Checks the delegate's naming and folder conventions: free names, copy and archive names, how a
 * name splits into base and extension, clearing the temporary and Inbox folders, the supported
 * document types, the small-phone test and the string helpers. Each test takes the shared delegate
 * from the fixture, makes files and folders through the fixture's helpers, calls one delegate
 * method and compares the bare name it returns. The `name` helper trims the documents folder from
 * a returned path, so expectations stay short relative names.
 */
#include "TestHome.h"

#include "app/BVDelegate.h"
#include "vocabulary/FileInfo.h"
#include "platform/foundation/PathName.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/WriterLock.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

class FileConventionsTest : public TestHome {
protected:
    BVDelegate *bv = BVDelegate::sharedBrevane();
    // Drops the documents path and the one separator after it, so "/h/Documents/a 1.txt" under
    // "/h/Documents" gives "a 1.txt"; the path must lie directly inside documents() for the cut to
    // be right.
    QString name(const QString &path) const { return path.mid(documents().size() + 1); }
};

TEST_F(FileConventionsTest, FreeNamesTakeTheLowestFreeNumber)
{
    // One free-name case; an entry in `existing` that ends in "/" is made as a folder, any other
    // as a file.
    struct Case {
        const char *name;
        QStringList existing;
        QString asked;
        QString expected;
    };
    const Case cases[] = {
        {"free name comes back unchanged", {}, QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {"taken gets 1", {QStringLiteral("a.txt")}, QStringLiteral("a.txt"), QStringLiteral("a 1.txt")},
        {"next after 1",
         {QStringLiteral("a.txt"), QStringLiteral("a 1.txt")},
         QStringLiteral("a.txt"),
         QStringLiteral("a 2.txt")},
        {"lowest free wins",
         {QStringLiteral("a.txt"), QStringLiteral("a 2.txt")},
         QStringLiteral("a.txt"),
         QStringLiteral("a 1.txt")},
        {"no extension", {QStringLiteral("Notes/")}, QStringLiteral("Notes"), QStringLiteral("Notes 1")},
        {"a folder takes the name too",
         {QStringLiteral("Report.pdf/")},
         QStringLiteral("Report.pdf"),
         QStringLiteral("Report 1.pdf")},
        {"several dots",
         {QStringLiteral("v1.2.tar.gz")},
         QStringLiteral("v1.2.tar.gz"),
         QStringLiteral("v1.2.tar 1.gz")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an emptied documents folder, so files made for one case cannot
        // take a name in the next.
        QDir(documents()).removeRecursively();
        QDir().mkpath(documents());
        for (const QString &e : c.existing)
            e.endsWith(QLatin1Char('/')) ? void(makeFolder(e.chopped(1))) : void(makeFile(e));
        // In "lowest free wins", with "a.txt" and "a 2.txt" taken, the search starts again at 1
        // and returns "a 1.txt" rather than one past the highest number.
        const QUrl got = bv->getUniqueName(QUrl::fromLocalFile(docPath(c.asked)));
        EXPECT_EQ(name(got.toLocalFile()), c.expected);
    }
}

// The same base and extension split must hold in the path helpers, in a cell's shown name, in free
// names and in copy names, so the number or "copy" always lands between base and last extension.
TEST_F(FileConventionsTest, ExtensionsFollowOneRuleInNamesCellsAndNumbering)
{
    // Leading dots start a name: they never begin an extension.
    struct Case {
        QString name;
        QString base;
        QString extension;
        QString taken; // the free name once `name` is taken
        // The expected copy name for `name`.
        QString copy;
    };
    const Case cases[] = {
        {".profile", ".profile", "", ".profile 1", ".profile copy"},
        {"a.tar.gz", "a.tar", "gz", "a.tar 1.gz", "a.tar copy.gz"},
        {"archive.", "archive.", "", "archive. 1", "archive. copy"},
        {"..x", "..x", "", "..x 1", "..x copy"},
        {"x", "x", "", "x 1", "x copy"},
        {"a.b.c", "a.b", "c", "a.b 1.c", "a.b copy.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(platform::PathName::baseName(c.name), c.base);
        EXPECT_EQ(platform::PathName::extension(c.name), c.extension);
        auto entry = FileInfo::create();
        entry->URL = QUrl::fromLocalFile(docPath(c.name));
        EXPECT_EQ(entry->nameText(false), c.base) << "the cell's name with extensions hidden";
        // The file is made under the asked name so the free name must step round it; names differ
        // between cases, so files left from earlier cases do not interfere.
        const QString path = makeFile(c.name);
        EXPECT_EQ(name(bv->getUniqueName(QUrl::fromLocalFile(path)).toLocalFile()), c.taken);
        EXPECT_EQ(name(bv->copyName(path)), c.copy);
    }
}

TEST_F(FileConventionsTest, CopyAndArchiveNames)
{
    const QString x = makeFile(QStringLiteral("x.png"));
    // "copy" goes before the extension; once "x copy.png" exists the number is added after "copy",
    // giving "x copy 1.png".
    EXPECT_EQ(name(bv->copyName(x)), QStringLiteral("x copy.png"));
    makeFile(QStringLiteral("x copy.png"));
    EXPECT_EQ(name(bv->copyName(x)), QStringLiteral("x copy 1.png"));
    const QString notes = makeFile(QStringLiteral("Notes"));
    EXPECT_EQ(name(bv->copyName(notes)), QStringLiteral("Notes copy"));

    const QString photos = makeFolder(QStringLiteral("Photos"));
    // One item is archived under its own name plus ".zip"; with the three items below, the name
    // falls back to "Archive.zip", and both take a number when taken.
    EXPECT_EQ(name(bv->archiveName(documents(), {photos})), QStringLiteral("Photos.zip"));
    makeFile(QStringLiteral("Photos.zip"));
    EXPECT_EQ(name(bv->archiveName(documents(), {photos})), QStringLiteral("Photos 1.zip"));
    const QStringList three{x, notes, photos};
    EXPECT_EQ(name(bv->archiveName(documents(), three)), QStringLiteral("Archive.zip"));
    makeFile(QStringLiteral("Archive.zip"));
    EXPECT_EQ(name(bv->archiveName(documents(), three)), QStringLiteral("Archive 1.zip"));
}

TEST_F(FileConventionsTest, ClearingTheTemporaryFolderKeepsOnlyPasteboardImages)
{
    const QString tmp = bv->temporaryDirectory();
    ASSERT_TRUE(tmp.endsWith(QLatin1Char('/')));
    // The folder must lie under the test's home, so clearing it cannot touch files outside.
    ASSERT_TRUE(tmp.startsWith(home())); // the app's own, never the system's
    for (const char *f : {"pasteboard.jpg", "old-pasteboard.jpg.bak", "mail.zip", "x.txt"})
        makeFile(tmp + QString::fromLatin1(f), "data");
    makeFile(tmp + QStringLiteral("folder/inner.txt"), "data");
    // An archive an action is writing there is held by it, and stays.
    const int writer = platform::WriterLock::createFile(QFile::encodeName(tmp + QStringLiteral("zip-live")));
    ASSERT_GE(writer, 0);
    // Of the files made here, only the two pasteboard images and the held archive stay;
    // "mail.zip", "x.txt" and the folder with its file go.
    bv->clearTmpDirectory();
    QStringList left = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("old-pasteboard.jpg.bak"), QStringLiteral("pasteboard.jpg"),
                                 QStringLiteral("zip-live")}));
    ::close(writer);
    // Once the lock is closed the same file is no longer kept and goes on the next clear.
    bv->clearTmpDirectory();
    EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("zip-live")));
}

TEST_F(FileConventionsTest, ClearingTheInboxKeepsTheInboxFolder)
{
    makeFile(QStringLiteral("Inbox/a.pdf"));
    makeFile(QStringLiteral("Inbox/sub/b.txt"));
    // The files and subfolder inside Inbox go, the folder itself stays.
    bv->clearInboxDirectory();
    EXPECT_TRUE(QDir(docPath(QStringLiteral("Inbox"))).exists());
    EXPECT_TRUE(QDir(docPath(QStringLiteral("Inbox"))).isEmpty());
    QDir(docPath(QStringLiteral("Inbox"))).removeRecursively();
    bv->clearInboxDirectory(); // no Inbox at all: nothing happens
}

TEST_F(FileConventionsTest, SupportedTypesAndSmallPhone)
{
    const QStringList types = BVDelegate::fp_supportedDocumentTypesAll();
    // The list has 98 identifiers and none is empty.
    EXPECT_EQ(types.size(), 98);
    EXPECT_FALSE(types.contains(QString())); // every constant has its identifier
    EXPECT_TRUE(types.contains(QStringLiteral("public.item")));
    EXPECT_EQ(types.first(), QStringLiteral("com.apple.alias-file"));
    EXPECT_EQ(types.last(), QStringLiteral("public.zip-archive"));

    using platform::Device;
    // These device setters are static, so the values persist; the last lines restore a pad at 1024
    // by 768 for later tests in the process.
    Device::setIdiom(Device::Idiom::Pad);
    Device::setScreenSize(320, 480);
    EXPECT_FALSE(BVDelegate::smallPhone());
    Device::setIdiom(Device::Idiom::Phone);
    // Only the phone idiom at 320 by 480 counts as small; the same size on a pad, or a phone at
    // 375 by 667, does not.
    EXPECT_TRUE(BVDelegate::smallPhone());
    Device::setScreenSize(375, 667);
    EXPECT_FALSE(BVDelegate::smallPhone());
    Device::setIdiom(Device::Idiom::Pad);
    Device::setScreenSize(1024, 768);
}

TEST_F(FileConventionsTest, StringHelpers)
{
    // The five code units "a\0b\0c" lose both NUL characters and give "abc".
    EXPECT_EQ(BVDelegate::cleanString(QString::fromUtf8("a\0b\0c", 5)), QStringLiteral("abc"));
    // The match ignores case: "REP" is found in "my report".
    EXPECT_TRUE(BVDelegate::Contains(QStringLiteral("REP"), QStringLiteral("my report")));
    EXPECT_FALSE(BVDelegate::Contains(QStringLiteral("xyz"), QStringLiteral("my report")));
    // The extension is matched without regard to case, so ".PDF" gives the PDF type.
    EXPECT_EQ(bv->UTIForURL(QUrl::fromLocalFile(QStringLiteral("/a/B.PDF"))), QStringLiteral("com.adobe.pdf"));
}
