// Archives we create are accepted by unzip, 7z and bsdtar, and what they
// extract matches the original: names, content, modes, times, folders, links.
#include "ZipTestSupport.h"

#include "components/zip/ZipArchive.h"
#include "components/zip/ZipDirectory.h"
#include "components/zip/ZipError.h"
#include "components/zip/ZipExtractor.h"
#include "components/zip/ZipWriter.h"

#include "platform/foundation/AppHome.h"

#include <QDir>
#include <QFile>

#include <minizip/unzip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

using namespace brevane::zip;

namespace {

// makeTree builds the source tree for the archive tests; the extracted copies are compared with a
// snapshot of it.
class ZipCreateTest : public TestHome {
protected:
    // A tree with the cases that matter: UTF-8 names, unusual modes, an empty
    // folder, an empty file, a link, and a file large enough to be
    // compressed in several blocks.
    QString makeTree()
    {
        const QString root = makeFolder(QStringLiteral("Project"));
        makeFile(QStringLiteral("Project/readme.txt"), sampleText(5000, 1));
        // Non-ASCII names in both a folder and a file, so the UTF-8 flag and the listing are
        // checked on each.
        makeFile(QStringLiteral("Project/Ünïcødé façade/日本語.txt"), sampleText(300, 2));
        makeFile(QStringLiteral("Project/empty.txt"));
        makeFile(QStringLiteral("Project/big/notes.txt"), sampleText(3 * 1024 * 1024 + 12345, 3));
        makeFile(QStringLiteral("Project/run.sh"), "#!/bin/sh\necho hi\n");
        // An empty folder inside another, so both must be stored as folder entries of their own.
        makeFolder(QStringLiteral("Project/empty folder/inner"));
        makeFile(QStringLiteral("Project/private/secret.txt"), "keep\n");
        ::chmod(QFile::encodeName(root + "/run.sh").constData(), 0751);
        ::chmod(QFile::encodeName(root + "/private").constData(), 0700);
        ::chmod(QFile::encodeName(root + "/private/secret.txt").constData(), 0600);
        ::symlink("readme.txt", QFile::encodeName(root + "/link to readme").constData());
        const utimbuf old{946684800, 946684800}; // 2000-01-01
        ::utime(QFile::encodeName(root + "/readme.txt").constData(), &old);
        return root;
    }
};

TEST_F(ZipCreateTest, OtherProgramsAcceptTheArchiveAndExtractTheSameTree)
{
    const QString root = makeTree();
    const QString archive = docPath(QStringLiteral("Project.zip"));
    // create returns an error object that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(ZipArchive::create({root}, archive));

    // unzip -t and 7z t check every entry's data; bsdtar -tf only lists names, which are searched
    // for the UTF-8 path and the empty nested folder.
    const ProgramResult unzipTest = runProgram("unzip", {"-t", archive});
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.output.toStdString();
    const ProgramResult sevenTest = runProgram("7z", {"t", archive});
    EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.output.toStdString();
    const ProgramResult tarList = runProgram("bsdtar", {"-tf", archive});
    EXPECT_EQ(tarList.exitCode, 0) << tarList.output.toStdString();
    EXPECT_TRUE(tarList.output.contains("Project/Ünïcødé façade/日本語.txt")) << tarList.output.toStdString();
    EXPECT_TRUE(tarList.output.contains("Project/empty folder/inner/"));

    // Every name is flagged UTF-8 and every entry is marked as made on Unix.
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    std::vector<ZipEntry> entries;
    EXPECT_FALSE(ZipDirectory::read(ZipFdSource(fd, uint64_t(st.st_size)), entries));
    ::close(fd);
    // 13 entries: the Project folder plus readme, the UTF-8 folder and its file, empty.txt, big
    // and notes.txt, run.sh, the empty folder and inner, private and secret.txt, and the link.
    EXPECT_EQ(entries.size(), size_t(13));
    for (const ZipEntry &e : entries) {
        EXPECT_TRUE(e.flags & kFlagUtf8) << e.rawName.toStdString();
        // The high byte of version-made-by names the host system; Unix there means the external
        // attributes carry Unix modes.
        EXPECT_EQ(e.madeBy >> 8, kHostUnix) << e.rawName.toStdString();
    }

    // Readers built on minizip read every entry with a matching checksum.
    unzFile reader = unzOpen64(QFile::encodeName(archive).constData());
    ASSERT_NE(reader, nullptr);
    int read = 0;
    // Each entry is read to its end before closing, because minizip checks the CRC in
    // unzCloseCurrentFile only after the whole entry was read.
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        ASSERT_EQ(unzOpenCurrentFile(reader), UNZ_OK);
        char buffer[65536];
        while (unzReadCurrentFile(reader, buffer, sizeof buffer) > 0) {}
        EXPECT_EQ(unzCloseCurrentFile(reader), UNZ_OK) << read;
        ++read;
    }
    unzClose(reader);
    EXPECT_EQ(read, 13);

