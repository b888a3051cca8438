// The cloud drive on a real WebDAV server: Apache with mod_dav on 127.0.0.1,
// and plain HTTP requests as the other device.
#include "ApacheServer.h"
#include "CloudTestHome.h"

#include "platform/ubiquity/CloudCredentials.h"
#include "platform/ubiquity/DavClient.h"
#include "platform/ubiquity/FileVersion.h"
#include "platform/ubiquity/WebDavCloudServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <csignal>
#include <sys/stat.h>

using namespace platform;

// Runs the drive against a local Apache share with `mod_dav`. `m_other` writes straight to the
// share as the second device, and `serverFile` reads what Apache stored on disk.
class WebDavDriveTest : public CloudTestHome {
protected:
    void prepareServer() override
    {
        // `unavailable` returns an empty string when Apache can run here and a reason otherwise. A
        // missing Apache skips the test instead of failing it.
        if (const QString missing = ApacheServer::unavailable(); !missing.isEmpty())
            GTEST_SKIP() << "Apache cannot run here: " << missing.toStdString();
        m_apache = std::make_unique<ApacheServer>(home() + "/apache");
        const QString problem = m_apache->start(m_user, m_password);
        // `start` returns an empty string on success and a description of the problem otherwise.
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        CloudDrive::RemoteServer remote;
        remote.url = m_apache->url();
        remote.user = m_user;
        // A 200 ms poll keeps the waits in these tests short.
        remote.pollIntervalMs = 200;
        // The password is handed over only when a user is set. The base fixture leaves `m_user`
        // empty, so the share is used anonymously unless a subclass fills in both fields.
        ASSERT_FALSE(CloudDrive::setRemoteServer(home(), remote, m_user.isEmpty() ? nullptr : &m_password));
        // The second client uses the same address and credentials as the drive, so it sees the
        // same share.
        m_other = std::make_unique<DavClient>(m_apache->url(), m_user, m_password);
    }
    void SetUp() override
    {
        CloudTestHome::SetUp();
        // If the base setup skipped or failed fatally, the wait for the server folder could only
        // time out, so setup stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The container's Documents folder reaches the server before the other device writes there.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(serverFile("")).isDir(); }, 10000));
    }
    void TearDown() override
    {
        // The base teardown runs first, while Apache is still up. The client and the server are
        // released afterwards.
        CloudTestHome::TearDown();
        m_other.reset();
        m_apache.reset();
    }

    // The file as Apache keeps it on disk.
    QString serverFile(const QString &name) const { return m_apache->root() + "/" + rel(name); }
    void otherPut(const QString &name, const QByteArray &content)
    {
        // An `ASSERT` in a helper returns only from the helper: after a failed PUT, the calling
        // test keeps running and fails later on its own checks.
        ASSERT_TRUE(m_other->request("PUT", rel(name), {}, content).ok());
    }
    // Throttles the drive's own transfers. A false return means the rate was accepted.
    void setRate(qint64 rate) { ASSERT_FALSE(drive().server().setTransferRate(rate)); }

    std::unique_ptr<ApacheServer> m_apache;
    std::unique_ptr<DavClient> m_other;
    QString m_user, m_password;
};

