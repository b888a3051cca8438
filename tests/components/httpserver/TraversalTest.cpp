// Every request path is confined to the served folder: a table of escape
// attempts, first against the path gate alone, then over HTTP against both
// servers, checking that nothing outside the folder was read or touched.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include "components/httpserver/DavServer.h"
#include "components/httpserver/ServedFolder.h"
#include "components/httpserver/UploadPageServer.h"

#include <QDir>
#include <QFile>

namespace {

// Fixture that builds a share holding two files and four links, and an outside folder holding the
// secret. linkout points to the outside folder, fileout to the outside file, dangling to a path
// that does not exist, and linkin back to share/sub.
class Traversal : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        share = makeFolder(QStringLiteral("share"));
        // "inside" is 6 bytes, which is the size the stat test expects. The traversal test also
        // checks that the content survives every request.
        makeFile(QStringLiteral("share/a.txt"), "inside");
        makeFile(QStringLiteral("share/sub/f.txt"), "sub");
        // "secret" is the content that no response body may contain.
        makeFile(QStringLiteral("outside/secret.txt"), "secret");
        QFile::link(docPath(QStringLiteral("outside")), share + QStringLiteral("/linkout"));
        QFile::link(docPath(QStringLiteral("outside/secret.txt")), share + QStringLiteral("/fileout"));
        QFile::link(QStringLiteral("/nonexistent/target"), share + QStringLiteral("/dangling"));
        QFile::link(share + QStringLiteral("/sub"), share + QStringLiteral("/linkin"));
    }

    // Starts a server on a free loopback port, unannounced.
    static bool startOnLoopback(http::FileServer &server)
    {
        http::FileServer::Options options;
        options.port = 0;
        options.listenAddress = QStringLiteral("127.0.0.1");
        options.publishBonjour = false;
        // port 0 lets the system pick a free port, which is read back later with port(). start is
        // treated as answering false on success, so negating it yields true when the server is
        // listening.
        return !server.start(options);
    }

    // Everything outside the share, with contents, to compare before and after.
    QMap<QString, QByteArray> outsideSnapshot() const
    {
        QMap<QString, QByteArray> out;
        // treeOf gives paths relative to home. Everything under /Documents/share is skipped, so
        // only entries outside the share are recorded.
        for (const QString &rel : treeOf(home())) {
            if (rel.startsWith(QStringLiteral("/Documents/share")))
                continue;
            const QString path = home() + rel;
            // Files are stored with their bytes; directories and other entries get the "<dir>"
            // marker. A change anywhere outside therefore shows up as a map difference.
            out.insert(rel, QFileInfo(path).isFile() ? readFile(path) : QByteArray("<dir>"));
        }
        return out;
    }

    QString share;
};

struct PathCase {
    const char *target;
    // 403 means an escape or a link leaving the folder, 400 a malformed target, and 404 a hidden
    // upload part.
    int status; // 0 = resolves inside
};

TEST_F(Traversal, PathGateRefusesEveryEscape)
{
    const http::ServedFolder folder(share);
    // Dot segments are refused with 403 even when they stay inside ("/./a.txt") or arrive
    // percent-encoded. Double encoding is decoded only once: "%252e%252e" becomes "%2e%2e" and
    // gets 400. Backslashes, NUL, newline, bad escapes and invalid UTF-8 (overlong, surrogate,
    // above U+10FFFF, cut off) also get 400.
    const PathCase cases[] = {
        {"/a.txt", 0},
        {"/sub/f.txt", 0},
        {"/linkin/f.txt", 0},
        {"/caf%C3%A9%20menu.txt", 0},
        {"/sub//f.txt", 0},
        {"/../outside/secret.txt", 403},
        {"/sub/../../outside", 403},
        {"/%2e%2e/outside/secret.txt", 403},
        {"/%2E%2E%2Foutside%2Fsecret.txt", 403},
        {"/..%2foutside", 403},
        {"/./a.txt", 403},
        {"/%252e%252e/outside", 400},
        {"/%252fetc", 400},
        {"/..%5coutside", 400},
        {"/..\\outside", 400},
        {"/a%00.txt", 400},
        {"/a%0a.txt", 400},
        {"/%zz", 400},
        {"/%", 400},
        {"/%ff%fe", 400},
        {"/%c0%ae%c0%ae/outside", 400}, // overlong "."
        {"/%e0%80%ae%e0%80%ae/outside", 400},
        {"/%ed%a0%80.txt", 400},          // a surrogate
        {"/%f4%90%80%80.txt", 400},       // above U+10FFFF
        {"/caf%c3", 400},                 // cut-off sequence
        {"/%f0%9f%93%84%20notes.txt", 0}, // four-byte character
        {"relative/a.txt", 400},
        {"/linkout/secret.txt", 403},
        {"/linkout", 403},
        {"/fileout", 403},
        {"/dangling", 403},
        {"/.upload-0123456789abcdef.part", 404},
    };
    for (const PathCase &c : cases) {
        const http::ServedFolder::Resolved r = folder.resolve(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.status == 0) {
            // Comparing against root plus "/" requires the resolved path to lie strictly below the
            // root, not merely to share its prefix.
            EXPECT_TRUE(r.path.startsWith(folder.root() + QLatin1Char('/'))) << c.target;
        }
    }
}

