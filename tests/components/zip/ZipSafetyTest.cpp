// Hostile and unsupported archives: entries that would land outside the
// destination, links that lead out, encrypted entries. Each is refused as a
// whole, and nothing anywhere in the app home changes.
#include "ZipTestSupport.h"

#include "components/zip/ZipArchive.h"
#include "components/zip/ZipError.h"
#include "components/zip/ZipExtractPlan.h"
#include "components/zip/ZipWriter.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace brevane::zip;

namespace {

// One entry for writeArchive: name, bytes and Unix mode. For the S_IFLNK cases below, the bytes
// are the link target.
struct CraftedEntry {
    QByteArray name;
    QByteArray data;
    uint32_t mode = S_IFREG | 0644;
};

// Writes a well-formed archive through ZipWriter, with each entry stored and carrying the CRC-32
// of its bytes. A case can then differ only in names, modes and link targets.
void writeArchive(const QString &path, const std::vector<CraftedEntry> &entries)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ZipWriter writer(fd);
    for (const CraftedEntry &e : entries) {
        const auto crc = uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
        ASSERT_FALSE(writer.beginEntry({e.name, e.mode, 1700000000, kMethodStored, uint64_t(e.data.size())}, true, crc,
                                       e.data.size(), e.data.size()));
        ASSERT_FALSE(writer.write(e.data.constData(), e.data.size()));
        ASSERT_FALSE(writer.finishEntry(0, 0, 0));
    }
    ASSERT_FALSE(writer.finish());
    ::close(fd);
}

class ZipSafetyTest : public TestHome {};

TEST_F(ZipSafetyTest, EscapingEntriesAreRefusedAndWriteNothing)
{
    // This absolute name points inside the home, so that writing it would show both in the
    // snapshot comparison and in the existence check below.
    const QByteArray absolute = QFile::encodeName(home()) + "/abs-evil.txt";
    const CraftedEntry benign{"ok.txt", "fine\n"};
    const CraftedEntry folder{"sub/", {}, S_IFDIR | 0755};
    // Each case names the ZipError code it expects. UnsafeEntry covers names or link targets that
    // lead out of the destination, including y, whose target x/.. leads out only once x, a link to
    // ".", is followed. ConflictingEntries covers a file that would go through a link or under a
    // file of the same name.
    struct Case {
        const char *name;
        std::vector<CraftedEntry> entries;
        int code;
    };
    // Every case puts a harmless entry first, so the refusal has to cover the whole archive and
    // not just the bad entry.
    const Case cases[] = {
        {"parent", {benign, {"../evil.txt", "x"}}, ZipError::UnsafeEntry},
        {"grandparent", {benign, {"../../evil.txt", "x"}}, ZipError::UnsafeEntry},
        {"climbing inside a path", {benign, {"a/b/../../../evil.txt", "x"}}, ZipError::UnsafeEntry},
        {"absolute", {benign, {absolute, "x"}}, ZipError::UnsafeEntry},
        {"backslashes", {benign, {"..\\..\\evil.txt", "x"}}, ZipError::UnsafeEntry},
        {"drive letter", {benign, {"C:/evil.txt", "x"}}, ZipError::UnsafeEntry},
        {"link out", {benign, {"out", "../../", S_IFLNK | 0777}}, ZipError::UnsafeEntry},
        {"absolute link", {benign, {"etc", "/etc", S_IFLNK | 0777}}, ZipError::UnsafeEntry},
        {"link out through a link",
         {benign, {"x", ".", S_IFLNK | 0777}, {"y", "x/..", S_IFLNK | 0777}},
         ZipError::UnsafeEntry},
        {"file through a link",
         {benign, folder, {"d", "sub", S_IFLNK | 0777}, {"d/evil.txt", "x"}},
         ZipError::ConflictingEntries},
        {"file and folder", {benign, {"same", "x"}, {"same/inner.txt", "y"}}, ZipError::ConflictingEntries},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The archive sits in the home and is rewritten for each case, so it is already part of
        // the before snapshot and only changes made by extraction show up.
        const QString archive = home() + "/crafted.zip";
        writeArchive(archive, c.entries);
        // Only paths are compared. This checks that nothing appears or disappears, not that
        // contents stay equal.
        const QStringList before = snapshot(home()).keys();
        const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("target")));
        EXPECT_EQ(error.domain, ZipError::Domain);
        // A refusal must carry this case's code and a non-empty description, and the description
        // is printed when the code differs.
        EXPECT_EQ(error.code, c.code) << error.description.toStdString();
        EXPECT_FALSE(error.description.isEmpty());
        EXPECT_EQ(snapshot(home()).keys(), before);
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(absolute)));
    }
}

