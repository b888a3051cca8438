// Two app homes whose drives share a third Brevane's WebDAV share (served
// headless): what one home makes, the other sees and fetches.
#include "TestHome.h"

#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/SyncEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>

#include <csignal>

using namespace platform;

class WebDavTwoHomesTest : public TestHome {
protected:
    void TearDown() override
    {
        // `SIGTERM` lets the headless app shut down. It is killed only if it is still running
        // after 10 seconds.
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGTERM);
            if (!m_server.waitForFinished(10000))
                m_server.kill();
        }
        TestHome::TearDown();
    }
    QProcess m_server;
};

TEST_F(WebDavTwoHomesTest, AFileMadeInOneHomeAppearsInTheOther)
{
    // Binding port 0 yields a free port for the headless app, and the probe is closed before the
    // app is started.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString serving = home() + "/serving", homeA = home() + "/a", homeB = home() + "/b";
    for (const QString &h : {serving, homeA, homeB})
        QDir().mkpath(h);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the app run with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    m_server.setProcessEnvironment(env);
    m_server.start(QStringLiteral(BREVANE_BINARY), {"--home", serving, "--headless", "--listen", "127.0.0.1", "--port",
                                                    QString::number(port)});
    QByteArray printed;
    ASSERT_TRUE(waitUntil(
        [&] {
            printed += m_server.readAllStandardOutput();
            // Output is collected until the line announcing the share's address appears, or until
            // the app exits.
            return printed.contains("WebDAV:") || m_server.state() == QProcess::NotRunning;
        },
        20000));
    // The share's URL is the run of non-space characters after "WebDAV: ".
    const QRegularExpressionMatch m = QRegularExpression("WebDAV: (\\S+)").match(QString::fromUtf8(printed));
    ASSERT_TRUE(m.hasMatch()) << printed.toStdString() << m_server.readAllStandardError().toStdString();

    CloudDrive::RemoteServer share;
    share.url = QUrl(m.captured(1));
    share.pollIntervalMs = 200;
    // Both homes are pointed at the same share before their drives are created.
    ASSERT_FALSE(CloudDrive::setRemoteServer(homeA, share));
    ASSERT_FALSE(CloudDrive::setRemoteServer(homeB, share));
    const QString container = "iCloud.org.example.Notes";
    CloudDrive a(homeA, true), b(homeB, true);
    a.setDefaultContainer(container, "Notes");
    b.setDefaultContainer(container, "Notes");
    const QString rel = CloudDrive::folderForIdentifier(container) + "/Documents/from-a.txt";
    const QString inA = a.absolutePath(rel), inB = b.absolutePath(rel);
    // The container folder in home A must exist before the file is written into it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(QFileInfo(inA).path()).isDir(); }, 10000));
    {
        QFile f(inA);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("made in home A");
    }
    ASSERT_TRUE(waitUntil([&] { return b.engine()->item(rel).has_value(); }, 20000))
        << "B never heard of A's file";
    // The serving home keeps the share under its Documents folder, with the same relative path as
    // in the homes.
    EXPECT_EQ(readFile(serving + "/Documents/" + rel), "made in home A") << "the share holds it as a plain file";
    // B knows of the file only as a placeholder until it asks for the download.
    ASSERT_FALSE(b.startDownloadingUbiquitousItem(inB));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(inB).isFile() && readFile(inB) == "made in home A"; }, 10000));
}
