// The transfer controller: switching kinds, the port rule, the address text,
// the upload refusal of "serverMode" -1 and the coordinator's on/off switch.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include "components/httpserver/FileServer.h"
#include "components/httpserver/LocalAddress.h"
#include "platform/foundation/IdleInhibitor.h"
#include "platform/foundation/UserDefaults.h"
#include "transfer/TransferServers.h"
#include "transfer/WebServer.h"
#include "transfer/WebServerDelegate.h"

#include <QTcpServer>

namespace {

// Gets a loopback port that is free at this moment by listening on port 0, which lets the system
// choose, and reading back the number. The probe closes when it goes out of scope, so a server can
// bind the same port next.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class Transfer : public TestHome {
protected:
    // The listen address and both ports are static settings on WebServer, so they must be set
    // before any controller in the test starts a server. Primary is the port tried first; fallback
    // is used only when primary is taken, as PortRuleFallsBackOnceThenReportsTheError shows.
    void SetUp() override
    {
        TestHome::SetUp();
        primary = freePort();
        fallback = freePort();
        WebServer::setListenAddress(QStringLiteral("127.0.0.1"));
        WebServer::setPorts(primary, fallback);
    }
    void TearDown() override
    {
        // The Wi-Fi lookup is static too. Clearing it here stops a lookup that one test sets from
        // shaping the address labels of the next test.
        WebServer::setWifiAddressLookup(nullptr);
        TestHome::TearDown();
    }
    // The served tree, without the Inbox the app home may hold.
    QStringList documentsTree() const
    {
        // Paths come back rooted at the documents folder, such as "/a.txt". Entries under "/Inbox"
        // are removed so that a comparison sees only the files the test made.
        QStringList tree = treeOf(documents());
        tree.removeIf([](const QString &p) { return p.startsWith(QStringLiteral("/Inbox")); });
        return tree;
    }
    static QString url(quint16 port, const QString &rest = {})
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(port) + rest;
    }
    quint16 primary = 0;
    quint16 fallback = 0;
};

TEST_F(Transfer, SwitchingKinds)
{
    makeFile(QStringLiteral("hello.txt"), "hi");
    WebServer controller;
    controller.setType(WebServer::Website, QString()); // no folder: the documents folder
    ASSERT_EQ(controller.type(), WebServer::Website);
    http::FileServer *first = controller.server();
    // While a server runs, address() is the bare port number as text, such as "8080".
    EXPECT_EQ(controller.address(), QString::number(primary));
    // "%2F" is an encoded "/", so this lists the root of the served folder.
    EXPECT_TRUE(httpRequest("GET", url(primary, QStringLiteral("api/list?path=%2F"))).body.contains("hello.txt"));

    controller.setType(WebServer::Website, QString());
    EXPECT_EQ(controller.server(), first); // the same kind again changes nothing

    // Changing the kind replaces the server on the same primary port. The OPTIONS answer then
    // carries the WebDAV "DAV" header, which advertises compliance classes 1 and 2.
    controller.setType(WebServer::WebDAV, documents());
    ASSERT_EQ(controller.type(), WebServer::WebDAV);
    EXPECT_EQ(httpRequest("OPTIONS", url(primary)).header("dav"), QByteArray("1, 2"));

    controller.setType(WebServer::None, QString());
    EXPECT_EQ(controller.type(), WebServer::None);
    EXPECT_EQ(controller.server(), nullptr);
    EXPECT_EQ(httpRequest("GET", url(primary)).status, 0); // nothing listens any more
}