TEST_F(ZipSafetyTest, CraftedArchivesAreValidForUnzip)
{
    // The crafted archive is a valid zip: unzip reads it and only skips the entry.
    const QString archive = home() + "/crafted.zip";
    // Same layout as the parent case: a harmless entry followed by one that climbs out.
    writeArchive(archive, {{"ok.txt", "fine\n"}, {"../evil.txt", "x"}});
    // unzip -l only lists the archive. Exit 0 with the hostile name in the listing shows that the
    // archive itself parses, and that the refusal above comes from the name checks.
    const ProgramResult list = runProgram("unzip", {"-l", archive});
    EXPECT_EQ(list.exitCode, 0) << list.output.toStdString();
    EXPECT_TRUE(list.output.contains("../evil.txt"));
}

TEST_F(ZipSafetyTest, EncryptedArchivesAreRefused)
{
    makeFile(QStringLiteral("secret/plans.txt"), sampleText(4000, 41));
    struct Case {
        const char *name;
        QString program;
        QStringList arguments;
    };
    const QString archive = home() + "/locked.zip";
    // Two kinds of encryption: zip -P uses the traditional zip scheme, and 7z with -mem=AES256
    // uses AES. Both must come back as Encrypted.
    const Case cases[] = {
        {"zip -P", "zip", {"-qr", "-P", "secret", archive, "secret"}},
        {"7z AES", "7z", {"a", "-tzip", "-bd", "-psecret", "-mem=AES256", archive, "secret"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each tool starts from no archive, since zip would otherwise add to the archive left by
        // the previous case.
        QFile::remove(archive);
        // Running in documents() makes the relative argument secret resolve there, so the stored
        // names stay relative.
        ASSERT_EQ(runProgram(c.program, c.arguments, documents()).exitCode, 0);
        const QStringList before = snapshot(home()).keys();
        const platform::Error error = ZipArchive::extract(archive, docPath(QStringLiteral("locked")));
        EXPECT_EQ(error.domain, ZipError::Domain);
        EXPECT_EQ(error.code, ZipError::Encrypted) << error.description.toStdString();
        // The description must name the reason, not only carry the code.
        EXPECT_TRUE(error.description.contains("encrypted")) << error.description.toStdString();
        EXPECT_EQ(snapshot(home()).keys(), before);
    }
}

} // namespace

namespace {

// Tests safePath alone, with no archive. Each case sets the raw name, flags and madeBy on a bare
// ZipEntry and expects either a cleaned relative path or UnsafeEntry.
TEST(ZipEntryNames, SafePathsAndDecoding)
{
    struct Case {
        const char *name;
        QByteArray raw;
        uint16_t flags;
        uint16_t madeBy;
        QByteArray path; // expected safe path; empty with `unsafe`
        bool unsafe;
    };
    // Backslashes depend on origin: with madeBy 0 they become separators, and from Unix they stay
    // part of the name. A climb written with backslashes from Unix is still refused. Without the
    // UTF-8 flag, a Unix name that is valid UTF-8 is kept, while a name with madeBy 0 is decoded
    // as code page 437. Names like ..a and b.. are not parent references, and a trailing slash is
    // dropped from folders.
    const Case cases[] = {
        {"plain", "a/b.txt", kFlagUtf8, kMadeByUnix, "a/b.txt", false},
        {"dots and doubled slashes", "./a//./b.txt", kFlagUtf8, kMadeByUnix, "a/b.txt", false},
        {"dots inside names", "..a/b..", kFlagUtf8, kMadeByUnix, "..a/b..", false},
        {"folder", "top/", kFlagUtf8, kMadeByUnix, "top", false},
        {"unflagged UTF-8 kept", "caf\xc3\xa9", 0, kMadeByUnix, "caf\xc3\xa9", false},
        {"unflagged code page 437",
         "\x81"
         "ber",
         0, 0,
         "\xc3\xbc"
         "ber",
         false},
        {"DOS backslashes", "dir\\file.txt", 0, 0, "dir/file.txt", false},
        {"backslash kept from Unix", "odd\\name", kFlagUtf8, kMadeByUnix, "odd\\name", false},
        {"parent", "../x", kFlagUtf8, kMadeByUnix, {}, true},
        {"parent at the end", "a/..", kFlagUtf8, kMadeByUnix, {}, true},
        {"parent behind a Unix backslash", "a\\..\\..\\x", kFlagUtf8, kMadeByUnix, {}, true},
        {"absolute", "/etc/passwd", kFlagUtf8, kMadeByUnix, {}, true},
        {"drive", "c:\\x", 0, 0, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZipEntry entry;
        entry.rawName = c.raw;
        entry.flags = c.flags;
        entry.madeBy = c.madeBy;
        QByteArray path;
        const platform::Error error = ZipExtractPlan::safePath(entry, path);
        EXPECT_EQ(error.isError(), c.unsafe) << error.description.toStdString();
        if (!c.unsafe) {
            EXPECT_EQ(path, c.path);
        } else {
            // On refusal only the code is checked; path is not compared.
            EXPECT_EQ(error.code, ZipError::UnsafeEntry);
        }
    }
}

} // namespace