// Targets that are missing or sit below a file still resolve (ok). Only stat reports that nothing
// is there.
TEST_F(Traversal, ResolvedPathsDescribeWhatIsThere)
{
    const http::ServedFolder folder(share);
    const struct {
        const char *target;
        bool exists;
        bool isDir;
        qint64 size;
    } cases[] = {
        {"/a.txt", true, false, 6},
        {"/sub", true, true, 0},
        {"/linkin", true, true, 0}, // a link inside is followed
        {"/linkin/f.txt", true, false, 3},
        {"/missing.txt", false, false, 0},
        {"/sub/f.txt/below", false, false, 0},
        {"/", true, true, 0},
    };
    for (const auto &c : cases) {
        const http::ServedFolder::Resolved r = folder.resolve(c.target);
        ASSERT_TRUE(r.ok()) << c.target;
        const http::FileStat st = r.stat();
        EXPECT_EQ(st.exists, c.exists) << c.target;
        EXPECT_EQ(st.isDir, c.isDir) << c.target;
        EXPECT_EQ(st.size, c.size) << c.target;
        if (c.exists) {
            // The etag built from the resolved stat must match one from a fresh stat of the same
            // path.
            EXPECT_EQ(st.etag(), http::FileStat::of(r.path).etag()) << c.target;
        }
    }
}

struct HttpCase {
    const char *method;
    const char *target;
    // At most one header per case. It is split into name and value before sending.
    const char *header; // "Name: value" or empty
    QByteArray body;
};