// The picking order is checked case by case. A wireless interface wins over a wired one, and a
// wired one wins over a virtual one. Among interfaces of the same kind, the first listed wins:
// wlan0 beats wlan1, and docker0 beats tun0. An empty list gives an empty string.
TEST(LocalAddressChoice, WirelessThenPhysicalThenAnyOther)
{
    using I = http::LocalAddress::Interface;
    const I docker{QStringLiteral("docker0"), QStringLiteral("172.17.0.1"), I::Virtual};
    const I tunnel{QStringLiteral("tun0"), QStringLiteral("10.8.0.2"), I::Virtual};
    const I eth{QStringLiteral("eth0"), QStringLiteral("192.168.1.5"), I::Wired};
    const I wlan{QStringLiteral("wlan0"), QStringLiteral("192.168.1.7"), I::Wireless};
    const I wlan2{QStringLiteral("wlan1"), QStringLiteral("10.0.0.3"), I::Wireless};
    const struct {
        QList<I> interfaces;
        QString expected;
    } cases[] = {
        {{docker, eth}, eth.ipv4},       {{eth, wlan}, wlan.ipv4}, {{docker, tunnel}, docker.ipv4},
        {{wlan, wlan2, eth}, wlan.ipv4}, {{}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(http::LocalAddress::pick(c.interfaces), c.expected) << c.expected.toStdString();
    // Whatever the machine's real interfaces are, a loopback address is never offered.
    for (const I &i : http::LocalAddress::interfaces())
        EXPECT_FALSE(i.ipv4.startsWith(QLatin1String("127."))) << i.name.toStdString();
}

TEST_F(Transfer, PortRuleFallsBackOnceThenReportsTheError)
{
    // Holding the primary port makes the Website controller move to the fallback port. The label
    // is then the full URL on that port.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, primary));
    WebServer website;
    website.setType(WebServer::Website, documents());
    ASSERT_EQ(website.type(), WebServer::Website);
    EXPECT_EQ(website.address(), QString::number(fallback));
    EXPECT_EQ(website.addressLabel(), url(fallback));

    // Both ports taken: no third port is tried.
    WebServer dav;
    dav.setType(WebServer::WebDAV, documents());
    // A failed start leaves the kind at None with no server. The reason is kept in lastError.
    EXPECT_EQ(dav.type(), WebServer::None);
    EXPECT_EQ(dav.server(), nullptr);
    EXPECT_FALSE(dav.lastError().isEmpty());
    // Even with a Wi-Fi address available, the error label shows the error text and the fallback
    // port, the last port tried. It does not show that address.
    WebServer::setWifiAddressLookup([] { return QStringLiteral("192.168.1.20"); });
    EXPECT_EQ(dav.addressLabel(), QStringLiteral("Error: %1, %2").arg(dav.lastError()).arg(fallback));
}

TEST_F(Transfer, AddressTextWithAndWithoutServer)
{
    WebServer controller;
    // An empty lookup result leads to the "No WiFi address available" text. Before any server has
    // run there is no port, so nothing follows the comma.
    WebServer::setWifiAddressLookup([] { return QString(); });
    EXPECT_EQ(controller.addressLabel(), QStringLiteral("Error: No WiFi address available, "));
    controller.setType(WebServer::WebDAV, documents());
    // While a server runs, the label is its URL whatever the lookup returns.
    EXPECT_EQ(controller.addressLabel(), url(primary));
    controller.setType(WebServer::None, QString());
    // After the server stops, the label still ends with the port it last used.
    EXPECT_EQ(controller.addressLabel(), QStringLiteral("Error: No WiFi address available, %1").arg(primary));
}

TEST_F(Transfer, ServerModeMinusOneRefusesUploadsButNothingElse)
{
    makeFile(QStringLiteral("a.txt"), "A");
    makeFile(QStringLiteral("b.txt"), "B");
    // Both servers start normally in this mode. The website answers on primary and WebDAV on
    // fallback, and only requests that write new content are refused.
    platform::UserDefaults::standard().setInteger(QStringLiteral("serverMode"), -1);
    TransferServers servers;
    servers.enable(true);
    ASSERT_EQ(servers.website()->type(), WebServer::Website);
    ASSERT_EQ(servers.webdav()->type(), WebServer::WebDAV);
    // The website's API calls that change files are sent with this header here.
    const HttpHeaders ajax{{"X-Requested-With", "t"}};
    const QString page = url(primary), dav = url(fallback);

    // Four writes are refused with 403: a new file through the page and a new file over WebDAV.
    // The other two are a WebDAV overwrite of an existing file and a LOCK on a new name.
    EXPECT_EQ(httpRequest("PUT", page + QStringLiteral("api/upload?path=%2Fnew.txt"), "x", ajax).status, 403);
    EXPECT_EQ(httpRequest("PUT", dav + QStringLiteral("new.txt"), "x").status, 403);
    EXPECT_EQ(httpRequest("PUT", dav + QStringLiteral("a.txt"), "replaced").status, 403);
    EXPECT_EQ(httpRequest("LOCK", dav + QStringLiteral("locked.txt"),
                          "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                          "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>")
                  .status,
              403);
    // The refused writes left nothing on disk, and a.txt keeps its old content.
    EXPECT_EQ(documentsTree(), (QStringList{QStringLiteral("/a.txt"), QStringLiteral("/b.txt")}));
    EXPECT_EQ(readFile(docPath(QStringLiteral("a.txt"))), QByteArray("A"));

    // Downloads, moves, folders and deletions keep working.
    EXPECT_EQ(httpRequest("GET", page + QStringLiteral("api/download?path=%2Fa.txt")).body, QByteArray("A"));
    EXPECT_EQ(httpRequest("GET", dav + QStringLiteral("a.txt")).body, QByteArray("A"));
    EXPECT_EQ(httpRequest("POST", page + QStringLiteral("api/move?from=%2Fa.txt&to=%2Fc.txt"), {}, ajax).status, 200);
    EXPECT_EQ(httpRequest("MKCOL", dav + QStringLiteral("folder")).status, 201);
    // This WebDAV MOVE gets 201 because the destination did not exist before.
    EXPECT_EQ(httpRequest("MOVE", dav + QStringLiteral("c.txt"), {}, {{"Destination", "/folder/c.txt"}}).status, 201);
    EXPECT_EQ(httpRequest("DELETE", dav + QStringLiteral("b.txt")).status, 204);
    EXPECT_EQ(documentsTree(), (QStringList{QStringLiteral("/folder"), QStringLiteral("/folder/c.txt")}));

    // The setting is read while the server runs. Once it is 0, the same WebDAV server accepts the
    // PUT with 201, without a restart.
    platform::UserDefaults::standard().setInteger(QStringLiteral("serverMode"), 0);
    EXPECT_EQ(httpRequest("PUT", dav + QStringLiteral("new.txt"), "x").status, 201);
}

// Records each callback as text, in the order the server calls them.
struct RecordingDelegate : WebServerDelegate {
    QStringList events;
    void webServerDidUploadFile(WebServer *, const QString &path) override
    {
        events.append(QStringLiteral("upload ") + path);
    }
    void webServerDidDownloadFile(WebServer *, const QString &path) override
    {
        events.append(QStringLiteral("download ") + path);
    }
    void webServerDidChangeItems(WebServer *) override { events.append(QStringLiteral("changed")); }
};

TEST_F(Transfer, TheIdleTimerIsOffWhileTheServersRun)
{
    {
        TransferServers servers;
        servers.enable(true);
        EXPECT_TRUE(platform::IdleInhibitor::isIdleTimerDisabled());
        servers.enable(false);
        EXPECT_FALSE(platform::IdleInhibitor::isIdleTimerDisabled());
        servers.enable(true);
        EXPECT_TRUE(platform::IdleInhibitor::isIdleTimerDisabled());
    } // dropped while on
    // Destroying the coordinator while it is on releases the idle inhibition as well.
    EXPECT_FALSE(platform::IdleInhibitor::isIdleTimerDisabled());
}

TEST_F(Transfer, CoordinatorSwitchServesStoredFolderAndForwardsEvents)
{
    QList<bool> keepAwake;
    TransferServers servers;
    // The hook records every call, so the list shows how often it fires and with which value.
    servers.setIdleHook([&](bool on) { keepAwake.append(on); });
    const QString text = servers.enable(true);
    EXPECT_EQ(text, QStringLiteral("Web Server: %1\nWebDAV: %2").arg(url(primary), url(fallback)));
    // With no folder stored beforehand, enabling stores the documents folder under this key and
    // serves it.
    EXPECT_EQ(platform::UserDefaults::standard().urlForKey(QStringLiteral("webServerDirectory")).toLocalFile(),
              documents());
    EXPECT_EQ(servers.enable(true), text); // already on: only the answer again

    RecordingDelegate delegate;
    servers.webdav()->setDelegate(&delegate);
    EXPECT_EQ(httpRequest("PUT", url(fallback, QStringLiteral("up.txt")), "u").status, 201);
    EXPECT_EQ(httpRequest("GET", url(fallback, QStringLiteral("up.txt"))).status, 200);
    EXPECT_EQ(httpRequest("MKCOL", url(fallback, QStringLiteral("dir"))).status, 201);
    // The callbacks arrive after the HTTP answers, so the test waits until three have been
    // recorded.
    EXPECT_TRUE(waitUntil([&] { return delegate.events.size() == 3; }));
    // Uploads and downloads report the full path on disk. MKCOL reports only that the items
    // changed.
    EXPECT_EQ(
        delegate.events,
        (QStringList{QStringLiteral("upload ") + docPath(QStringLiteral("up.txt")),
                     QStringLiteral("download ") + docPath(QStringLiteral("up.txt")), QStringLiteral("changed")}));

    EXPECT_EQ(servers.enable(false), QString());
    EXPECT_FALSE(servers.isOn());
    // The hook fired for both enable(true) calls, including the one that found the servers already
    // on, and once for enable(false).
    EXPECT_EQ(keepAwake, (QList<bool>{true, true, false}));
    // Status 0 means no HTTP answer came back, so no server is listening any more.
    EXPECT_EQ(httpRequest("GET", url(primary)).status, 0);
}

} // namespace
