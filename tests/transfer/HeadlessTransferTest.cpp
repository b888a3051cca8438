// The headless mode end to end: the program serves the documents folder,
// prints both addresses, a folder tree copied to the WebDAV share with rclone
// and back arrives unchanged, and SIGTERM ends it cleanly. A normal user,
// refused port 80, gets 8080 and 8081.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

class Headless : public TestHome {
protected:
    // Relative path -> content ("<dir>" for folders).
    static QMap<QString, QByteArray> contentsOf(const QString &folder)
    {
        QMap<QString, QByteArray> out;
        for (const QString &rel : treeOf(folder)) {
            const QString path = folder + rel;
            out.insert(rel, QFileInfo(path).isDir() ? QByteArray("<dir>") : readFile(path));
        }
        return out;
    }
    void write(const QString &path, const QByteArray &content)
    {
        // The parent folders are created first. A failed open records a fatal failure and returns
        // from this helper only.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(Headless, ServesDocumentsAndRoundTripsATreeWithRclone)
{
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    ASSERT_FALSE(rclone.isEmpty()) << "rclone is not installed (scripts/setup installs it)";
    // Asks the system for a free port and closes the listener so the probe can bind that port. The
    // WebDAV server is expected on the next port up.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVANE_HOME"), home());
    server.setProcessEnvironment(env);
    // The probe program is started from the test binary's own folder, with the app home passed
    // through BREVANE_HOME.
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/transfer_headless_probe"),
                 {QStringLiteral("127.0.0.1"), QString::number(port)});
    QByteArray printed;
    ASSERT_TRUE(waitUntil(
        [&] {
            printed += server.readAllStandardOutput();
            // Stops once both address lines have arrived or the server has exited, so a failed
            // start shows up in the printed text instead of a long wait.
            return printed.count('\n') >= 2 || server.state() == QProcess::NotRunning;
        },
        15000));
    const QString webdav = QStringLiteral("http://127.0.0.1:%1/").arg(port + 1);
    EXPECT_EQ(QString::fromUtf8(printed),
              QStringLiteral("Web Server: http://127.0.0.1:%1/\nWebDAV: %2\n").arg(port).arg(webdav));

    const QString source = home() + QStringLiteral("/source");
    // A 300000-byte binary file whose byte values depend on their position.
    QByteArray binary(300000, Qt::Uninitialized);
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) % 256);
    write(source + QStringLiteral("/top.txt"), "top level\n");
    // Names with accents, spaces, a dash, '&' and angle brackets exercise path encoding over
    // WebDAV.
    write(source + QStringLiteral("/Photos/2026/été – plage.jpg"), binary);
    write(source + QStringLiteral("/Photos/empty.txt"), {});
    write(source + QStringLiteral("/Notes/a b/c&d <e>.md"), "# notes\n");
    // The empty folder travels only because rclone is run with --create-empty-src-dirs.
    QDir().mkpath(source + QStringLiteral("/Empty folder"));

    // rclone is configured through environment variables for a remote named "share" at the WebDAV
    // address. Its config file path points inside the home, so no config outside the test is read
    // or written.
    auto runRclone = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("RCLONE_CONFIG"), home() + QStringLiteral("/rclone.conf"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_TYPE"), QStringLiteral("webdav"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_URL"), webdav);
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_VENDOR"), QStringLiteral("other"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(rclone,
                args +
                    QStringList{QStringLiteral("--create-empty-src-dirs"), QStringLiteral("--retries"),
                                QStringLiteral("1")});
        const bool finished = p.waitForFinished(120000);
        // Success needs the run to finish within two minutes and exit 0. The merged output is
        // returned for failure messages.
        return std::make_pair(finished && p.exitCode() == 0, p.readAll());
    };
    const auto up = runRclone({QStringLiteral("copy"), source, QStringLiteral("share:tree")});
    ASSERT_TRUE(up.first) << up.second.constData();
    // The upload landed in Documents/tree, the folder the server serves.
    EXPECT_EQ(contentsOf(documents() + QStringLiteral("/tree")), contentsOf(source));

    const QString back = home() + QStringLiteral("/back");
    const auto down = runRclone({QStringLiteral("copy"), QStringLiteral("share:tree"), back});
    ASSERT_TRUE(down.first) << down.second.constData();
    EXPECT_EQ(contentsOf(back), contentsOf(source));

    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    // SIGTERM must end the server with a normal exit and status 0.
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

// Ports below 1024 are refused to a normal user: the upload page falls back
// to 8080 and the WebDAV server, finding that taken, to 8081.
TEST_F(Headless, ANormalUserRefusedPort80GetsTheFallbackPorts)
{
    QFile unprivilegedStart(QStringLiteral("/proc/sys/net/ipv4/ip_unprivileged_port_start"));
    // When the unprivileged port start is 80 or lower, anyone may bind port 80 and no fallback
    // would happen.
    if (unprivilegedStart.open(QIODevice::ReadOnly) && unprivilegedStart.readAll().trimmed().toInt() <= 80)
        GTEST_SKIP() << "port 80 is open to every user on this machine";
    // Both fallback ports must be free. Each probe releases its port when it goes out of scope.
    for (quint16 port : {8080, 8081}) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port))
            GTEST_SKIP() << "port " << port << " is taken on this machine";
    }

    // The run's own home, writable by the user it runs as.
    QTemporaryDir runHome;
    ASSERT_TRUE(runHome.isValid());
    // The folder is opened to every user, so the probe can still write its home there when it runs
    // under other ids.
    QFile::setPermissions(runHome.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/transfer_headless_probe");
    QStringList args{QStringLiteral("127.0.0.1"), QStringLiteral("80")};
    // Running as root, the probe could bind port 80, so it is started through setpriv with the ids
    // in asNobody and no supplementary groups.
    if (::geteuid() == 0) {
        const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups")};
        // The build folder may be closed to other users; then the probe runs from a copy.
        if (QProcess::execute(QStringLiteral("setpriv"),
                              asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"), program}) != 0) {
            const QString copy = runHome.path() + QStringLiteral("/probe");
            ASSERT_TRUE(QFile::copy(program, copy));
            program = copy;
        }
        // The command becomes setpriv with its options, then the program, then the probe's own
        // arguments.
        args = asNobody + QStringList{program} + args;
        program = QStringLiteral("setpriv");
    }

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVANE_HOME"), runHome.path() + QStringLiteral("/home"));
    server.setProcessEnvironment(env);
    server.start(program, args);
    QByteArray printed;
    ASSERT_TRUE(waitUntil(
        [&] {
            printed += server.readAllStandardOutput();
            return printed.count('\n') >= 2 || server.state() == QProcess::NotRunning;
        },
        15000));
    // 8080 for the page and 8081 for WebDAV. stderr is shown when the lines differ.
    EXPECT_EQ(printed.toStdString(), "Web Server: http://127.0.0.1:8080/\nWebDAV: http://127.0.0.1:8081/\n")
        << server.readAllStandardError().constData();
    // A 201 shows that the fallback WebDAV server accepts uploads from the user the probe runs as.
    EXPECT_EQ(httpRequest("PUT", QStringLiteral("http://127.0.0.1:8081/up.txt"), "u").status, 201);

    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitCode(), 0);
}

} // namespace
