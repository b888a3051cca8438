// brevane-cloud as a separate program, the way demos and scripts run it.
#include "TestHome.h"

#include "platform/ubiquity/CloudAccount.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using namespace platform;

// Runs the cloud tool with --home set to the test's home, so the tool acts on the same server
// folder and account file that the test opens directly.
class CloudControlTest : public TestHome {
protected:
    // Waits up to 20 seconds, stores the exit code through status, and returns stdout followed by
    // stderr as one text.
    QString run(const QStringList &args, int *status)
    {
        QProcess p;
        p.start(QStringLiteral(CLOUD_TOOL), QStringList{"--home", home()} + args);
        EXPECT_TRUE(p.waitForFinished(20000));
        *status = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }
};

TEST_F(CloudControlTest, ActsOnTheServerAndTheAccountOfAHome)
{
    int status = -1;
    // The dots of the container id become '~' in item paths, as the listing check below expects.
    run({"container-add", "iCloud.org.example.Notes", "Notes"}, &status);
    ASSERT_EQ(status, 0);
    run({"add", "a.txt", "hello"}, &status);
    ASSERT_EQ(status, 0);
    run({"rename", "a.txt", "b.txt"}, &status);
    ASSERT_EQ(status, 0);
    run({"conflict", "b.txt", "other"}, &status);
    ASSERT_EQ(status, 0);
    const QString listing = run({"list"}, &status);
    EXPECT_TRUE(listing.contains("iCloud~org~example~Notes/Documents/b.txt")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("conflict"));
    EXPECT_FALSE(listing.contains("a.txt"));

    // The first tab-separated field of the share output is the link. Opening it prints the file's
    // original content.
    const QString link = run({"share", "b.txt"}, &status).section('\t', 0, 0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run({"open-share", link}, &status), "hello");

    // Opened directly on the folder the tool uses, so the test sees the server's state after each
    // run of the tool.
    EmbeddedCloudServer server(CloudDrive::serverFolder(home()));
    EXPECT_EQ(server.item("iCloud~org~example~Notes/Documents/b.txt")->unresolvedCount(), 1);
    run({"rate", "1234"}, &status);
    EXPECT_EQ(server.transferRate(), 1234);

    CloudAccount account(home() + "/Library/CloudDrive");
    run({"signout"}, &status);
    // account reads the same account file the tool rewrites: signout leaves the identity token
    // empty and signin sets one.
    EXPECT_TRUE(account.identityToken().isEmpty());
    run({"signin"}, &status);
    EXPECT_FALSE(account.identityToken().isEmpty());

    // Mistakes: a clear message and a failing status, nothing changed.
    const QString missing = run({"delete", "nothing.txt"}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(missing.contains("No item")) << missing.toStdString();
    run({"frobnicate"}, &status);
    EXPECT_EQ(status, 2);
    // Neither failing command changed the server, which still holds two items.
    EXPECT_EQ(server.items().size(), 2); // the Documents folder and b.txt
}

TEST_F(CloudControlTest, TheAccountFileIsTheOwnersOnlyUnderAnOpenUmask)
{
    // Under umask 0, a newly created file is open to everyone unless the tool sets its mode
    // itself. The child takes the mask as it starts.
    const mode_t saved = ::umask(0); // the tool inherits it
    int status = -1;
    run({"signout"}, &status);
    const int signedOut = status;
    run({"signin"}, &status);
    ::umask(saved);
    // The statuses are asserted only after the umask is restored, so a failure does not leave this
    // process with an open mask.
    ASSERT_EQ(signedOut, 0);
    ASSERT_EQ(status, 0);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(home() + "/Library/CloudDrive/account.plist").constData(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Help is an answer (stdout, success); a usage mistake is an error (stderr, 2);
// a path that leaves the drive is refused (stderr, 1) and changes nothing.
TEST_F(CloudControlTest, HelpUsageErrorsAndHostilePathsGoWhereTheyBelong)
{
    struct Run {
        QString out, err;
        int status = -1;
    };
    // Unlike run, this keeps stdout and stderr apart so the test can check where each message
    // went.
    auto run2 = [&](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(CLOUD_TOOL), QStringList{"--home", home()} + args);
        EXPECT_TRUE(p.waitForFinished(20000));
        return Run{QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
                   p.exitCode()};
    };
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"help"}}) {
        const Run r = run2(args);
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("usage: brevane-cloud")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    for (const QStringList &args :
         {QStringList{}, QStringList{"frobnicate"}, QStringList{"add"}, QStringList{"rename", "a"}}) {
        const Run r = run2(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("usage: brevane-cloud")) << r.err.toStdString();
    }

    ASSERT_EQ(run2({"container-add", "iCloud.org.example.Notes", "Notes"}).status, 0);
    // Relative escapes, an absolute path, backslash separators and "." must each be refused with
    // status 1.
    for (const QString &path : {QStringLiteral("../../../Preferences/evil.plist"), QStringLiteral("/etc/passwd"),
                                QStringLiteral("a/../../../../x"), QStringLiteral("..\\..\\x"), QStringLiteral(".")}) {
        const Run r = run2({"add", path, "evil"});
        EXPECT_EQ(r.status, 1) << path.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("not a valid cloud drive path")) << r.err.toStdString();
    }
    const Run r = run2({"container-add", "../x", "Evil"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("not a valid cloud drive path")) << r.err.toStdString();
    EmbeddedCloudServer server(CloudDrive::serverFolder(home()));
    // None of the refused requests reached the server: it has no items and only the container
    // added before.
    EXPECT_EQ(server.items().size(), 0);
    EXPECT_EQ(server.containers().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home() + "/Library/Preferences/evil.plist"));
}