    const QMap<QString, TreeItem> original = snapshot(root);
    struct Extractor {
        const char *name;
        QString program;
        QStringList arguments;
    };
    const QString out = home() + "/out";
    // Each tool extracts into its own folder under out, so the three copies are compared with the
    // source snapshot separately.
    const Extractor extractors[] = {
        {"unzip", "unzip", {"-q", archive, "-d", out + "/unzip"}},
        {"bsdtar", "bsdtar", {"-xf", archive, "-C", out + "/bsdtar"}},
        {"7z", "7z", {"x", "-bd", "-o" + out + "/7z", archive}},
    };
    for (const Extractor &x : extractors) {
        SCOPED_TRACE(x.name);
        QDir().mkpath(out + "/" + x.name);
        const ProgramResult r = runProgram(x.program, x.arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        const QMap<QString, TreeItem> copy = snapshot(out + "/" + x.name + "/Project");
        EXPECT_EQ(copy.keys(), original.keys());
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            const TreeItem item = copy.value(it.key());
            EXPECT_TRUE(item == it.value()) << it.key().toStdString();
            // Times are compared for files only, and modes for everything but links, and never for
            // 7z.
            if (it->kind == 'f') {
                EXPECT_EQ(item.mtime, it->mtime) << it.key().toStdString();
            }
            if (it->kind != 'l' && QByteArray(x.name) != "7z") { // 7z applies its own umask
                EXPECT_EQ(item.mode, it->mode) << it.key().toStdString();
            }
        }
    }
    // The working file left nothing in the temporary folder.
    EXPECT_TRUE(entriesOf(platform::AppHome::temporaryDirectory()).isEmpty());
}

TEST_F(ZipCreateTest, FolderContentsAreStoredRelativeToTheFolder)
{
    const QString root = makeTree();
    const QString archive = docPath(QStringLiteral("contents.zip"));
    ASSERT_FALSE(ZipArchive::createFromFolderContents(root, archive));
    const ProgramResult list = runProgram("bsdtar", {"-tf", archive});
    ASSERT_EQ(list.exitCode, 0);
    // bsdtar prints one name per line; the names must be relative to the folder, and none may
    // contain Project.
    QStringList names = QString::fromUtf8(list.output).split('\n', Qt::SkipEmptyParts);
    names.sort();
    EXPECT_TRUE(names.contains("readme.txt"));
    EXPECT_TRUE(names.contains("empty folder/"));
    EXPECT_TRUE(names.filter("Project").isEmpty()) << list.output.toStdString();
}

TEST_F(ZipCreateTest, SeveralItemsKeepTheirNamesAndRoundTrip)
{
    const QString a = makeFile(QStringLiteral("a.txt"), sampleText(2000, 4));
    const QString b = makeFolder(QStringLiteral("b"));
    makeFile(QStringLiteral("b/c.txt"), "c\n");
    const QString archive = docPath(QStringLiteral("Archive.zip"));
    // A file and a folder are passed, and each becomes a top-level entry under its own name.
    ASSERT_FALSE(ZipArchive::create({a, b}, archive));
    const QString target = docPath(QStringLiteral("Archive"));
    ASSERT_FALSE(ZipArchive::extract(archive, target));
    EXPECT_EQ(readFile(target + "/a.txt"), readFile(a));
    EXPECT_EQ(readFile(target + "/b/c.txt"), QByteArray("c\n"));
}

TEST_F(ZipCreateTest, ExistingArchiveIsNeverReplaced)
{
    const QString file = makeFile(QStringLiteral("a.txt"), "new");
    const QString archive = makeFile(QStringLiteral("a.zip"), "precious");
    const platform::Error error = ZipArchive::create({file}, archive);
    EXPECT_EQ(error.code, platform::Error::FileWriteFileExists);
    EXPECT_EQ(readFile(archive), QByteArray("precious"));
    EXPECT_TRUE(entriesOf(platform::AppHome::temporaryDirectory()).isEmpty());
}

