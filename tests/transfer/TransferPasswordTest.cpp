// The transfer servers' password: off by default; when a hash is stored both
// the upload page and WebDAV answer 401 to requests without the credentials,
// and a WebDAV client that has them works as before.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include "components/httpserver/AccessPassword.h"
#include "platform/foundation/UserDefaults.h"
#include "transfer/TransferServers.h"
#include "transfer/WebServer.h"
#include "vocabulary/PreferenceKeys.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

using platform::UserDefaults;

namespace {

// The port the system assigns to a listener on port 0. probe closes when it is destroyed, which
// leaves the port free for a server to take.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Builds an Authorization value, e.g. "a:b" gives "Basic YTpi".
QByteArray basic(const QByteArray &userAndPassword) { return "Basic " + userAndPassword.toBase64(); }

class TransferPassword : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // Both servers listen on loopback, each at a freshly assigned port.
        WebServer::setListenAddress(QStringLiteral("127.0.0.1"));
        WebServer::setPorts(freePort(), freePort());
        servers.setIdleHook(nullptr);
        // A file in Documents gives the listing something to return.
        makeFile(QStringLiteral("hello.txt"), "hi");
    }
    // An empty password stores an empty hash. synchronize writes the defaults out, so the file
    // read later holds the change.
    void setPassword(const QString &user, const QString &password)
    {
        UserDefaults &d = UserDefaults::standard();
        d.setString(Pref::TransferUser, user);
        d.setString(Pref::TransferPasswordHash,
                    password.isEmpty() ? QString() : QString::fromUtf8(http::AccessPassword::hashPassword(password)));
        d.synchronize();
    }
    // The two base addresses the servers answer with.
    QStringList start()
    {
        const QString text = servers.enable(true);
        QStringList urls;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const int at = line.indexOf(QLatin1String("http://"));
            if (at >= 0)
                urls << line.mid(at).section(QLatin1Char(' '), 0, 0);
        }
        return urls;
    }
    TransferServers servers;
};

struct Probe {
    const char *name;
    QByteArray authorization; // empty: no header
    long website;             // expected statuses
    long webdav;
};

// A GET of the page's listing and a PROPFIND of the share's root.
std::pair<long, long> statuses(const QStringList &urls, const QByteArray &authorization)
{
    HttpHeaders headers;
    if (!authorization.isEmpty())
        headers << qMakePair(QByteArray("Authorization"), authorization);
    // The page is asked for its listing of the root, with path=%2F being '/' URL-encoded.
    const HttpResult page = httpRequest("GET", urls.value(0) + QStringLiteral("api/list?path=%2F"), {}, headers);
    HttpHeaders dav = headers;
    // PROPFIND with Depth 1 asks for the share's root and its direct children; 207 means it was
    // allowed.
    dav << qMakePair(QByteArray("Depth"), QByteArray("1"));
    const HttpResult share = httpRequest("PROPFIND", urls.value(1), {}, dav);
    return {page.status, share.status};
}

} // namespace

TEST_F(TransferPassword, WithoutAStoredHashNothingIsAsked)
{
    const QStringList urls = start();
    ASSERT_EQ(urls.size(), 2) << servers.enable(true).toStdString();
    // With no hash stored, both servers answer 200 and 207 whether a header is sent or not, even
    // with made-up credentials.
    EXPECT_EQ(statuses(urls, {}), std::make_pair(200L, 207L));
    EXPECT_EQ(statuses(urls, basic("anyone:anything")), std::make_pair(200L, 207L));
}

