// Archives made by zip, 7z and bsdtar, deflated and stored, extract to the
// same bytes; the destination appears only when the extraction is complete.
#include "ZipTestSupport.h"

#include "components/zip/ZipArchive.h"
#include "components/zip/ZipError.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace brevane::zip;

namespace {

// Fixture whose makeSource fills the documents folder with a Source tree for the round-trip test.
class ZipExtractTest : public TestHome {
protected:
    // Returns the Source root, holding a file just over 1.5 MB, names with non-ASCII characters
    // and a space, a four-level path, an empty file, 70000 binary bytes, an empty folder and a
    // file of mode 0750.
    QString makeSource()
    {
        const QString root = makeFolder(QStringLiteral("Source"));
        makeFile(QStringLiteral("Source/long.txt"), sampleText(1536 * 1024 + 77, 11));
        makeFile(QStringLiteral("Source/Größe/résumé ✓.txt"), sampleText(900, 12));
        makeFile(QStringLiteral("Source/deep/er/still/file.txt"), sampleText(10, 13));
        makeFile(QStringLiteral("Source/empty.txt"));
        QByteArray binary;
        // Each byte is the low eight bits of (i * 7919) >> 3; for i = 1 that is 989, stored as
        // 221, so the bytes vary rather than repeat.
        for (int i = 0; i < 70000; ++i)
            binary += char((i * 7919) >> 3);
        makeFile(QStringLiteral("Source/data.bin"), binary);
        // Only archives that keep folder entries can bring this empty folder back.
        makeFolder(QStringLiteral("Source/nothing here"));
        ::chmod(QFile::encodeName(root + "/data.bin").constData(), 0750);
        return root;
    }
};

TEST_F(ZipExtractTest, ArchivesOfOtherProgramsExtractByteIdentical)
{
    const QString source = makeSource();
    // Snapshot keyed by path relative to Source, each item compared by kind, content and mode.
    const QMap<QString, TreeItem> original = snapshot(source);
    struct Maker {
        const char *name;
        QString program;
        QStringList arguments; // the archive path is appended where %A stands
        // False for the 7z makers, whose archives are not expected to carry these modes, so modes
        // are not compared for them.
        bool keepsModes;
        // False only for zip -D, which writes no folder entries.
        bool keepsEmptyFolders = true;
    };
    const Maker makers[] = {
        {"zip deflate", "zip", {"-qr", "%A", "Source"}, true},
        {"zip stored", "zip", {"-qr0", "%A", "Source"}, true},
        {"zip forced zip64", "zip", {"-qr", "-fz", "%A", "Source"}, true},
        {"zip without folder entries", "zip", {"-qrD", "%A", "Source"}, true, false},
        {"7z deflate", "7z", {"a", "-tzip", "-bd", "-mm=Deflate", "%A", "Source"}, false},
        {"7z stored", "7z", {"a", "-tzip", "-bd", "-mx=0", "%A", "Source"}, false},
        {"bsdtar deflate", "bsdtar", {"--format", "zip", "-cf", "%A", "Source"}, true},
        {"bsdtar stored",
         "bsdtar",
         {"--format", "zip", "--options", "zip:compression=store", "-cf", "%A", "Source"},
         true},
    };
    // n gives each maker its own archive and output, made1.zip with out1 and so on.
    int n = 0;
    for (const Maker &m : makers) {
        SCOPED_TRACE(m.name);
        const QString archive = home() + QStringLiteral("/made%1.zip").arg(++n);
        QStringList arguments = m.arguments;
        // replaceInStrings substitutes inside every argument, so %A becomes the archive path
        // wherever it stands.
        arguments.replaceInStrings("%A", archive);
        // Run in the documents folder, so every entry name begins with Source/.
        const ProgramResult made = runProgram(m.program, arguments, documents());
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

        const QString target = home() + QStringLiteral("/out%1").arg(n);
        const platform::Error error = ZipArchive::extract(archive, target);
        ASSERT_FALSE(error) << error.description.toStdString();
        // The archive's top folder is Source, so the copy is compared one level below the target.
        const QMap<QString, TreeItem> copy = snapshot(target + "/Source");
        QMap<QString, TreeItem> expected = original;
        if (!m.keepsEmptyFolders)
            expected.remove(QStringLiteral("nothing here"));
        EXPECT_EQ(copy.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Without folder entries, folders are recreated from file paths, so their items are
            // skipped.
            if (!m.keepsEmptyFolders && it->kind == 'd')
                continue; // folders made for their files get default modes
            EXPECT_TRUE(copy.value(it.key()) == it.value()) << it.key().toStdString();
            if (m.keepsModes) {
                EXPECT_EQ(copy.value(it.key()).mode, it->mode) << it.key().toStdString();
            }
        }
        // A successful extraction leaves no .unzip- work folder beside the target.
        EXPECT_EQ(entriesOf(home()).filter(".unzip-").size(), 0);
    }
}

TEST_F(ZipExtractTest, InTreeLinksAreRecreatedAsLinks)
{
    // The tree gets a relative link to a file and a link from docs/self back to docs itself, a
    // loop the extraction must copy as a link.
    makeFile(QStringLiteral("L/docs/a.txt"), "a\n");
    ::symlink("docs/a.txt", QFile::encodeName(docPath("L/shortcut")).constData());
    ::symlink("../docs", QFile::encodeName(docPath("L/docs/self")).constData());
    const QString archive = home() + "/links.zip";
    // zip -y stores links as links instead of the files they point to.
    ASSERT_EQ(runProgram("zip", {"-qry", archive, "L"}, documents()).exitCode, 0);
    const QString target = home() + "/links";
    ASSERT_FALSE(ZipArchive::extract(archive, target));
    // symLinkTarget returns an absolute path, so it must equal the absolute path of the copied
    // file.
    EXPECT_EQ(QFile::symLinkTarget(target + "/L/shortcut"), QFileInfo(target + "/L/docs/a.txt").absoluteFilePath());
    EXPECT_EQ(readFile(target + "/L/shortcut"), QByteArray("a\n"));
    EXPECT_TRUE(QFileInfo(target + "/L/docs/self").isSymLink());
}

TEST_F(ZipExtractTest, ExistingDestinationIsRefusedAndKept)
{
    const QString file = makeFile(QStringLiteral("a.txt"), "a");
    const QString archive = docPath(QStringLiteral("a.zip"));
    // A false Error means success.
    ASSERT_FALSE(ZipArchive::create({file}, archive));
    const QString target = makeFile(QStringLiteral("a/keep.txt"), "mine");
    // The destination a already exists with a file in it, so the extraction must refuse it.
    const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("a")));
    EXPECT_EQ(error.code, platform::Error::FileWriteFileExists);
    EXPECT_EQ(entriesOf(docPath(QStringLiteral("a"))), QStringList{"keep.txt"});
    EXPECT_EQ(readFile(target), QByteArray("mine"));
}

