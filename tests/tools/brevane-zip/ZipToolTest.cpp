// brevane-zip as a separate program: help and usage, listing and testing
// archives of other programs, refusing bad ones, and the work folder that an
// extraction killed midway leaves behind, found and removed by the sweep.
#include "ZipRawArchive.h"
#include "ZipTestSupport.h"

#include "components/zip/ZipLeftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>

using namespace brevane::zip;

namespace {

// Outcome of one run of the tool. exitCode stays -1 when the tool did not finish within the limit
// or crashed, so such a run fails every exit-code check.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program at ZIP_TOOL with a two-minute limit, optionally in workingDir. It collects
// stdout and stderr separately so tests can check which channel a message went to.
ToolRun zipTool(const QStringList &arguments, const QString &workingDir = {})
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(ZIP_TOOL), arguments);
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

class ZipToolTest : public TestHome {};

TEST_F(ZipToolTest, HelpGoesToStandardOutputAndUsageErrorsToStandardError)
{
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        bool usageOnStdout;
    };
    // Help requests exit 0 with usage on stdout. Every malformed command line exits 2 with usage
    // on stderr. In both cases the other channel must stay empty.
    const Case cases[] = {
        {"--help", {"--help"}, 0, true},
        {"-h", {"-h"}, 0, true},
        {"nothing", {}, 2, false},
        {"unknown command", {"frobnicate", "a.zip"}, 2, false},
        {"extract without a folder", {"extract", "a.zip"}, 2, false},
        {"list without an archive", {"list"}, 2, false},
        {"test with two archives", {"test", "a.zip", "b.zip"}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = zipTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Picks the channel that must hold the usage text and the one that must stay empty,
        // depending on the case.
        const QByteArray &usage = c.usageOnStdout ? run.out : run.err;
        const QByteArray &other = c.usageOnStdout ? run.err : run.out;
        EXPECT_TRUE(usage.contains("usage: brevane-zip")) << usage.toStdString();
        EXPECT_TRUE(usage.contains("brevane-zip list ARCHIVE"));
        EXPECT_TRUE(other.isEmpty()) << other.toStdString();
    }
}

TEST_F(ZipToolTest, ListsAndTestsArchivesOfOtherPrograms)
{
    makeFile(QStringLiteral("Set/notes.txt"), sampleText(123456, 3));
    makeFile(QStringLiteral("Set/inner/empty.txt"));
    makeFile(QStringLiteral("Set/inner/résumé.txt"), "ok\n");
    // A known modification time for notes.txt lets the listing's date column be checked below.
    const QDateTime stamp(QDate(2021, 6, 5), QTime(14, 37));
    QFile notes(docPath(QStringLiteral("Set/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::ReadWrite));
    ASSERT_TRUE(notes.setFileTime(stamp, QFileDevice::FileModificationTime));
    notes.close();
    struct Maker {
        const char *name;
        QString program;
        QStringList arguments;
    };
    // "%A" is replaced with each maker's archive path. Each maker runs in Documents, so the stored
    // names start with "Set/".
    const Maker makers[] = {
        {"zip", "zip", {"-qr", "%A", "Set"}},
        {"7z", "7z", {"a", "-tzip", "-bd", "%A", "Set"}},
        {"bsdtar", "bsdtar", {"--format", "zip", "-cf", "%A", "Set"}},
    };
    int n = 0;
    for (const Maker &m : makers) {
        SCOPED_TRACE(m.name);
        // The archive name is distinct for each maker, e.g. made1.zip for zip and made3.zip for
        // bsdtar, and it sits in the home rather than in the Set folder being archived.
        const QString archive = home() + QStringLiteral("/made%1.zip").arg(++n);
        QStringList arguments = m.arguments;
        arguments.replaceInStrings("%A", archive);
        const ProgramResult made = runProgram(m.program, arguments, documents());
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

        const ToolRun list = zipTool({"list", archive});
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        const QString text = QString::fromUtf8(list.out);
        // A listing line is size, date, time and name, separated by two spaces. The expected size
        // 123456 is the first argument given to sampleText for this file.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("123456  2021-06-05 14:3[67]  Set/notes.txt\n"))))
            << list.out.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(" 0  [-0-9: ]+  Set/inner/empty.txt\n"))));
        EXPECT_TRUE(text.contains(QStringLiteral("Set/inner/résumé.txt\n")));

        const ToolRun test = zipTool({"test", archive});
        EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
        EXPECT_TRUE(test.out.contains("no errors")) << test.out.toStdString();
    }

    // Control characters in names are not passed to the terminal.
    const QString odd = home() + "/odd.zip";
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A stored entry whose name holds an escape sequence, a carriage return and a newline.
    file.write(buildZip({stored("clear\x1b[2J\rname\n.txt", "x")}));
    file.close();
    const ToolRun list = zipTool({"list", odd});
    EXPECT_EQ(list.exitCode, 0);
    // Each control character is printed as '?': the ESC, the \r and the \n in the name each become
    // one '?'.
    EXPECT_TRUE(list.out.contains("  clear?[2J?name?.txt\n")) << list.out.toStdString();
    EXPECT_FALSE(list.out.contains('\x1b'));
}

