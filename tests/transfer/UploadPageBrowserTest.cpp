// The upload page in a real browser: headless Chromium, driven by
// playwright-core (browser/upload_page.cjs), uploads two files, sees both
// progress bars reach 100 % and the names listed as text, creates a folder
// and deletes a file; the results are then checked on disk.
#include "support/TestHome.h"

#include "components/httpserver/FileServer.h"
#include "transfer/WebServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class UploadPageBrowser : public TestHome {};

TEST_F(UploadPageBrowser, UploadsListsCreatesAndDeletes)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is not installed (scripts/setup installs it)";
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(BREVANE_TEST_NPM_DIR "/node_modules/playwright-core/package.json")))
        << "playwright-core is missing; the build installs it into " BREVANE_TEST_NPM_DIR;

    WebServer::setListenAddress(QStringLiteral("127.0.0.1"));
    WebServer::setPorts(0, 0);
    WebServer website;
    website.setType(WebServer::Website, documents());
    ASSERT_EQ(website.type(), WebServer::Website) << website.lastError().toStdString();
    const quint16 port = website.server()->port();

    QTemporaryDir sources;
    const QString plain = sources.filePath(QStringLiteral("first file.txt"));
    const QString markup = sources.filePath(QStringLiteral("<img src=x onerror=alert(1)> notes.txt"));
    QByteArray big(3 << 20, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    for (const auto &[path, content] : {std::pair{plain, QByteArray("plain text\n")}, std::pair{markup, big}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir profile;
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(BREVANE_TEST_NPM_DIR "/node_modules"));
    driver.setProcessEnvironment(env);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(node,
                 {QStringLiteral(BREVANE_BROWSER_SCRIPT), QStringLiteral("http://127.0.0.1:%1/").arg(port),
                  profile.path(), plain, markup});
    // The server answers on its own threads; keep the event loop turning for
    // the events it posts while the browser works.
    ASSERT_TRUE(waitUntil([&] { return driver.state() == QProcess::NotRunning; }, 150000));
    const QString output = QString::fromUtf8(driver.readAll());
    if (driver.exitCode() == 77)
        GTEST_SKIP() << "Chromium could not start: " << output.toStdString();
    ASSERT_EQ(driver.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("DONE"))) << output.toStdString();

    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("first file.txt"))));
    EXPECT_EQ(readFile(docPath(QStringLiteral("<img src=x onerror=alert(1)> notes.txt"))), big);
    EXPECT_TRUE(QFileInfo(docPath(QStringLiteral("Made in Chromium"))).isDir());
}

} // namespace