TEST_F(WebDavDriveTest, OtherDeviceAddChangeRenameAndDeleteReachTheDrive)
{
    otherPut("a.txt", "first");
    ASSERT_TRUE(waitUntil([&] { return record("a.txt").has_value(); }));
    EXPECT_EQ(record("a.txt")->status(), DownloadStatus::NotDownloaded);
    // A placeholder's size comes from the server listing: "first" is 5 bytes.
    EXPECT_EQ(record("a.txt")->size, 5);
    EXPECT_FALSE(QFileInfo::exists(cloudPath("a.txt")));

    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("a.txt")));
    ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Current; }));
    EXPECT_EQ(readFile(cloudPath("a.txt")), "first");

    otherPut("a.txt", "second version");
    // The 14-byte second version only marks the local copy as out of date. Its content changes
    // after another download request.
    ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Downloaded; }));
    EXPECT_EQ(readFile(cloudPath("a.txt")), "first") << "a newer version waits for a download";
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("a.txt")));
    ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Current; }));
    EXPECT_EQ(readFile(cloudPath("a.txt")), "second version");

    // WebDAV `MOVE` takes the full target URL in the `Destination` header. A 201 means the target
    // did not exist before and was created.
    ASSERT_EQ(m_other->request("MOVE", rel("a.txt"), {{"Destination", m_other->url(rel("b.txt")).toEncoded()}}).status,
              201);
    // The rename must show up as the old record gone and the new one present. Both are checked in
    // one poll, so an in-between state does not pass.
    ASSERT_TRUE(waitUntil([&] { return !record("a.txt") && record("b.txt"); }));
    EXPECT_FALSE(QFileInfo::exists(cloudPath("a.txt")));
    EXPECT_EQ(readFile(cloudPath("b.txt")), "second version") << "a rename moves the local copy";
    // The local copy is moved rather than fetched again, so it stays Current under the new name.
    EXPECT_EQ(status("b.txt"), DownloadStatus::Current);

    ASSERT_TRUE(m_other->request("DELETE", rel("b.txt")).ok());
    ASSERT_TRUE(waitUntil([&] { return !record("b.txt") && !QFileInfo::exists(cloudPath("b.txt")); }));
}

TEST_F(WebDavDriveTest, NamesThatNeedEscapingSurviveTheRoundTrip)
{
    // The names cover spaces, non-ASCII letters, a literal percent sign, a name that is itself
    // percent-encoded text, and characters with meaning in URLs. Each must be escaped on the way
    // out and read back as the same name.
    const QStringList names{"spaced name.txt", "été #1.txt", "100%.txt", "%2e%2e", "a+b=c?&d.txt", "日本.txt"};
    for (const QString &name : names)
        otherPut(name, name.toUtf8());
    // The upload direction is tested with a subfolder name and file name that both need escaping.
    // `serverFile` then looks for the raw name on Apache's disk.
    writeLocal("sub dir/x #y%.txt", "uploaded");
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(names.begin(), names.end(), [&](const QString &n) { return record(n).has_value(); });
    }));
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath(name)));
        ASSERT_TRUE(waitUntil([&] { return status(name) == DownloadStatus::Current; }));
        // Each file's body is its own name in UTF-8, so content that ended up under the wrong name
        // fails here.
        EXPECT_EQ(readFile(cloudPath(name)), name.toUtf8());
    }
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(serverFile("sub dir/x #y%.txt")); }));
    EXPECT_EQ(readFile(serverFile("sub dir/x #y%.txt")), "uploaded");
}

TEST_F(WebDavDriveTest, DownloadOnDemandReportsRisingPercentAndEvictDropsTheCopy)
{
    QByteArray content(6000, 'x');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    otherPut("big.bin", content);
    ASSERT_TRUE(waitUntil([&] { return record("big.bin").has_value(); }));
    setRate(4000);
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("big.bin")));
    QList<double> seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("big.bin");
            if (r && r->downloading && (seen.isEmpty() || r->percentDownloaded > seen.last()))
                seen << r->percentDownloaded;
            return r && r->status() == DownloadStatus::Current;
        },
        10000));
    EXPECT_GE(seen.size(), 3) << "progress is reported along the way";
    EXPECT_EQ(readFile(cloudPath("big.bin")), content) << "the pieces fetched by range make up the file";

    ASSERT_FALSE(drive().evictUbiquitousItem(cloudPath("big.bin")));
    // Unlike the embedded server test, the status is awaited here rather than checked at once.
    ASSERT_TRUE(waitUntil([&] { return status("big.bin") == DownloadStatus::NotDownloaded; }));
    EXPECT_FALSE(QFileInfo::exists(cloudPath("big.bin")));
    EXPECT_EQ(readFile(serverFile("big.bin")), content) << "eviction leaves the server alone";
}