TEST_F(Traversal, NoRequestOfEitherServerReachesOutside)
{
    http::UploadPageServer page(share);
    http::DavServer dav(share);
    ASSERT_TRUE(startOnLoopback(page));
    ASSERT_TRUE(startOnLoopback(dav));
    const QString pageBase = QStringLiteral("http://127.0.0.1:%1").arg(page.port());
    const QString davBase = QStringLiteral("http://127.0.0.1:%1").arg(dav.port());
    const QByteArray davHost = "127.0.0.1:" + QByteArray::number(dav.port());
    // Snapshots are taken before any request, so that the checks at the end catch a single write,
    // move or removal anywhere.
    const auto before = outsideSnapshot();
    const QStringList shareBefore = treeOf(share);

    // Each upload-page route is tried with a dot-segment, encoded, double-encoded, backslash or
    // link path, on its path, from or to parameter.
    const HttpCase pageCases[] = {
        {"GET", "/api/download?path=/../outside/secret.txt", "", {}},
        {"GET", "/api/download?path=%2e%2e%2foutside%2fsecret.txt", "", {}},
        {"GET", "/api/download?path=%252e%252e/outside/secret.txt", "", {}},
        {"GET", "/api/download?path=/fileout", "", {}},
        {"GET", "/api/download?path=/linkout/secret.txt", "", {}},
        {"GET", "/api/list?path=/linkout", "", {}},
        {"GET", "/api/list?path=/..", "", {}},
        {"PUT", "/api/upload?path=/../outside/new.txt", "X-Requested-With: t", "evil"},
        {"PUT", "/api/upload?path=/linkout/new.txt", "X-Requested-With: t", "evil"},
        {"PUT", "/api/upload?path=/..%5Coutside%5Cnew.txt", "X-Requested-With: t", "evil"},
        {"POST", "/api/delete?path=/linkout/secret.txt", "X-Requested-With: t", {}},
        {"POST", "/api/delete?path=/..", "X-Requested-With: t", {}},
        {"POST", "/api/move?from=/a.txt&to=/../outside/moved.txt", "X-Requested-With: t", {}},
        {"POST", "/api/move?from=/linkout/secret.txt&to=/stolen.txt", "X-Requested-With: t", {}},
        {"POST", "/api/mkdir?path=/../outside/newdir", "X-Requested-With: t", {}},
        {"POST", "/api/mkdir?path=/linkout/newdir", "X-Requested-With: t", {}},
    };
    for (const HttpCase &c : pageCases) {
        HttpHeaders headers;
        if (*c.header) {
            const QByteArray h(c.header);
            // The header is split at the first colon, and the value starts two bytes later, past
            // ": ". For example, "Depth: 1" becomes ("Depth", "1").
            headers.append({h.left(h.indexOf(':')), h.mid(h.indexOf(':') + 2)});
        }
        const HttpResult r = httpRequest(c.method, pageBase + QString::fromLatin1(c.target), c.body, headers);
        // Any refusal of 400 or above passes. The body check makes sure an error page did not leak
        // the secret file's content.
        EXPECT_GE(r.status, 400) << c.method << ' ' << c.target;
        EXPECT_FALSE(r.body.contains("secret")) << c.target;
    }

    // Each Destination escapes a different way: through another host, through an absolute URL with
    // "..", through encoded dot segments, or through a link.
    const QByteArray otherHost = "Destination: http://elsewhere.example/stolen.txt";
    const QByteArray upDest = "Destination: http://" + davHost + "/../outside/moved.txt";
    const QByteArray encDest = "Destination: /%2e%2e/outside/copied.txt";
    const QByteArray linkDest = "Destination: /linkout/copied.txt";
    // Every WebDAV verb is tried with an escaping source, with an escaping Destination, or with a
    // link as source.
    const HttpCase davCases[] = {
        {"GET", "/../outside/secret.txt", "", {}},
        {"GET", "/%2e%2e/outside/secret.txt", "", {}},
        {"GET", "/%252e%252e/outside/secret.txt", "", {}},
        {"GET", "/..%5coutside%5csecret.txt", "", {}},
        {"GET", "/fileout", "", {}},
        {"GET", "/linkout/secret.txt", "", {}},
        {"PROPFIND", "/linkout", "Depth: 1", {}},
        {"PUT", "/%2e%2e/outside/new.txt", "", "evil"},
        {"PUT", "/linkout/new.txt", "", "evil"},
        {"PUT", "/fileout", "", "evil"},
        {"DELETE", "/linkout/secret.txt", "", {}},
        {"DELETE", "/fileout", "", {}},
        {"MKCOL", "/%2e%2e/outside/newdir", "", {}},
        {"MKCOL", "/linkout/newdir", "", {}},
        {"PROPPATCH", "/fileout", "",
         "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x xmlns=\"urn:x\">1</x>"
         "</D:prop></D:set></D:propertyupdate>"},
        {"LOCK", "/%2e%2e/outside/locked.txt", "",
         "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
         "<D:locktype><D:write/></D:locktype></D:lockinfo>"},
        {"MOVE", "/a.txt", upDest.constData(), {}},
        {"COPY", "/a.txt", encDest.constData(), {}},
        {"COPY", "/a.txt", linkDest.constData(), {}},
        {"MOVE", "/a.txt", otherHost.constData(), {}},
        {"COPY", "/linkout/secret.txt", "Destination: /stolen.txt", {}},
        {"MOVE", "/fileout", "Destination: /stolen.txt", {}},
    };
    for (const HttpCase &c : davCases) {
        HttpHeaders headers;
        if (*c.header) {
            const QByteArray h(c.header);
            headers.append({h.left(h.indexOf(':')), h.mid(h.indexOf(':') + 2)});
        }
        const HttpResult r = httpRequest(c.method, davBase + QString::fromLatin1(c.target), c.body, headers);
        EXPECT_GE(r.status, 400) << c.method << ' ' << c.target << ' ' << c.header;
        EXPECT_FALSE(r.body.contains("secret")) << c.target;
    }

    // Nothing outside may have been made or changed. The share must hold the same entries and
    // a.txt its old bytes, so a refused MOVE or COPY left no trace either.
    EXPECT_EQ(outsideSnapshot(), before);
    EXPECT_EQ(treeOf(share), shareBefore);
    EXPECT_EQ(readFile(share + QStringLiteral("/a.txt")), QByteArray("inside"));
}