TEST_F(ZipCreateTest, MissingSourceFailsWithoutArchive)
{
    const QString archive = docPath(QStringLiteral("none.zip"));
    const platform::Error error = ZipArchive::create({docPath(QStringLiteral("missing.txt"))}, archive);
    EXPECT_TRUE(error.isError());
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(ZipCreateTest, CancelLeavesNoArchiveAndNoWorkingFile)
{
    makeFile(QStringLiteral("big/a.txt"), sampleText(6 * 1024 * 1024, 5));
    makeFile(QStringLiteral("big/b.txt"), sampleText(6 * 1024 * 1024, 6));
    std::atomic<bool> cancel{false};
    ZipOptions options;
    options.cancel = &cancel;
    // Cancels as soon as any bytes are reported, long before the 12 MiB of input (two files of 6
    // MiB) is written.
    options.progress = [&](const ZipProgress &p) {
        if (p.bytesDone > 0)
            cancel = true;
    };
    const QString archive = docPath(QStringLiteral("big.zip"));
    const platform::Error error = ZipArchive::create({docPath(QStringLiteral("big"))}, archive, options);
    EXPECT_TRUE(error.isUserCancelled()) << error.description.toStdString();
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(entriesOf(platform::AppHome::temporaryDirectory()).isEmpty());
}

// More than 65,535 entries need the Zip64 end records; written straight
// through the container writer to keep the test quick.
TEST_F(ZipCreateTest, ManyEntriesUseZip64EndRecords)
{
    const QString archive = home() + "/many.zip";
    // O_EXCL makes the open fail if the file already exists, so no earlier archive is reused.
    const int fd = ::open(QFile::encodeName(archive).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // 70,000 is 4,465 entries past 65,535.
    constexpr int count = 70000;
    {
        ZipWriter writer(fd);
        for (int i = 0; i < count; ++i) {
            const QByteArray data = QByteArray::number(i) + '\n';
            // Names are padded to six digits, so the last is many/069999; every entry is stored
            // uncompressed with the same time.
            const ZipWriter::Header header{"many/" + QByteArray::number(i).rightJustified(6, '0'), S_IFREG | 0644,
                                           1700000000, kMethodStored, uint64_t(data.size())};
            const uint32_t crc =
                uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
            // For stored data the CRC and both sizes are given to beginEntry, and finishEntry is
            // passed zeros.
            ASSERT_FALSE(writer.beginEntry(header, true, crc, data.size(), data.size()));
            ASSERT_FALSE(writer.write(data.constData(), data.size()));
            ASSERT_FALSE(writer.finishEntry(0, 0, 0));
        }
        ASSERT_FALSE(writer.finish());
    }
    ::close(fd);
    const ProgramResult unzipTest = runProgram("unzip", {"-tq", archive});
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.output.right(500).toStdString();
    const ProgramResult sevenTest = runProgram("7z", {"t", archive});
    EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.output.right(500).toStdString();
    const ProgramResult tarList = runProgram("bsdtar", {"-tf", archive});
    EXPECT_EQ(tarList.exitCode, 0);
    // bsdtar lists one line per entry, so the line count must equal the entry count.
    EXPECT_EQ(tarList.output.count('\n'), count);

    // Our own reader finds every entry through the Zip64 records.
    const int in = ::open(QFile::encodeName(archive).constData(), O_RDONLY);
    ASSERT_GE(in, 0);
    struct stat st;
    ::fstat(in, &st);
    const ZipFdSource source(in, uint64_t(st.st_size));
    std::vector<ZipEntry> entries;
    EXPECT_FALSE(ZipDirectory::read(source, entries));
    ASSERT_EQ(entries.size(), size_t(count));
    QByteArray last;
    EXPECT_FALSE(ZipExtractor::readEntry(source, entries.back(), 64, last));
    EXPECT_EQ(entries.back().rawName, QByteArray("many/069999"));
    EXPECT_EQ(last, QByteArray("69999\n"));
    ::close(in);
}

// A file that may pass 4 GiB gets a Zip64 local header before its size is
// known; the sizes are patched into it afterwards. A declared size makes
// the writer take that path without writing gigabytes.
TEST_F(ZipCreateTest, PatchedZip64LocalHeadersAreAccepted)
{
    const QString archive = home() + "/patched.zip";
    const int fd = ::open(QFile::encodeName(archive).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray text = sampleText(300000, 51);
    // Room for the largest deflate output of the 300,000-byte text, trimmed to the real size
    // afterwards.
    QByteArray packed(int(compressBound(uLong(text.size()))), Qt::Uninitialized);
    z_stream zs{};
    // Window bits of -15 give raw deflate with no zlib header, the form zip entries store.
    ASSERT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef *>(packed.data());
    zs.avail_out = uInt(packed.size());
    // A single Z_FINISH call suffices because the output buffer is compressBound in size.
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    {
        ZipWriter writer(fd);
        // Declares 5 << 30 bytes (5,368,709,120, that is 5 GiB), though only about 300 KB follow.
        const ZipWriter::Header header{"huge.txt", S_IFREG | 0644, 1700000000, kMethodDeflated, uint64_t(5) << 30};
        // With false, no CRC or sizes are given yet; finishEntry supplies the CRC and the
        // compressed and uncompressed sizes afterwards.
        ASSERT_FALSE(writer.beginEntry(header, false));
        ASSERT_FALSE(writer.write(packed.constData(), size_t(packed.size())));
        const auto crc = uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size())));
        ASSERT_FALSE(writer.finishEntry(crc, uint64_t(packed.size()), uint64_t(text.size())));
        ASSERT_FALSE(writer.finish());
    }
    ::close(fd);
    const ProgramResult unzipTest = runProgram("unzip", {"-t", archive});
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.output.toStdString();
    const ProgramResult sevenTest = runProgram("7z", {"t", archive});
    EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.output.toStdString();
    const QString target = home() + "/patched";
    ASSERT_FALSE(ZipArchive::extract(archive, target));
    // Extraction must go by the patched sizes, not the declared 5 GiB, to give back exactly the
    // text.
    EXPECT_EQ(readFile(target + "/huge.txt"), text);
}

} // namespace