TEST_F(WebDavDriveTest, LocalFileUploadsUnderATemporaryNameAndMovesIntoPlace)
{
    setRate(3000);
    const QByteArray content(6000, 'n');
    writeLocal("note.txt", content);
    // `visibleEarly` is sampled only while an upload is part-way done. If the final name exists on
    // Apache's disk at that moment, the body was being written in place.
    bool sawUploading = false, visibleEarly = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("note.txt");
            if (r && r->uploading && r->percentUploaded > 0 && r->percentUploaded < 100) {
                sawUploading = true;
                visibleEarly = visibleEarly || QFileInfo::exists(serverFile("note.txt"));
            }
            return r && r->isUploaded();
        },
        10000));
    EXPECT_TRUE(sawUploading);
    EXPECT_FALSE(visibleEarly) << "half an upload never shows under the file's name";
    EXPECT_EQ(readFile(serverFile("note.txt")), content);
    EXPECT_EQ(record("note.txt")->status(), DownloadStatus::Current);
    // After the move into place, the server's upload staging folder must be empty. `Hidden` makes
    // dot files count too.
    EXPECT_TRUE(QDir(m_apache->root() + "/.cloud-drive/uploads").isEmpty(QDir::AllEntries | QDir::Hidden |
                                                                            QDir::NoDotAndDotDot));
}

TEST_F(WebDavDriveTest, TwoWritersKeepBothVersionsAndTheServersStaysCurrent)
{
    writeLocal("c.txt", "base");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("c.txt");
        return r && r->isUploaded();
    }));
    // A slow upload of the local edit, and the other device saving meanwhile.
    setRate(1000);
    writeLocal("c.txt", QByteArray(3000, 'L'));
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("c.txt");
        return r && r->uploading;
    }));
    // The other device saves while the slow 3000-byte local upload is still in flight.
    otherPut("c.txt", "remote edit");
    setRate(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("c.txt");
            return r && r->unresolvedConflicts == 1 && r->status() == DownloadStatus::Current && !r->dirty;
        },
        10000));
    EXPECT_EQ(readFile(cloudPath("c.txt")), "remote edit");
    // The upload that started from "base" must not replace a server version it never saw. The
    // local edit is kept as a conflict version instead.
    EXPECT_EQ(readFile(serverFile("c.txt")), "remote edit") << "the other device's edit was not overwritten";
    const QList<FileVersion> others = FileVersion::otherVersionsOfItem(cloudPath("c.txt"));
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others[0].contents(), QByteArray(3000, 'L'));
    EXPECT_FALSE(others[0].isResolved());

    // Keeping the local edit after all makes it the server's current version.
    ASSERT_FALSE(others[0].replaceItem(cloudPath("c.txt")));
    // Unlike the engine test, no version is marked resolved here. The wait still expects the
    // conflict count to reach zero once the other versions are removed.
    ASSERT_FALSE(FileVersion::removeOtherVersionsOfItem(cloudPath("c.txt")));
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("c.txt");
        return r && r->isUploaded() && !r->dirty && r->unresolvedConflicts == 0 &&
               readFile(serverFile("c.txt")) == QByteArray(3000, 'L');
    }, 10000));
}

TEST_F(WebDavDriveTest, ServerThatGoesAwayAndComesBackLosesNothing)
{
    writeLocal("before.txt", "before");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("before.txt");
        return r && r->isUploaded();
    }));
    // With Apache stopped, a new local file cannot upload and stays dirty.
    m_apache->stop();
    writeLocal("offline.txt", "made while the server was away");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("offline.txt");
        return r && r->dirty;
    }));
    // Meanwhile another device writes on the server's disk.
    {
        // HTTP is unavailable now, so the other device's write goes straight onto Apache's disk.
        QFile f(serverFile("remote.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("written elsewhere");
    }
    // While the server cannot be reached, records already known must stay. A failed listing must
    // not be read as an empty share.
    EXPECT_TRUE(record("before.txt").has_value()) << "an unreachable server is not an empty one";
    ASSERT_EQ(m_apache->start(), "");
    // After the restart, the offline file must be uploaded and the remote file discovered. The
    // longer timeout leaves room for reconnecting.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("offline.txt");
            return r && r->isUploaded() && !r->dirty && record("remote.txt").has_value();
        },
        15000));
    EXPECT_EQ(readFile(serverFile("offline.txt")), "made while the server was away");
    EXPECT_TRUE(record("before.txt").has_value());
    EXPECT_EQ(readFile(serverFile("before.txt")), "before");
}