// A name that is not UTF-8 (or a control character) gets 400 on every route
// of both servers, and nothing is made, moved, removed or served; in
// particular not a file whose name is what a lossy decoding would make of it.
TEST_F(Traversal, NamesThatAreNotUtf8AreRefusedAlikeOnBothServers)
{
    // Files named as a lossy decoding would name them. They sit at the root and in sub, so a
    // server that decodes with replacement would find and serve or change them.
    const QString lossy = QStringLiteral("/\uFFFD\uFFFD"); // what "%ff%fe" decodes to with replacement
    makeFile(QStringLiteral("share") + lossy, "replacement");
    makeFile(QStringLiteral("share/sub") + lossy, "replacement");
    http::UploadPageServer page(share);
    http::DavServer dav(share);
    ASSERT_TRUE(startOnLoopback(page));
    ASSERT_TRUE(startOnLoopback(dav));
    const QString pageBase = QStringLiteral("http://127.0.0.1:%1").arg(page.port());
    const QString davBase = QStringLiteral("http://127.0.0.1:%1").arg(dav.port());
    const QStringList before = treeOf(share);

    // The names cover stray bytes, an overlong "/", a surrogate, a cut-off sequence, a value above
    // U+10FFFF, NUL and newline, each placed at the root and one of them under sub.
    const char *names[] = {"%ff%fe", "sub/%ff%fe", "%c0%af", "%ed%a0%80", "%e2%82", "%f4%90%80%80", "a%00b", "a%0ab"};
    const HttpHeaders ajax = {{"X-Requested-With", "t"}};
    for (const char *name : names) {
        const QByteArray n(name);
        struct Route {
            QByteArray method;
            QString url;
            HttpHeaders headers;
        } routes[] = {
            {"PUT", pageBase + "/api/upload?path=/" + n, ajax},
            {"POST", pageBase + "/api/mkdir?path=/" + n, ajax},
            {"POST", pageBase + "/api/move?from=/a.txt&to=/" + n, ajax},
            {"POST", pageBase + "/api/move?from=/" + n + "&to=/moved.txt", ajax},
            {"POST", pageBase + "/api/delete?path=/" + n, ajax},
            {"GET", pageBase + "/api/list?path=/" + n, {}},
            {"GET", pageBase + "/api/download?path=/" + n, {}},
            {"PUT", davBase + "/" + n, {}},
            {"MKCOL", davBase + "/" + n, {}},
            {"MOVE", davBase + "/a.txt", {{"Destination", "/" + n}}},
            {"COPY", davBase + "/" + n, {{"Destination", "/copied.txt"}}},
            {"DELETE", davBase + "/" + n, {}},
            {"PROPFIND", davBase + "/" + n, {{"Depth", "0"}}},
            {"GET", davBase + "/" + n, {}},
        };
        for (const Route &r : routes) {
            const HttpResult result =
                httpRequest(r.method, r.url, r.method == "PUT" ? QByteArray("new") : QByteArray(), r.headers);
            // The status must be exactly 400, not just any refusal, so both servers reject these
            // names the same way on every route.
            EXPECT_EQ(result.status, 400) << r.method.constData() << ' ' << qPrintable(r.url);
            EXPECT_FALSE(result.body.contains("replacement")) << qPrintable(r.url);
        }
    }
    // The tree is unchanged, including the decoy files, which must not have been moved, removed or
    // overwritten.
    EXPECT_EQ(treeOf(share), before);
}

} // namespace
