/*
 * Tests FileManager copying, moving, removing and attribute reading, and ItemCopier's copy of a
 * whole tree in pieces. A copy or move onto an existing item fails with FileWriteFileExists and
 * leaves that item unchanged, and a missing source gives FileNoSuchFile. One ItemCopier serves
 * three copies in a row, with its progress and cancel members reassigned between runs, so each run
 * uses what was set just before it.
 */
#include "TestHome.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/ItemCopier.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

using namespace platform;

class FileManagerTest : public TestHome {};

TEST_F(FileManagerTest, CopyAndMoveNeverReplaceAndCopyWholeFolders)
{
    makeFile(QStringLiteral("src/a/one.txt"), "1");
    makeFile(QStringLiteral("src/two.txt"), "2");
    const QString existing = makeFile(QStringLiteral("taken.txt"), "keep");

    // An Error that tests false means success; copying a folder brings its nested folders and
    // files along.
    EXPECT_FALSE(FileManager::copyItem(docPath(QStringLiteral("src")), docPath(QStringLiteral("dst"))));
    EXPECT_EQ(readFile(docPath(QStringLiteral("dst/a/one.txt"))), "1");
    EXPECT_EQ(readFile(docPath(QStringLiteral("dst/two.txt"))), "2");

    const Error copyOver = FileManager::copyItem(docPath(QStringLiteral("src/two.txt")), existing);
    EXPECT_EQ(copyOver.code, Error::FileWriteFileExists);
    const Error moveOver = FileManager::moveItem(docPath(QStringLiteral("src/two.txt")), existing);
    EXPECT_EQ(moveOver.code, Error::FileWriteFileExists);
    // Both refused attempts left the taken file's content as it was.
    EXPECT_EQ(readFile(existing), "keep");

    EXPECT_EQ(FileManager::moveItem(docPath(QStringLiteral("missing")), docPath(QStringLiteral("x"))).code,
              Error::FileNoSuchFile);
    // Removing takes the whole copied tree, not just an empty folder.
    EXPECT_FALSE(FileManager::removeItem(docPath(QStringLiteral("dst"))));
    EXPECT_FALSE(FileManager::exists(docPath(QStringLiteral("dst"))));
}

TEST_F(FileManagerTest, AttributesFollowSymbolicLinks)
{
    const QString folder = makeFolder(QStringLiteral("target"));
    const QString link = docPath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    // On a link, exists and isDirectory describe the target folder, while isSymbolicLink still
    // reports the link itself.
    const FileAttributes a = FileManager::attributes(link);
    EXPECT_TRUE(a.exists);
    EXPECT_TRUE(a.isDirectory);
    EXPECT_TRUE(a.isSymbolicLink);
    EXPECT_EQ(a.fileType, FileManager::TypeDirectory);
    EXPECT_FALSE(FileManager::attributes(docPath(QStringLiteral("none"))).exists);
}

// A copy in pieces: the same tree (links as links), progress that ends at the
// total, and nothing left when it is cancelled midway or fails.
TEST_F(FileManagerTest, ItemCopierCopiesInPiecesAndLeavesNothingWhenStopped)
{
    QByteArray big(9 << 20, 'b'); // three pieces
    makeFile(QStringLiteral("src/big.bin"), big);
    makeFile(QStringLiteral("src/deep/small.txt"), "small");
    // The link's target is relative, so the copied link resolves inside the copy, which the check
    // at the copy/link read confirms.
    ASSERT_TRUE(QFile::link(QStringLiteral("deep/small.txt"), docPath(QStringLiteral("src/link"))));

    platform::ItemCopier copier;
    QList<qint64> seen;
    qint64 total = 0;
    copier.progress = [&](qint64 done, qint64 all) {
        seen << done;
        total = all;
    };
    ASSERT_FALSE(copier.copy(docPath(QStringLiteral("src")), docPath(QStringLiteral("copy"))));
    EXPECT_EQ(readFile(docPath(QStringLiteral("copy/big.bin"))), big);
    EXPECT_EQ(readFile(docPath(QStringLiteral("copy/deep/small.txt"))), QByteArray("small"));
    EXPECT_TRUE(QFileInfo(docPath(QStringLiteral("copy/link"))).isSymLink());
    EXPECT_EQ(readFile(docPath(QStringLiteral("copy/link"))), QByteArray("small")) << "a link within the copy";
    // Total counts file bytes only: 9 << 20 = 9437184 for big.bin plus 5 for small.txt gives
    // 9437189; the link adds nothing.
    EXPECT_EQ(total, big.size() + 5);
    // Progress is reported at least three times, and the last report equals the total.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.last(), total);

    // Cancelled after the first piece: nothing of the copy stays.
    std::atomic<bool> cancel{false};
    copier.cancel = &cancel;
    // The first progress report sets the flag, so the copy stops after its first piece and must
    // remove what it had made.
    copier.progress = [&](qint64, qint64) { cancel = true; };
    EXPECT_TRUE(copier.copy(docPath(QStringLiteral("src")), docPath(QStringLiteral("stopped"))).isUserCancelled());
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("stopped"))));

    // An existing target is refused and left as it is.
    cancel = false;
    // With no progress callback the copier still runs.
    copier.progress = nullptr;
    // The first run made copy, so this call returns an error, and the next check shows the old
    // tree is untouched.
    EXPECT_TRUE(copier.copy(docPath(QStringLiteral("src")), docPath(QStringLiteral("copy"))));
    EXPECT_EQ(readFile(docPath(QStringLiteral("copy/deep/small.txt"))), QByteArray("small"));
}
