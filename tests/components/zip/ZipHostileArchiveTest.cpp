// Archives built byte by byte to lie: entries sharing one stream, sizes that
// lie, names that repeat, directories cut short, flags set in one header only.
// Each is refused before anything is written, or (when only the data can
// tell) fails without keeping anything and without writing past what the
// entry declared. The size limits refuse bombs and still let an honest
// gigabyte of zeros through.
#include "ZipRawArchive.h"
#include "ZipTestSupport.h"

#include "components/zip/ZipArchive.h"
#include "components/zip/ZipDirectory.h"
#include "components/zip/ZipError.h"
#include "components/zip/ZipExtractor.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>

using namespace brevane::zip;

namespace {

class ZipHostileArchiveTest : public TestHome {
protected:
    QString write(const QByteArray &bytes)
    {
        const QString path = home() + "/hostile.zip";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Limits scaled down 64 times, so that megabytes stand for gigabytes.
    static ZipLimits smallLimits()
    {
        ZipLimits limits;
        limits.maxTotalBytes = uint64_t(1) << 30;
        limits.ratioCheckedAbove = uint64_t(64) << 20;
        limits.maxRatio = 200;
        return limits;
    }
};

TEST_F(ZipHostileArchiveTest, HostileArchivesAreRefusedAndLeaveNothing)
{
    const QByteArray text = sampleText(3 << 20, 7);
    const RawEntry zeros = deflatedZeros("zeros.bin", uint64_t(80) << 20); // 80 MB from about 80 KB
    const RawEntry shared = deflatedZeros("zeros.bin", uint64_t(8) << 20);
    std::vector<RawEntry> sharing{shared};
    for (int i = 1; i < 20; ++i) {
        RawEntry alias = shared;
        alias.name = "copy" + QByteArray::number(i) + ".bin";
        alias.sharesDataOf = 0;
        sharing.push_back(alias);
    }
    RawEntry intoDirectory = stored("a.txt", "abc");
    intoDirectory.compressedExtra = 20;
    RawEntry claimsMore = deflated("more.txt", text);
    claimsMore.declaredSize = uint64_t(text.size()) * 2;
    RawEntry impossible = deflated("impossible.txt", "tiny");
    impossible.declaredSize = 1u << 30;
    RawEntry lockedLocally = stored("secret.txt", "hidden");
    lockedLocally.localFlags |= kFlagEncrypted;
    RawEntry lockedCentrally = stored("secret.txt", "hidden");
    lockedCentrally.centralFlags |= kFlagEncrypted;
    RawEntry storedLie = stored("stored.txt", "0123456789");
    storedLie.declaredSize = 100;

    const QByteArray good = buildZip({stored("one.txt", "1"), stored("two.txt", "22"), stored("three.txt", "333")});
    const qsizetype directory = good.indexOf("PK\x01\x02");
    QByteArray shortDirectory = good.left(directory) + good.mid(directory, 46 + 7);
    shortDirectory += good.right(22);
    shortDirectory[shortDirectory.size() - 22 + 12] = char(46 + 7); // directory size: one entry, three counted
    shortDirectory[shortDirectory.size() - 22 + 13] = 0;

    ZipLimits ratio = smallLimits();
    ZipLimits total = smallLimits();
    total.maxTotalBytes = uint64_t(32) << 20;
    ZipLimits few;
    few.maxEntries = 2;
    ZipLimits noRoom;
    noRoom.keepFreeBytes = uint64_t(1) << 60;

    struct Case {
        const char *name;
        QByteArray archive;
        ZipLimits limits;
        QString domain;
        int code;
        const char *says; // part of the message
    };
    const QString zip = ZipError::Domain;
    const Case cases[] = {
        {"twenty entries sharing one stream", buildZip(sharing), {}, zip, ZipError::OverlappingEntries, "overlap"},
        {"entry running into the directory", buildZip({intoDirectory}), {}, zip, ZipError::Corrupt, "directory"},
        {"ratio past the limit", buildZip({zeros}), ratio, zip, ZipError::TooLarge, "at most 200 times"},
        {"total past the limit", buildZip({zeros}), total, zip, ZipError::TooLarge, "larger than 32 MB"},
        {"more entries than the limit", good, few, zip, ZipError::TooLarge, "more than 2 entries"},
        {"more than the disk holds", buildZip({stored("a.txt", "abc")}), noRoom, zip, ZipError::TooLarge, "free"},
        {"declared size larger than the data", buildZip({claimsMore}), {}, zip, ZipError::Corrupt, "size"},
        {"declared size no deflate can reach", buildZip({impossible}), {}, zip, ZipError::Corrupt, "declares"},
        {"stored entry of two sizes", buildZip({storedLie}), {}, zip, ZipError::Corrupt, "inconsistent"},
        {"duplicate names",
         buildZip({stored("a.txt", "first"), stored("b.txt", "b"), stored("./a.txt", "second")}),
         {},
         zip,
         ZipError::ConflictingEntries,
         "more than once"},
        {"file and folder of one name",
         buildZip({stored("a", "file"), stored("a/b.txt", "inside")}),
         {},
         zip,
         ZipError::ConflictingEntries,
         "both a file and a folder"},
        {"escaping entry",
         buildZip({stored("ok.txt", "ok"), stored("../evil.txt", "x")}),
         {},
         zip,
         ZipError::UnsafeEntry,
         "outside"},
        {"truncated directory", shortDirectory, {}, zip, ZipError::Corrupt, "directory"},
        {"directory cut off with the end", good.left(directory + 60), {}, zip, ZipError::NotAnArchive, "not a zip"},
        {"encrypted in the local header only",
         buildZip({stored("a.txt", "a"), lockedLocally}),
         {},
         zip,
         ZipError::Encrypted,
         "encrypted"},
        {"encrypted in the directory only",
         buildZip({stored("a.txt", "a"), lockedCentrally}),
         {},
         zip,
         ZipError::Encrypted,
         "encrypted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = write(c.archive);
        const QMap<QString, TreeItem> before = snapshot(home());
        ZipOptions options;
        options.limits = c.limits;
        const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("out")), options);
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code) << error.description.toStdString();
        EXPECT_TRUE(error.description.contains(QLatin1String(c.says))) << error.description.toStdString();
        EXPECT_EQ(snapshot(home()).keys(), before.keys());
        QDir(docPath(QStringLiteral("out"))).removeRecursively(); // keeps one failure from masking the next
    }
}

