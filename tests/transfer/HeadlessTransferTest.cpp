// The headless mode end to end: the program serves the documents folder,
// prints both addresses, a folder tree copied to the WebDAV share with rclone
// and back arrives unchanged, and SIGTERM ends it cleanly.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <csignal>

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
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVANE_HOME"), home());
    server.setProcessEnvironment(env);
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/transfer_headless_probe"),
                 {QStringLiteral("127.0.0.1"), QString::number(port)});
    QByteArray printed;
    ASSERT_TRUE(waitUntil([&] {
        printed += server.readAllStandardOutput();
        return printed.count('\n') >= 2 || server.state() == QProcess::NotRunning;
    }, 15000));
    const QString webdav = QStringLiteral("http://127.0.0.1:%1/").arg(port + 1);
    EXPECT_EQ(QString::fromUtf8(printed),
              QStringLiteral("Web Server: http://127.0.0.1:%1/\nWebDAV: %2\n").arg(port).arg(webdav));

    const QString source = home() + QStringLiteral("/source");
    QByteArray binary(300000, Qt::Uninitialized);
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) % 256);
    write(source + QStringLiteral("/top.txt"), "top level\n");
    write(source + QStringLiteral("/Photos/2026/été – plage.jpg"), binary);
    write(source + QStringLiteral("/Photos/empty.txt"), {});
    write(source + QStringLiteral("/Notes/a b/c&d <e>.md"), "# notes\n");
    QDir().mkpath(source + QStringLiteral("/Empty folder"));

    auto runRclone = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("RCLONE_CONFIG"), home() + QStringLiteral("/rclone.conf"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_TYPE"), QStringLiteral("webdav"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_URL"), webdav);
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_VENDOR"), QStringLiteral("other"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(rclone, args + QStringList{QStringLiteral("--create-empty-src-dirs"), QStringLiteral("--retries"),
                                           QStringLiteral("1")});
        const bool finished = p.waitForFinished(120000);
        return std::make_pair(finished && p.exitCode() == 0, p.readAll());
    };
    const auto up = runRclone({QStringLiteral("copy"), source, QStringLiteral("share:tree")});
    ASSERT_TRUE(up.first) << up.second.constData();
    EXPECT_EQ(contentsOf(documents() + QStringLiteral("/tree")), contentsOf(source));

    const QString back = home() + QStringLiteral("/back");
    const auto down = runRclone({QStringLiteral("copy"), QStringLiteral("share:tree"), back});
    ASSERT_TRUE(down.first) << down.second.constData();
    EXPECT_EQ(contentsOf(back), contentsOf(source));

    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

} // namespace