TEST_F(WebDavDriveTest, ControlToolWorksOnTheShareAndChoosesTheServer)
{
    // The tool prints the server kind, its address and a third field, tab-separated. That last
    // field is empty in this setup.
    EXPECT_EQ(ctl({"server"}), "webdav\t" + m_apache->url().toString() + "\t\n");
    ctl({"add", "tool.txt", "from the tool"});
    // The tool writes to the share itself, so the file is on Apache's disk as soon as the command
    // returns, with no wait.
    EXPECT_EQ(readFile(serverFile("tool.txt")), "from the tool");
    ASSERT_TRUE(waitUntil([&] { return record("tool.txt").has_value(); }));
    // `conflict` adds a conflicting version on the server. `versions` lists it with a "conflict"
    // prefix, and the drive then counts one unresolved conflict.
    ctl({"conflict", "tool.txt", "another take"});
    EXPECT_TRUE(ctl({"versions", "tool.txt"}).contains("conflict\t"));
    ASSERT_TRUE(waitUntil([&] { return record("tool.txt")->unresolvedConflicts == 1; }));

    int status = 0;
    // The three refused invocations use a non-HTTP address, an address carrying a user and
    // password, and a user given without a server. Each must end with a nonzero exit status.
    for (const QStringList &bad : {QStringList{"--server", "ftp://127.0.0.1/x", "list"},
                                   QStringList{"--server", "http://user:pw@127.0.0.1/x", "list"},
                                   QStringList{"--user", "someone", "list"}}) {
        ctl(bad, &status);
        EXPECT_NE(status, 0) << bad.join(' ').toStdString();
    }
    EXPECT_TRUE(ctl({"server"}).startsWith("webdav\t")) << "a refused address changes nothing";
    // `--server embedded` switches the share back to the built-in server, and `server` then
    // reports it.
    ctl({"--server", "embedded", "server"});
    EXPECT_TRUE(ctl({"server"}).startsWith("embedded\t"));
}

TEST_F(WebDavDriveTest, DeleteAndRenameNeverTakeAnEditTheyHaveNotSeen)
{
    otherPut("d.txt", "as listed");
    otherPut("r.txt", "as listed");
    // A standalone server object, separate from the drive. Only the address is set, since the base
    // fixture's Apache needs no login.
    WebDavCloudServer::Options o;
    o.url = m_apache->url();
    WebDavCloudServer server(o);
    // The listing taken here fixes the versions this object knows of. The two edits below happen
    // after it.
    ASSERT_TRUE(server.refresh());
    ASSERT_TRUE(server.item(rel("d.txt")));
    otherPut("d.txt", "edited elsewhere since");
    otherPut("r.txt", "edited elsewhere since");

    // A truthy result is the refusal: the object will not delete or move a file whose server
    // version no longer matches its last listing. The files on disk show that nothing happened.
    EXPECT_TRUE(server.remove(rel("d.txt")));
    EXPECT_EQ(readFile(serverFile("d.txt")), "edited elsewhere since");
    EXPECT_TRUE(server.move(rel("r.txt"), rel("moved.txt")));
    EXPECT_EQ(readFile(serverFile("r.txt")), "edited elsewhere since");
    EXPECT_FALSE(QFileInfo::exists(serverFile("moved.txt")));

    // Once the edit has been seen, both go through.
    ASSERT_TRUE(server.refresh());
    EXPECT_FALSE(server.remove(rel("d.txt")));
    EXPECT_FALSE(QFileInfo::exists(serverFile("d.txt")));
    EXPECT_FALSE(server.move(rel("r.txt"), rel("moved.txt")));
    EXPECT_EQ(readFile(serverFile("moved.txt")), "edited elsewhere since");
}

