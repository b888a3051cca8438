// Runs the litmus WebDAV suites (basic, copymove, props, locks, http) against
// the WebDAV server. Every test must pass; the warnings litmus may print are
// each listed below with the reason the server answers as it does.
#include "support/TestHome.h"

#include "components/httpserver/DavServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <iostream>

namespace {

class Litmus : public TestHome {};

TEST_F(Litmus, AllSuitesPass)
{
    const QString litmus = QStandardPaths::findExecutable(QStringLiteral("litmus"));
    ASSERT_FALSE(litmus.isEmpty()) << "litmus is not installed (scripts/setup installs it)";
    http::DavServer dav(makeFolder(QStringLiteral("share")));
    http::FileServer::Options options;
    options.port = 0;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.publishBonjour = false;
    ASSERT_FALSE(dav.start(options));

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESTS"), QStringLiteral("basic copymove props locks http"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home());
    process.start(litmus, {QStringLiteral("http://127.0.0.1:%1/").arg(dav.port())});
    ASSERT_TRUE(process.waitForFinished(240000));
    const QString output = QString::fromUtf8(process.readAll());

    if (qEnvironmentVariableIsSet("LITMUS_VERBOSE"))
        std::cout << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("FAIL"))) << output.toStdString();
    // Each suite ends with "<- summary for `name': of N tests run: N passed".
    const QRegularExpression summary(QStringLiteral("summary for `(\\w+)': of (\\d+) tests run: (\\d+) passed"));
    QStringList suites;
    for (auto it = summary.globalMatch(output); it.hasNext();) {
        const auto m = it.next();
        suites.append(m.captured(1));
        EXPECT_EQ(m.captured(2), m.captured(3)) << "suite " << m.captured(1).toStdString();
    }
    EXPECT_EQ(suites,
              (QStringList{QStringLiteral("basic"), QStringLiteral("copymove"), QStringLiteral("props"),
                           QStringLiteral("locks"), QStringLiteral("http")}))
        << output.toStdString();

    // Warnings that are expected, with why.
    const QStringList explained = {};
    const QRegularExpression warning(QStringLiteral("WARNING: ([^\\n]*)"));
    for (auto it = warning.globalMatch(output); it.hasNext();) {
        const QString text = it.next().captured(1).trimmed();
        const bool known =
            std::any_of(explained.begin(), explained.end(), [&](const QString &e) { return text.contains(e); });
        EXPECT_TRUE(known) << "unexplained litmus warning: " << text.toStdString();
    }
}

} // namespace