TEST_F(TransferPassword, BothServersAskForTheSameCredentials)
{
    setPassword(QStringLiteral("brevane"), QStringLiteral("s3cret pass"));
    // Only the hash is stored.
    const QString stored = UserDefaults(UserDefaults::standard().path()).stringForKey(Pref::TransferPasswordHash);
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    // The plain password must not appear anywhere in the stored file.
    EXPECT_FALSE(QString::fromUtf8(readFile(UserDefaults::standard().path())).contains(QLatin1String("s3cret")));

    const QStringList urls = start();
    ASSERT_EQ(urls.size(), 2);
    // Every wrong or malformed header gets 401 from both servers. Only the right user and password
    // pass, with the scheme word in either case and on a repeated request alike.
    const Probe probes[] = {
        {"no credentials", {}, 401, 401},
        {"wrong password", basic("brevane:s3cret"), 401, 401},
        {"wrong user", basic("other:s3cret pass"), 401, 401},
        {"not base64", "Basic %%%", 401, 401},
        {"no colon", basic("brevanes3cret pass"), 401, 401},
        {"another scheme", "Bearer s3cret pass", 401, 401},
        {"huge header", basic(QByteArray(8000, 'a')), 401, 401},
        {"right credentials", basic("brevane:s3cret pass"), 200, 207},
        {"the same again (remembered)", basic("brevane:s3cret pass"), 200, 207},
        {"scheme in lower case", "basic " + QByteArray("brevane:s3cret pass").toBase64(), 200, 207},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(statuses(urls, p.authorization), std::make_pair(p.website, p.webdav)) << p.name;

    // The challenge names Basic, so that clients ask for the credentials.
    const HttpResult denied = httpRequest("GET", urls.at(0));
    // The header is looked up by its lower-case name.
    EXPECT_TRUE(denied.header("www-authenticate").startsWith("Basic realm=")) << denied.header("www-authenticate").constData();
    // A denied upload leaves nothing behind.
    EXPECT_EQ(httpRequest("PUT", urls.at(1) + QStringLiteral("new.txt"), "data").status, 401);
    EXPECT_FALSE(QFileInfo::exists(docPath(QStringLiteral("new.txt"))));

    // A new password takes effect on the running servers; the old one fails.
    setPassword(QStringLiteral("brevane"), QStringLiteral("other"));
    // start runs again after the new hash is stored. Now the old password fails and the new one
    // passes.
    const QStringList again = start();
    EXPECT_EQ(statuses(again, basic("brevane:s3cret pass")), std::make_pair(401L, 401L));
    EXPECT_EQ(statuses(again, basic("brevane:other")), std::make_pair(200L, 207L));
    // Cleared: open again.
    setPassword(QStringLiteral("brevane"), QString());
    // Clearing the password lets requests without a header through again.
    EXPECT_EQ(statuses(start(), {}), std::make_pair(200L, 207L));
}

TEST_F(TransferPassword, RcloneWithThePasswordRoundTripsATree)
{
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    ASSERT_FALSE(rclone.isEmpty()) << "rclone is not installed (scripts/setup installs it)";
    // The colon inside the password must survive the split of user:password, and the ö must
    // survive as non-ASCII text.
    setPassword(QStringLiteral("brevane"), QStringLiteral("pa:ss wörd"));
    const QStringList urls = start();
    ASSERT_EQ(urls.size(), 2);

    // rclone runs in its own process while this one serves: wait by pumping the loop.
    auto run = [&](const QStringList &args, const QString &password) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("RCLONE_CONFIG"), home() + QStringLiteral("/rclone.conf"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_TYPE"), QStringLiteral("webdav"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_URL"), urls.at(1));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_VENDOR"), QStringLiteral("other"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_USER"), QStringLiteral("brevane"));
        e.insert(QStringLiteral("RCLONE_CONFIG_SHARE_PASS"), password);
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(rclone, args + QStringList{QStringLiteral("--retries"), QStringLiteral("1"),
                                            QStringLiteral("--low-level-retries"), QStringLiteral("1")});
        // A run that takes more than two minutes is killed and counts as a failure.
        const bool finished = waitUntil([&] { return p.state() == QProcess::NotRunning; }, 120000);
        if (!finished)
            p.kill();
        return std::make_pair(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll());
    };
    // rclone expects RCLONE_CONFIG_SHARE_PASS in its obscured form, so each password goes through
    // "rclone obscure" first.
    auto obscure = [&](const QString &plain) {
        QProcess p;
        p.start(rclone, {QStringLiteral("obscure"), plain});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString source = home() + QStringLiteral("/source");
    makeFile(source + QStringLiteral("/top.txt"), "top level\n");
    makeFile(source + QStringLiteral("/Sub/été.bin"), QByteArray(200000, 'x'));
    makeFile(source + QStringLiteral("/Sub/Deeper/empty.txt"), {});

    // With the wrong password, rclone must fail to list the share.
    const auto refused = run({QStringLiteral("lsf"), QStringLiteral("share:")}, obscure(QStringLiteral("wrong")));
    EXPECT_FALSE(refused.first) << refused.second.constData();

    const QString password = obscure(QStringLiteral("pa:ss wörd"));
    ASSERT_FALSE(password.isEmpty());
    const auto up = run({QStringLiteral("copy"), source, QStringLiteral("share:tree")}, password);
    ASSERT_TRUE(up.first) << up.second.constData();
    // The uploaded tree must match the source, including the 200000-byte file's contents.
    EXPECT_EQ(treeOf(docPath(QStringLiteral("tree"))), treeOf(source));
    EXPECT_EQ(readFile(docPath(QStringLiteral("tree/Sub/été.bin"))), QByteArray(200000, 'x'));

    const QString back = home() + QStringLiteral("/back");
    const auto down = run({QStringLiteral("copy"), QStringLiteral("share:tree"), back}, password);
    ASSERT_TRUE(down.first) << down.second.constData();
    EXPECT_EQ(treeOf(back), treeOf(source));
    EXPECT_EQ(readFile(back + QStringLiteral("/top.txt")), QByteArray("top level\n"));
}