TEST_F(ZipExtractTest, CancelLeavesNoFolder)
{
    // A 12 MB file, so the first progress report with bytes done comes while data remains to
    // extract.
    makeFile(QStringLiteral("big/a.txt"), sampleText(12 * 1024 * 1024, 21));
    const QString archive = home() + "/big.zip";
    ASSERT_FALSE(ZipArchive::create({docPath(QStringLiteral("big"))}, archive));
    const QStringList before = entriesOf(documents());
    std::atomic<bool> cancel{false};
    ZipOptions options;
    options.cancel = &cancel;
    // Cancel as soon as any bytes are reported done.
    options.progress = [&](const ZipProgress &p) {
        if (p.bytesDone > 0)
            cancel = true;
    };
    const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("out")), options);
    EXPECT_TRUE(error.isUserCancelled()) << error.description.toStdString();
    // Neither out nor any work folder remains in the documents folder.
    EXPECT_EQ(entriesOf(documents()), before);
}

TEST_F(ZipExtractTest, DamagedArchivesFailCleanly)
{
    const QString source = makeFile(QStringLiteral("in/text.txt"), sampleText(200000, 31));
    const QString good = home() + "/good.zip";
    ASSERT_FALSE(ZipArchive::create({docPath(QStringLiteral("in"))}, good));
    const QByteArray bytes = readFile(good);
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile f(home() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    QByteArray flipped = bytes;
    // XOR with 0x55 always changes the byte; it lies 517 bytes after the first occurrence of the
    // name.
    flipped[bytes.indexOf("text.txt") + 8 + 9 + 500] = flipped[bytes.indexOf("text.txt") + 8 + 9 + 500] ^ 0x55;
    struct Case {
        const char *name;
        QByteArray data;
    };
    const Case cases[] = {
        {"not an archive", QByteArray("hello, this is text and no zip at all")},
        {"truncated", bytes.left(bytes.size() / 2)},
        {"end record only", bytes.right(22)},
        {"damaged data", flipped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = write(QStringLiteral("bad.zip"), c.data);
        const QStringList before = entriesOf(documents());
        const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("bad")));
        // Every case fails in the zip domain with a description, and nothing is added to the
        // documents folder.
        EXPECT_EQ(error.domain, ZipError::Domain) << error.description.toStdString();
        EXPECT_FALSE(error.description.isEmpty());
        EXPECT_EQ(entriesOf(documents()), before);
    }
    // The path is not needed after the archive is made.
    Q_UNUSED(source);
}

} // namespace