TEST_F(ZipToolTest, TestReportsBadArchivesAndWritesNothing)
{
    makeFile(QStringLiteral("in/text.txt"), sampleText(300000, 5));
    const QString good = home() + "/good.zip";
    ASSERT_EQ(runProgram("zip", {"-qr", good, "in"}, documents()).exitCode, 0);
    const QByteArray bytes = readFile(good);
    QByteArray flipped = bytes;
    // The first match of "text.txt" is the name in the local header. The offset counts past its 8
    // bytes and then 1000 more, and flipping bit 0x20 there changes one byte of what follows.
    const qsizetype data = bytes.indexOf("text.txt") + 8 + 1000;
    flipped[data] = char(flipped[data] ^ 0x20);
    // -P makes zip encrypt the entries with that password, giving an archive the tool must report
    // as encrypted.
    ASSERT_EQ(runProgram("zip", {"-qr", "-P", "secret", home() + "/locked.zip", "in"}, documents()).exitCode, 0);
    RawEntry shared = deflatedZeros("a.bin", 1 << 20);
    RawEntry alias = shared;
    alias.name = "b.bin";
    // b.bin points at the data of entry 0, so the two entries cover the same bytes of the archive.
    alias.sharesDataOf = 0;
    struct Case {
        const char *name;
        QByteArray archive; // empty: the file is already there
        QString file;
        const char *says;
    };
    // Each case names a text that stderr must contain. The missing case writes no file, so the
    // tool must report the system's "No such file" message.
    const Case cases[] = {
        {"damaged data", flipped, "flipped.zip", "damaged"},
        {"cut in half", bytes.left(bytes.size() / 2), "half.zip", "not a zip archive"},
        {"encrypted", {}, "locked.zip", "encrypted"},
        {"overlapping entries", buildZip({shared, alias}), "overlap.zip", "overlap"},
        {"missing", {}, "missing.zip", "No such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = home() + "/" + c.file;
        if (!c.archive.isEmpty()) {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.archive);
        }
        // The tool runs with the home as its working directory, so any file it wrote there would
        // change the list of keys taken before and after.
        const QStringList before = snapshot(home()).keys();
        const ToolRun run = zipTool({"test", archive}, home());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.file.toUtf8())) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(snapshot(home()).keys(), before);
    }
}

TEST_F(ZipToolTest, WorkFolderOfAKilledExtractionIsSweptAndARunningOneIsNot)
{
    // Three gigabytes of zeros in 48 entries of one small stream each (no
    // entry shares another's data): seconds of work, holes on disk.
    const RawEntry block = deflatedZeros("block", uint64_t(64) << 20);
    std::vector<RawEntry> entries;
    for (int i = 0; i < 48; ++i) {
        RawEntry e = block;
        e.name = "disk/part" + QByteArray::number(i) + ".bin";
        entries.push_back(e);
    }
    const QString archive = home() + "/large.zip";
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buildZip(entries));
    file.close();

    // Lists the folders in Documents, hidden ones included, whose names ZipLeftovers recognises as
    // extraction work folders.
    const auto workFolders = [&] {
        QStringList found;
        for (const QString &name : QDir(documents()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (ZipLeftovers::isWorkFolderName(QFile::encodeName(name)))
                found += documents() + "/" + name;
        }
        return found;
    };
    QProcess child;
    child.start(QStringLiteral(ZIP_TOOL), {"extract", archive, docPath(QStringLiteral("Large"))});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Midway: the work folder exists and has files in it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList found = workFolders();
            // Exactly one work folder with at least two extracted files means the extraction is
            // under way but, with 48 entries, not yet done.
            return found.size() == 1 && QDir(found[0] + "/disk").entryList(QDir::Files).size() >= 2;
        },
        60000));
    const QString leftover = workFolders().value(0);

    // While the extraction runs, a sweep leaves its folder alone.
    EXPECT_EQ(ZipLeftovers::sweep(documents()), 0);
    // This is checked after the sweep: had the child already finished, the zero would prove
    // nothing.
    ASSERT_EQ(child.state(), QProcess::Running) << "the extraction ended before it could be killed";
    EXPECT_TRUE(QFileInfo::exists(leftover + "/disk"));

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Only the half-done work folder remains, and the destination Large was never created.
    EXPECT_EQ(workFolders(), QStringList{leftover});
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("Large"))));

    // The next extraction into the same folder removes it at once, young as it is.
    QProcess next;
    next.start(QStringLiteral(ZIP_TOOL), {"extract", archive, docPath(QStringLiteral("Large"))});
    ASSERT_TRUE(next.waitForStarted(10000));
    // The second extraction removes the leftover as it starts, even though the folder is seconds
    // old. The wait ends once it is gone.
    ASSERT_TRUE(waitUntil([&] { return !workFolders().contains(leftover); }, 60000));
    // next is killed as well, so it may leave a work folder of its own, which the sweep below must
    // count.
    next.kill();
    ASSERT_TRUE(next.waitForFinished(10000));
    // And so does a sweep at start.
    EXPECT_EQ(ZipLeftovers::sweep(documents()), int(workFolders().size()));
    EXPECT_TRUE(workFolders().isEmpty());
}

} // namespace
