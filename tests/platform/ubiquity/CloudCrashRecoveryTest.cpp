// Killing the process that runs the engine in the middle of a transfer: every
// file keeps its old or its new content and the next engine finishes the job.
#include "CloudTestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace platform;

// Helpers for the crash tests. They run a child engine and kill it, measure partial files in the
// staging and upload folders, and list hidden files left beside the documents.
class CloudCrashRecoveryTest : public CloudTestHome {
protected:
    // Runs the engine in a child process and kills it once `midway` holds.
    void runChildAndKill(const QStringList &extra, const std::function<bool()> &midway)
    {
        CloudDrive::shutdownShared(); // this process's engine steps aside
        QProcess child;
        child.start(QStringLiteral(ENGINE_CHILD), QStringList{home(), Container} + extra);
        ASSERT_TRUE(child.waitForStarted());
        // The wait also ends if the child exits early. The next assertion then fails and shows the
        // child's stderr, instead of the test waiting out the full 20 seconds.
        ASSERT_TRUE(waitUntil([&] { return midway() || child.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());
    }
    qint64 largestFile(const QString &folder, const QString &pattern)
    {
        qint64 size = 0;
        // Returns 0 when the folder is missing or nothing matches. The tests rely on this to show
        // that partial files were removed.
        for (const QFileInfo &f : QDir(folder).entryInfoList({pattern}, QDir::Files))
            size = std::max(size, f.size());
        return size;
    }
    QStringList hiddenLeftovers()
    {
        // QDir::Files | QDir::Hidden returns visible files too, so the filter keeps only the names
        // that start with a dot.
        return QDir(cloudDocs())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QRegularExpression("^\\."));
    }
    QByteArray pattern(int size, char base)
    {
        QByteArray data(size, base);
        // Bytes cycle through seven values starting at base. For example, pattern(9, 'A') gives
        // ABCDEFGAB.
        for (int i = 0; i < size; ++i)
            data[i] = char(base + i % 7);
        return data;
    }
};

TEST_F(CloudCrashRecoveryTest, KilledDuringDownloadKeepsOldContentAndResumes)
{
    ctl({"add", "doc.bin", "old content"});
    ASSERT_TRUE(waitUntil([&] { return record("doc.bin").has_value(); }));
    drive().startDownloadingUbiquitousItem(cloudPath("doc.bin"));
    ASSERT_TRUE(waitUntil([&] { return status("doc.bin") == DownloadStatus::Current; }));

    ctl({"add-size", "doc.bin", "300000"}); // the other device's new version
    // Throttling slows the 300000-byte transfer enough for the kill to land while the partial file
    // is between a tenth and nine tenths of it.
    ctl({"rate", "30000"});
    const QString staging = home() + "/Library/CloudDrive/staging";
    runChildAndKill({"download", cloudPath("doc.bin")}, [&] {
        const qint64 part = largestFile(staging, "dl-*");
        return part > 30000 && part < 270000;
    });
    // The visible file must still hold the old content, because the killed download had not
    // finished.
    EXPECT_EQ(readFile(cloudPath("doc.bin")), "old content");
    const qint64 fetched = largestFile(staging, "dl-*");
    EXPECT_GT(fetched, 0) << "the part stays for the next run";

    // With the throttle lifted, the test waits for the engine to report the item current and
    // checks that the new version arrived whole.
    ctl({"rate", "0"});
    ASSERT_TRUE(waitUntil([&] { return status("doc.bin") == DownloadStatus::Current; }, 10000));
    const QByteArray now = readFile(cloudPath("doc.bin"));
    ASSERT_EQ(now.size(), 300000);
    EXPECT_TRUE(now.startsWith("abcdefg"));
    EXPECT_TRUE(hiddenLeftovers().isEmpty());
    // Once the download completes, no partial file remains in staging.
    EXPECT_EQ(largestFile(staging, "dl-*"), 0);
}

TEST_F(CloudCrashRecoveryTest, KilledDuringUploadLeavesServerAtOldVersionAndResumes)
{
    writeLocal("up.bin", "old");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("up.bin");
        return r && r->isUploaded();
    }));
    // Kept so the test can check later that the interrupted upload did not create a new server
    // version.
    const QString oldVersion = drive().server().item(rel("up.bin"))->version;
    ctl({"rate", "30000"});
    CloudDrive::shutdownShared();
    const QByteArray fresh = pattern(300000, 'A');
    writeLocal("up.bin", fresh); // changed while no engine ran

    const QString uploads = CloudDrive::serverFolder(home()) + "/uploads";
    // No command is passed, so the child only has its startup work to find the changed file. The
    // kill waits for an upload part of the right size.
    runChildAndKill({}, [&] {
        const qint64 part = largestFile(uploads, "*.part");
        return part > 30000 && part < 270000;
    });
    {
        EmbeddedCloudServer server(CloudDrive::serverFolder(home())); // also sweeps the dead part
        EXPECT_EQ(server.item(rel("up.bin"))->version, oldVersion);
        EXPECT_EQ(largestFile(uploads, "*.part"), 0);
    }
    EXPECT_EQ(readFile(cloudPath("up.bin")), fresh);

    ctl({"rate", "0"});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("up.bin");
            return r && r->isUploaded() && !r->dirty;
        },
        10000));
    QByteArray onServer;
    // Reads up to 1 MiB from offset 0, which is more than the 300000-byte file, so the whole
    // stored version is compared.
    drive().server().readVersion(drive().server().item(rel("up.bin"))->version, 0, 1 << 20, &onServer);
    EXPECT_EQ(onServer, fresh);
    EXPECT_EQ(drive().server().item(rel("up.bin"))->unresolvedCount(), 0);
}