// Adds helpers that run the engine in a child process and kill it part-way through a transfer, to
// check what survives a crash.
class WebDavCrashTest : public WebDavDriveTest {
protected:
    void runChildAndKill(const QStringList &extra, const std::function<bool()> &midway)
    {
        // The shared drive is shut down first, so the child process is the only engine working on
        // this home.
        CloudDrive::shutdownShared();
        QProcess child;
        child.start(QStringLiteral(ENGINE_CHILD), QStringList{home(), Container} + extra);
        ASSERT_TRUE(child.waitForStarted());
        // The wait ends either at the chosen midpoint or when the child exits. The next check
        // fails if it exited, since the kill would then prove nothing.
        ASSERT_TRUE(waitUntil([&] { return midway() || child.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());
    }
    // Returns the size of the largest file matching `pattern`, including hidden ones. It returns 0
    // when nothing matches or the folder is missing.
    static qint64 largestFile(const QString &folder, const QString &pattern)
    {
        qint64 size = 0;
        for (const QFileInfo &f : QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden))
            size = std::max(size, f.size());
        return size;
    }
    // Cycles through 7 bytes from `base`, so 'a' gives abcdefgabcdefg… and 'A' the capital
    // letters. Misplaced pieces therefore change the content.
    static QByteArray pattern(int size, char base)
    {
        QByteArray data(size, base);
        for (int i = 0; i < size; ++i)
            data[i] = char(base + i % 7);
        return data;
    }
};

TEST_F(WebDavCrashTest, KilledMidDownloadKeepsTheOldCopyAndResumes)
{
    otherPut("doc.bin", "old content");
    ASSERT_TRUE(waitUntil([&] { return record("doc.bin").has_value(); }));
    drive().startDownloadingUbiquitousItem(cloudPath("doc.bin"));
    ASSERT_TRUE(waitUntil([&] { return status("doc.bin") == DownloadStatus::Current; }));

    // At 30000 per unit of rate, a 300000-byte file is still transferring when the partial file
    // reaches 30000–270000 bytes, that is 10% to 90%. The kill therefore lands mid-download.
    const QByteArray fresh = pattern(300000, 'a');
    otherPut("doc.bin", fresh);
    setRate(30000);
    const QString staging = home() + "/Library/CloudDrive/staging";
    runChildAndKill({"download", cloudPath("doc.bin")}, [&] {
        const qint64 part = largestFile(staging, "dl-*");
        return part > 30000 && part < 270000;
    });
    // The killed download must leave the old local copy untouched, and its partial file must stay
    // in staging.
    EXPECT_EQ(readFile(cloudPath("doc.bin")), "old content");
    EXPECT_GT(largestFile(staging, "dl-*"), 0) << "the part stays for the next run";

    setRate(0);
    ASSERT_TRUE(waitUntil([&] { return status("doc.bin") == DownloadStatus::Current; }, 10000));
    EXPECT_EQ(readFile(cloudPath("doc.bin")), fresh);
    // Once the download completes, no `dl-*` part remains in staging.
    EXPECT_EQ(largestFile(staging, "dl-*"), 0);
}

TEST_F(WebDavCrashTest, KilledMidUploadLeavesTheServerAtTheOldVersionAndResumes)
{
    writeLocal("up.bin", "old");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("up.bin");
        return r && r->isUploaded();
    }));
    setRate(30000);
    // The engine is stopped before the file changes, so the child finds the change when it starts,
    // not as a live edit.
    CloudDrive::shutdownShared();
    const QByteArray fresh = pattern(300000, 'A');
    writeLocal("up.bin", fresh); // changed while no engine ran

    // Apache spools a body under a temporary name of its own in the target folder.
    const QString uploads = m_apache->root() + "/.cloud-drive/uploads";
    // The midpoint is read from the size of Apache's spooled body in the uploads folder. As in the
    // download test, that means between 10% and 90% of 300000 bytes.
    runChildAndKill({}, [&] {
        const qint64 part = largestFile(uploads, "*");
        return part > 30000 && part < 270000;
    });
    // An upload killed before it was moved into place must leave the server at the old content.
    EXPECT_EQ(readFile(serverFile("up.bin")), "old");
    EXPECT_EQ(readFile(cloudPath("up.bin")), fresh);

    setRate(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("up.bin");
            return r && r->isUploaded() && !r->dirty;
        },
        15000));
    EXPECT_EQ(readFile(serverFile("up.bin")), fresh);
    // Resuming the interrupted upload must not count as a second writer, so no conflict appears.
    EXPECT_EQ(record("up.bin")->unresolvedConflicts, 0);
}