TEST_F(ZipHostileArchiveTest, HugeDirectoryIsRefusedBeforeItIsRead)
{
    // A sparse file whose end record claims a directory of 600 MB at its start.
    const uint64_t directorySize = uint64_t(600) << 20;
    QByteArray end;
    put32(end, kEndOfCentralSig);
    put16(end, 0);
    put16(end, 0);
    put16(end, 1);
    put16(end, 1);
    put32(end, uint32_t(directorySize));
    put32(end, 0);
    put16(end, 0);
    const QString archive = home() + "/huge-directory.zip";
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(directorySize)));
    ASSERT_TRUE(file.seek(qint64(directorySize)));
    file.write(end);
    file.close();
    const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("out")));
    EXPECT_EQ(error.code, ZipError::TooLarge) << error.description.toStdString();
    EXPECT_TRUE(error.description.contains(QLatin1String("more than 512 MB"))) << error.description.toStdString();
    EXPECT_TRUE(entriesOf(documents()).isEmpty());
}

TEST_F(ZipHostileArchiveTest, EntryLargerThanDeclaredStopsAtItsDeclaredSize)
{
    // The data inflate to more than the entry declares: the extraction fails
    // and keeps nothing, and the decoder hands on no byte past the declared
    // size (small entries are written on the decoding thread, large ones on
    // a writer thread; both take what the decoder hands on).
    for (const auto &[declared, actual] : {std::pair{1 << 20, 3 << 20}, std::pair{8 << 20, 10 << 20}}) {
        SCOPED_TRACE(declared);
        RawEntry liar = deflatedZeros("liar.bin", uint64_t(actual));
        liar.declaredSize = uint64_t(declared);
        const QByteArray bytes = buildZip({liar, stored("after.txt", "x")});
        const QString archive = write(bytes);
        const QMap<QString, TreeItem> before = snapshot(home());
        const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("out")));
        EXPECT_EQ(error.code, ZipError::Corrupt) << error.description.toStdString();
        EXPECT_TRUE(error.description.contains(QLatin1String("larger than recorded")))
            << error.description.toStdString();
        EXPECT_EQ(snapshot(home()).keys(), before.keys());
        EXPECT_TRUE(ZipArchive::verify(archive).isError());

        const ZipMemorySource source(bytes.constData(), size_t(bytes.size()));
        std::vector<ZipEntry> entries;
        ASSERT_FALSE(ZipDirectory::read(source, entries));
        QByteArray out;
        EXPECT_TRUE(ZipExtractor::readEntry(source, entries[0], size_t(actual) * 2, out).isError());
        EXPECT_LE(out.size(), declared);
    }
}

TEST_F(ZipHostileArchiveTest, HonestZerosPassTheLimits)
{
    // A gigabyte of zeros that says so passes the default limits (it expands
    // about a thousand times, but stays below the size where the ratio
    // counts); the file comes out whole, with holes instead of written zeros.
    const uint64_t gigabyte = uint64_t(1) << 30;
    const QString archive = write(buildZip({deflatedZeros("zeros.bin", gigabyte), stored("note.txt", "zeros\n")}));
    const QString target = docPath(QStringLiteral("zeros"));
    const platform::Error error = ZipArchive::extract(archive, target);
    ASSERT_FALSE(error) << error.description.toStdString();
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(target + "/zeros.bin").constData(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), gigabyte);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, gigabyte / 16);
    EXPECT_EQ(readFile(target + "/note.txt"), QByteArray("zeros\n"));

    // The same shape, scaled down with the limits, passes just below the
    // ratio threshold and is refused just above it.
    const ZipLimits limits = smallLimits();
    for (const auto &[size, refused] : {std::pair{uint64_t(64) << 20, false}, std::pair{uint64_t(65) << 20, true}}) {
        SCOPED_TRACE(size);
        const QString small = write(buildZip({deflatedZeros("zeros.bin", size)}));
        ZipOptions options;
        options.limits = limits;
        const QString out = docPath(QStringLiteral("small%1").arg(size));
        const platform::Error e = ZipArchive::extract(small, out, options);
        EXPECT_EQ(e.isError(), refused) << e.description.toStdString();
        EXPECT_EQ(QFile::exists(out), !refused);
    }
}

} // namespace
