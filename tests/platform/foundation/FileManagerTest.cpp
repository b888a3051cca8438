#include "TestHome.h"

#include "platform/foundation/FileManager.h"

using namespace platform;

class FileManagerTest : public TestHome {};

TEST_F(FileManagerTest, CopyAndMoveNeverReplaceAndCopyWholeFolders)
{
    makeFile(QStringLiteral("src/a/one.txt"), "1");
    makeFile(QStringLiteral("src/two.txt"), "2");
    const QString existing = makeFile(QStringLiteral("taken.txt"), "keep");

    EXPECT_FALSE(FileManager::copyItem(docPath(QStringLiteral("src")), docPath(QStringLiteral("dst"))));
    EXPECT_EQ(readFile(docPath(QStringLiteral("dst/a/one.txt"))), "1");
    EXPECT_EQ(readFile(docPath(QStringLiteral("dst/two.txt"))), "2");

    const Error copyOver = FileManager::copyItem(docPath(QStringLiteral("src/two.txt")), existing);
    EXPECT_EQ(copyOver.code, Error::FileWriteFileExists);
    const Error moveOver = FileManager::moveItem(docPath(QStringLiteral("src/two.txt")), existing);
    EXPECT_EQ(moveOver.code, Error::FileWriteFileExists);
    EXPECT_EQ(readFile(existing), "keep");

    EXPECT_EQ(FileManager::moveItem(docPath(QStringLiteral("missing")), docPath(QStringLiteral("x"))).code,
              Error::FileNoSuchFile);
    EXPECT_FALSE(FileManager::removeItem(docPath(QStringLiteral("dst"))));
    EXPECT_FALSE(FileManager::exists(docPath(QStringLiteral("dst"))));
}

TEST_F(FileManagerTest, AttributesFollowSymbolicLinks)
{
    const QString folder = makeFolder(QStringLiteral("target"));
    const QString link = docPath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    const FileAttributes a = FileManager::attributes(link);
    EXPECT_TRUE(a.exists);
    EXPECT_TRUE(a.isDirectory);
    EXPECT_TRUE(a.isSymbolicLink);
    EXPECT_EQ(a.fileType, FileManager::TypeDirectory);
    EXPECT_FALSE(FileManager::attributes(docPath(QStringLiteral("none"))).exists);
}