// Runs the same fixture with a user and password. The environment is changed so that the
// credentials go to a private file.
class WebDavPasswordTest : public WebDavDriveTest {
protected:
    void prepareServer() override
    {
        // Never the desktop's own secret store: with no session bus the password goes to the private file.
        m_bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The saved value is put back in `TearDown`, and only when it was non-empty.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_user = "reader";
        m_password = "s3cret-Pa55";
        // The credentials are set before the base setup, so Apache starts with them and the
        // drive's server setting receives the password.
        WebDavDriveTest::prepareServer();
    }
    void TearDown() override
    {
        WebDavDriveTest::TearDown();
        if (!m_bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
    }
    QByteArray m_bus;
};

TEST_F(WebDavPasswordTest, PasswordOpensTheShareAndIsKeptPrivately)
{
    writeLocal("private.txt", "behind a password");
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("private.txt");
        return r && r->isUploaded();
    }));
    EXPECT_EQ(readFile(serverFile("private.txt")), "behind a password");

    // Neither the settings nor anything else under the app home holds the password in the clear.
    const QByteArray secret = m_password.toUtf8();
    // Each path may be a file or a folder. A folder yields its files through `entryInfoList`,
    // while for a plain file that list is empty, so each path is searched once either way.
    for (const QString &file : {home() + "/Library/CloudDrive/server", home() + "/Library/Preferences"}) {
        QFileInfo info(file);
        if (info.isFile())
            EXPECT_FALSE(readFile(file).contains(secret)) << file.toStdString();
        for (const QFileInfo &f : QDir(file).entryInfoList(QDir::Files))
            EXPECT_FALSE(readFile(f.filePath()).contains(secret)) << f.filePath().toStdString();
    }
    CloudCredentials credentials(home());
    // This confirms that removing the session bus variable took effect, so the password is in the
    // file that is checked below.
    ASSERT_FALSE(CloudCredentials::secretServiceAvailable());
    EXPECT_EQ(credentials.password(m_apache->url().toString(), m_user), m_password);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(credentials.filePath()).constData(), &st), 0);
    // 0600 lets only the owner read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the user may read the password file";
    // After `forget`, neither the password nor the user name remains in the file.
    ASSERT_FALSE(credentials.forget(m_apache->url().toString(), m_user));
    EXPECT_TRUE(credentials.password(m_apache->url().toString(), m_user).isEmpty());
    EXPECT_FALSE(readFile(credentials.filePath()).contains(m_user.toUtf8()));

    WebDavCloudServer::Options wrong;
    wrong.url = m_apache->url();
    wrong.user = m_user;
    wrong.password = "not it";
    // A truthy `Error` means the check failed. Its description must say the login was refused
    // without repeating the wrong password.
    const Error e = WebDavCloudServer(wrong).check();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e.description.contains("refused")) << e.description.toStdString();
    EXPECT_FALSE(e.description.contains("not it"));
}

// A server that offers sync-collection reports: changes come from the token of
// the last report, not from walking the share; a token the server no longer
// knows starts a full report, which still finds what was deleted meanwhile.
class SyncReportTest : public TestHome {
protected:
    void TearDown() override
    {
        // The report server is killed before the base teardown, so no process is left running
        // against a removed home.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        TestHome::TearDown();
    }
    QProcess m_server;
};

TEST_F(SyncReportTest, ChangesComeFromTheSyncTokenNotFromAWalk)
{
    // Listening on port 0 yields a free port number. The probe is closed so the Python server can
    // bind that port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    m_server.start("python3", {SYNC_REPORT_SERVER, QString::number(port)});
    if (!m_server.waitForStarted(5000))
        GTEST_SKIP() << "python3 cannot run here";
    QByteArray printed;
    // Output arrives in pieces, so it is collected until "ready" appears or the server exits.
    ASSERT_TRUE(waitUntil([&] {
        printed += m_server.readAllStandardOutput();
        return printed.contains("ready") || m_server.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(printed.contains("ready")) << m_server.readAllStandardError().toStdString();

    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    DavClient other(url, {}, {});
    // The folder name uses '~' where the container identifier uses '.'. The listing must turn
    // "iCloud~org~example~Notes" into "iCloud.org.example.Notes".
    const QString docs = "iCloud~org~example~Notes/Documents";
    ASSERT_TRUE(other.request("MKCOL", "iCloud~org~example~Notes").ok());
    ASSERT_TRUE(other.request("MKCOL", docs).ok());
    ASSERT_TRUE(other.request("PUT", docs + "/a.txt", {}, "first").ok());
    ASSERT_TRUE(other.request("PUT", docs + "/b.txt", {}, "gone soon").ok());
    // Asks the test server how many folder walks it has served. Zero means every change came from
    // sync reports.
    auto walks = [&] {
        QByteArray n;
        other.get("_walks", 0, -1, &n);
        return n.toInt();
    };

    WebDavCloudServer::Options o;
    o.url = url;
    o.pollIntervalMs = 0;
    WebDavCloudServer server(o);
    QList<ServerChange> changes;
    // Cursor 0 means no earlier report, so this first call learns the whole share.
    qint64 cursor = server.changesSince(0, &changes);
    ASSERT_TRUE(server.item(docs + "/a.txt"));
    ASSERT_TRUE(server.item(docs + "/b.txt"));
    ASSERT_EQ(server.containers().size(), 1);
    EXPECT_EQ(server.containers()[0].identifier, "iCloud.org.example.Notes");
    const QString firstVersion = server.item(docs + "/a.txt")->version;

    ASSERT_TRUE(other.request("PUT", docs + "/a.txt", {}, "second").ok());
    ASSERT_TRUE(other.request("DELETE", docs + "/b.txt").ok());
    ASSERT_TRUE(other.request("PUT", docs + "/c.txt", {}, "new").ok());
    changes.clear();
    cursor = server.changesSince(cursor, &changes);
    // `Containers` is the default for a missing path, so a path with no reported change fails
    // every comparison below.
    QMap<QString, ServerChange::Kind> seen;
    for (const ServerChange &c : changes)
        seen.insert(c.path, c.kind);
    EXPECT_EQ(seen.value(docs + "/a.txt", ServerChange::Containers), ServerChange::Changed);
    EXPECT_EQ(seen.value(docs + "/b.txt", ServerChange::Containers), ServerChange::Deleted);
    EXPECT_EQ(seen.value(docs + "/c.txt", ServerChange::Containers), ServerChange::Changed);
    ASSERT_TRUE(server.item(docs + "/a.txt"));
    EXPECT_NE(server.item(docs + "/a.txt")->version, firstVersion);
    QByteArray content;
    ASSERT_FALSE(server.readVersion(server.item(docs + "/a.txt")->version, 0, 100, &content));
    EXPECT_EQ(content, "second");

    // The server forgets its history; what happened after still arrives.
    ASSERT_TRUE(other.request("POST", "_forget").ok());
    ASSERT_TRUE(other.request("DELETE", docs + "/c.txt").ok());
    changes.clear();
    server.changesSince(cursor, &changes);
    // Exactly one change is expected: the deletion. Files unchanged since the last report must not
    // show up again.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, ServerChange::Deleted);
    EXPECT_EQ(changes[0].path, docs + "/c.txt");
    EXPECT_EQ(walks(), 0) << "no folder was listed: the reports told everything";
}
