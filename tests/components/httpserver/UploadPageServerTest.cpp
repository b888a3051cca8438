// The upload page's JSON API over real HTTP: upload, list, download with
// ranges and validators, folders, moves, deletions, events, and uploads that
// break off half-way.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include "components/httpserver/UploadPageServer.h"
#include "platform/foundation/WriterLock.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <ctime>

namespace {

// Header that api() adds to every call. The ChangesWithoutTheAjaxHeaderAreRefused test shows that
// changing requests without it are answered 403.
const HttpHeaders kAjax = {{"X-Requested-With", "XMLHttpRequest"}};

// Each test gets a fresh server sharing the TestHome folder "share", bound to loopback. The base
// field holds the URL prefix that every request in the tests builds on.
class UploadPage : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        server = std::make_unique<http::UploadPageServer>(makeFolder(QStringLiteral("share")));
        server->setTitle(QStringLiteral("Transfer <b>"));
        server->setFooter(QStringLiteral("footer & more"));
        http::FileServer::Options options;
        // Port 0 lets the system choose a free port. server->port() reads the port actually bound,
        // so base can only be built after start.
        options.port = 0;
        options.listenAddress = QStringLiteral("127.0.0.1");
        options.publishBonjour = false;
        options.connectedCoalescingInterval = 0.05;
        // start gives a false value on success, so any true result stops SetUp before base is
        // built and before any test runs.
        ASSERT_FALSE(server->start(options));
        base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    }
    QString share() const { return server->folder(); }
    // Prefixes the query with /api/ and always sends kAjax, so every call made through here passes
    // the header check.
    HttpResult api(const QByteArray &method, const QString &query, const QByteArray &body = {})
    {
        return httpRequest(method, base + QStringLiteral("/api/") + query, body, kAjax);
    }
    // Returns only the item names, in the order the server lists them. A failed request or a
    // non-JSON body gives an empty list, because fromJson then yields an empty object with no
    // items.
    QStringList listNames(const QString &folder)
    {
        // The folder is percent-encoded so that spaces, slashes and non-ASCII characters survive
        // inside the query value.
        const HttpResult r =
            api("GET", QStringLiteral("list?path=") + QString::fromLatin1(QUrl::toPercentEncoding(folder)));
        QStringList names;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.body).object().value(QStringLiteral("items")).toArray())
            names.append(v.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

    std::unique_ptr<http::UploadPageServer> server;
    QString base;
};

TEST_F(UploadPage, PageCarriesTitleAndFooterAsText)
{
    const HttpResult r = httpRequest("GET", base + QStringLiteral("/"));
    ASSERT_EQ(r.status, 200);
    // The title and footer are HTML-escaped: "<b>" becomes "&lt;b&gt;" and "&" becomes "&amp;", so
    // they show as text and never as markup.
    EXPECT_TRUE(r.body.contains("<title>Transfer &lt;b&gt;</title>"));
    EXPECT_TRUE(r.body.contains("footer &amp; more"));
    EXPECT_EQ(httpRequest("GET", base + QStringLiteral("/app.js")).status, 200);
    // A path climbing above the root is answered 404 rather than reaching a file outside the
    // share.
    EXPECT_EQ(httpRequest("GET", base + QStringLiteral("/../../etc/passwd")).status, 404);
}

TEST_F(UploadPage, UploadListAndDownloadWithRangesAndValidators)
{
    // The spies record emissions. The checks below poll with waitUntil instead of reading the
    // counts at once, so they do not depend on the signal having fired by the time the reply is
    // read.
    QSignalSpy uploaded(server.get(), &http::FileServer::fileUploaded);
    QSignalSpy downloaded(server.get(), &http::FileServer::fileDownloaded);
    // Twenty distinct characters, so each range body shows exactly which offsets came back.
    const QByteArray content = "0123456789abcdefghij";
    // Folders on the way are created; names with spaces and non-ASCII work.
    EXPECT_EQ(api("PUT", QStringLiteral("upload?path=%2Fnew%20dir%2Fcaf%C3%A9.txt"), content).status, 201);
    // The stored file sits at the decoded path: %20 became a space and %C3%A9 became é, inside the
    // newly made "new dir".
    EXPECT_EQ(readFile(share() + QStringLiteral("/new dir/café.txt")), content);
    EXPECT_EQ(listNames(QStringLiteral("/")), QStringList{QStringLiteral("new dir")});
    EXPECT_EQ(listNames(QStringLiteral("/new dir")), QStringList{QStringLiteral("café.txt")});
    EXPECT_TRUE(waitUntil([&] { return uploaded.size() == 1; }));
    // The first argument of fileUploaded is the absolute path of the stored file inside the share.
    EXPECT_EQ(uploaded.at(0).at(0).toString(), share() + QStringLiteral("/new dir/café.txt"));

    const QString url = base + QStringLiteral("/api/download?path=%2Fnew%20dir%2Fcaf%C3%A9.txt");
    const HttpResult full = httpRequest("GET", url);
    ASSERT_EQ(full.status, 200);
    EXPECT_EQ(full.body, content);
    // The non-ASCII file name travels in the UTF-8 extended filename form, with é kept
    // percent-encoded.
    EXPECT_TRUE(full.header("content-disposition").contains("filename*=UTF-8''caf%C3%A9.txt"));
    // The ETag from the full download is reused below as a matching validator for If-None-Match
    // and If-Range.
    const QByteArray etag = full.header("etag");
    ASSERT_FALSE(etag.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return downloaded.size() == 1; }));

    struct RangeCase {
        const char *range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    } cases[] = {
        {"bytes=2-5", 206, "2345", "bytes 2-5/20"}, {"bytes=15-", 206, "fghij", "bytes 15-19/20"},
        {"bytes=-3", 206, "hij", "bytes 17-19/20"}, {"bytes=10-99", 206, "abcdefghij", "bytes 10-19/20"},
        {"bytes=20-", 416, {}, "bytes */20"},       {"bytes=5-2", 200, content, {}},
    };
    for (const RangeCase &c : cases) {
        const HttpResult r = httpRequest("GET", url, {}, {{"Range", c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        // The body of a 416 answer is not compared, since the test does not fix its content.
        if (c.status != 416) {
            EXPECT_EQ(r.body, c.body) << c.range;
        }
        EXPECT_EQ(r.header("content-range"), c.contentRange) << c.range;
    }
    // A matching If-None-Match gives 304. An If-Match naming another tag fails the precondition
    // with 412.
    EXPECT_EQ(httpRequest("GET", url, {}, {{"If-None-Match", etag}}).status, 304);
    EXPECT_EQ(httpRequest("GET", url, {}, {{"If-Match", "\"other\""}}).status, 412);
    // A stale If-Range gives the whole file.
    const HttpResult stale = httpRequest("GET", url, {}, {{"Range", "bytes=0-1"}, {"If-Range", "\"other\""}});
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.body, content);
    // With the current ETag, If-Range lets the range through, giving 206 instead of the whole
    // file.
    EXPECT_EQ(httpRequest("GET", url, {}, {{"Range", "bytes=0-1"}, {"If-Range", etag}}).status, 206);
}

TEST_F(UploadPage, FoldersMovesRenamesAndDeletions)
{
    QSignalSpy created(server.get(), &http::FileServer::directoryCreated);
    QSignalSpy moved(server.get(), &http::FileServer::itemMoved);
    QSignalSpy deleted(server.get(), &http::FileServer::itemDeleted);
    makeFile(QStringLiteral("share/a.txt"), "A");
    makeFile(QStringLiteral("share/b.txt"), "B");

    // The first mkdir creates the folder (201), and repeating it conflicts (409). Unlike upload,
    // mkdir does not create missing parents, so "/missing/inner" is also 409.
    EXPECT_EQ(api("POST", QStringLiteral("mkdir?path=%2FFolder")).status, 201);
    EXPECT_TRUE(QFileInfo(share() + QStringLiteral("/Folder")).isDir());
    EXPECT_EQ(api("POST", QStringLiteral("mkdir?path=%2FFolder")).status, 409);
    EXPECT_EQ(api("POST", QStringLiteral("mkdir?path=%2Fmissing%2Finner")).status, 409);

    EXPECT_EQ(api("POST", QStringLiteral("move?from=%2Fa.txt&to=%2FFolder%2Fa.txt")).status, 200);
    EXPECT_EQ(readFile(share() + QStringLiteral("/Folder/a.txt")), QByteArray("A"));
    // A move within the same folder serves as a rename.
    EXPECT_EQ(api("POST", QStringLiteral("move?from=%2FFolder%2Fa.txt&to=%2FFolder%2Frenamed.txt")).status, 200);
    EXPECT_TRUE(QFileInfo::exists(share() + QStringLiteral("/Folder/renamed.txt")));
    // Never replaces an existing item, never moves a folder into itself.
    EXPECT_EQ(api("POST", QStringLiteral("move?from=%2Fb.txt&to=%2FFolder%2Frenamed.txt")).status, 409);
    // After the refused move, the target still holds "A", so the 409 left it untouched.
    EXPECT_EQ(readFile(share() + QStringLiteral("/Folder/renamed.txt")), QByteArray("A"));
    EXPECT_EQ(api("POST", QStringLiteral("move?from=%2FFolder&to=%2FFolder%2Finside")).status, 409);
    EXPECT_EQ(api("POST", QStringLiteral("move?from=%2Fnone&to=%2Fx")).status, 404);

    EXPECT_EQ(api("POST", QStringLiteral("delete?path=%2Fb.txt")).status, 200);
    EXPECT_FALSE(QFileInfo::exists(share() + QStringLiteral("/b.txt")));
    // Deleting a folder removes it together with renamed.txt inside it.
    EXPECT_EQ(api("POST", QStringLiteral("delete?path=%2FFolder")).status, 200);
    EXPECT_FALSE(QFileInfo::exists(share() + QStringLiteral("/Folder")));
    EXPECT_EQ(api("POST", QStringLiteral("delete?path=%2FFolder")).status, 404);
    // The root itself cannot be deleted; the request is rejected with 400.
    EXPECT_EQ(api("POST", QStringLiteral("delete?path=%2F")).status, 400);

    // Only the calls that succeeded appear in the totals: one mkdir, two moves and two deletes.
    EXPECT_TRUE(waitUntil([&] { return created.size() == 1 && moved.size() == 2 && deleted.size() == 2; }));
}

TEST_F(UploadPage, ChangesWithoutTheAjaxHeaderAreRefused)
{
    makeFile(QStringLiteral("share/keep.txt"), "K");
    const QString url = base + QStringLiteral("/api/");
    EXPECT_EQ(httpRequest("POST", url + QStringLiteral("delete?path=%2Fkeep.txt")).status, 403);
    EXPECT_EQ(httpRequest("PUT", url + QStringLiteral("upload?path=%2Fnew.txt"), "x").status, 403);
    EXPECT_EQ(httpRequest("POST", url + QStringLiteral("mkdir?path=%2Fdir")).status, 403);
    // treeOf shows the share unchanged: keep.txt survived, and neither new.txt nor dir appeared.
    EXPECT_EQ(treeOf(share()), QStringList{QStringLiteral("/keep.txt")});
}

TEST_F(UploadPage, UploadCutOffHalfWayLeavesNothing)
{
    makeFile(QStringLiteral("share/old.bin"), "previous content");
    QSignalSpy disconnected(server.get(), &http::FileServer::disconnected);
    const QByteArray head = "PUT /api/upload?path=%2Fdeep%2Ffolder%2Fbig.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "X-Requested-With: t\r\n";
    // This upload targets folders that do not yet exist and is cut off. The final tree check shows
    // that neither the folders nor a temporary file remain.
    ASSERT_TRUE(sendTruncatedRequest(server->port(), head, 4 << 20, 2 << 20));
    // Disconnected follows the end of the request, temporary file handling included.
    ASSERT_TRUE(waitUntil([&] { return disconnected.size() == 1; }, 10000));
    // The second cut-off upload targets an existing file, which must keep its previous content.
    const QByteArray replace = "PUT /api/upload?path=%2Fold.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Requested-With: t\r\n";
    ASSERT_TRUE(sendTruncatedRequest(server->port(), replace, 4 << 20, 1 << 20));
    ASSERT_TRUE(waitUntil([&] { return disconnected.size() == 2; }, 10000));
    // Only old.bin is listed: deep/folder from the first upload is gone, and no .part file is left
    // in the share.
    EXPECT_EQ(treeOf(share()), QStringList{QStringLiteral("/old.bin")});
    EXPECT_EQ(readFile(share() + QStringLiteral("/old.bin")), QByteArray("previous content"));
}

// A server killed during uploads leaves their temporary files, which no
// listing shows and no request reaches; the next start over the folder
// removes those of exactly that name that no upload holds, however young,
// and nothing else.
TEST_F(UploadPage, LeftoversOfKilledUploadsAreRemovedAtTheNextStart)
{
    // The sweep runs at start, so the server is stopped, the files are planted and the server is
    // started again.
    server->stop();
    // Each leftover is named ".upload-" plus sixteen lowercase hex digits plus ".part", at the top
    // of the share or nested any depth below it.
    const QStringList leftovers = {QStringLiteral("share/.upload-0123456789abcdef.part"),
                                   QStringLiteral("share/a/b/c/.upload-fedcba9876543210.part"),
                                   QStringLiteral("share/.upload-00112233445566ff.part")};
    // Each kept entry differs from that exact pattern by case, prefix or suffix, by being
    // reachable only through a link, or by being a folder rather than a file.
    const QStringList kept = {
        QStringLiteral("share/.upload-notmadebyus.part"),      // not exactly our name
        QStringLiteral("share/.upload-0123456789ABCDEF.part"), // nor this
        QStringLiteral("share/x.upload-0123456789abcdef.part"),
        QStringLiteral("share/.upload-0123456789abcdef.part.txt"),
        QStringLiteral("outside/.upload-0123456789abcdef.part"),         // reached only through a link
        QStringLiteral("share/.upload-aaaaaaaaaaaaaaaa.part/inner.txt"), // a folder of that name stays
    };
    for (const QString &f : leftovers + kept)
        makeFile(f, "partial");
    // share/linked points at outside, so the file in outside can be reached from the share only by
    // following the link; the sweep must leave it.
    ASSERT_TRUE(QFile::link(docPath(QStringLiteral("outside")), docPath(QStringLiteral("share/linked"))));
    // An upload being written (by this process or any other) holds its file.
    const QString live = docPath(QStringLiteral("share/a/.upload-abcdefabcdef0123.part"));
    // The open descriptor from WriterLock::createFile marks the file as being written. It stays
    // open until after the checks, so the sweep meets it held.
    const int writing = platform::WriterLock::createFile(QFile::encodeName(live));
    ASSERT_GE(writing, 0);

    http::FileServer::Options options = server->options();
    ASSERT_FALSE(server->start(options));
    // The sweep runs after start returns; the checks wait until isSweepingLeftovers reports it
    // done.
    ASSERT_TRUE(waitUntil([&] { return !server->isSweepingLeftovers(); }, 10000));
    for (const QString &f : leftovers)
        EXPECT_FALSE(QFileInfo::exists(docPath(f))) << qPrintable(f);
    for (const QString &f : kept)
        EXPECT_TRUE(QFileInfo::exists(docPath(f))) << qPrintable(f);
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo(docPath(QStringLiteral("share/a/b/c"))).isDir()); // folders are left as they are
    ::close(writing);
}

// An upload in progress holds its temporary file: another server starting
// over the same folder (the WebDAV server beside the page, or another
// process) leaves it alone, and the upload completes.
TEST_F(UploadPage, AnUploadInProgressOutlivesTheSweepOfAnotherStart)
{
    // A raw socket lets the test send half the body, pause, and send the rest later.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    const QByteArray body(2 << 20, 'u');
    // "Connection: close" makes the server close after replying, which ends the recv loop below.
    const QByteArray head = "PUT /api/upload?path=%2Fnew.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Requested-With: t\r\n"
                            "Connection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n";
    // first carries the head and 1 MiB of the 2 MiB body.
    const QByteArray first = head + body.left(body.size() / 2);
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The check requires the whole buffer
    // to go out in one call.
    ASSERT_EQ(::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL), first.size());
    const auto partials = [&] {
        return QDir(share()).entryList({QStringLiteral(".upload-*.part")}, QDir::Files | QDir::Hidden);
    };
    // Waits until exactly one temporary file exists in the share root and has data, so the upload
    // is being written when the other server starts.
    ASSERT_TRUE(waitUntil([&] { return partials().size() == 1 && QFileInfo(share() + "/" + partials()[0]).size() > 0; }));

    http::UploadPageServer other(share());
    http::FileServer::Options options = server->options();
    ASSERT_FALSE(other.start(options));
    ASSERT_TRUE(waitUntil([&] { return !other.isSweepingLeftovers(); }, 10000));
    // The second start's sweep must have left the held temporary file in place.
    EXPECT_EQ(partials().size(), 1) << "the sweep took an upload in progress";

    const QByteArray rest = body.mid(body.size() / 2);
    ASSERT_EQ(::send(fd, rest.constData(), size_t(rest.size()), MSG_NOSIGNAL), rest.size());
    QByteArray answer;
    char buffer[4096];
    ssize_t n;
    // Reads until the server closes the connection (recv returns 0) or an error occurs.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, n);
    ::close(fd);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 201")) << answer.left(200).constData();
    EXPECT_EQ(readFile(share() + QStringLiteral("/new.bin")), body);
    // Once the upload completes, new.bin holds the body and no temporary file remains.
    EXPECT_TRUE(partials().isEmpty());
}

// Large files take another way to the socket (whole ranges per call, the
// connection closed after them): the same bytes, heads and ranges, and a
// server stopped during such a download does not wait for the client.
TEST_F(UploadPage, LargeDownloadsCarryTheSameBytesAndHeads)
{
    // The 24 MiB content uses (i*7 + i/4096) & 0xff, which also shifts by one every 4096 bytes.
    // For example, i=0 gives 0 while i=4096 gives (28672+1) & 0xff = 1, so a misplaced block would
    // differ.
    QByteArray content(24 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    makeFile(QStringLiteral("share/large.bin"), content);
    const QString url = base + QStringLiteral("/api/download?path=%2Flarge.bin");
    const HttpResult whole = httpRequest("GET", url);
    ASSERT_EQ(whole.status, 200);
    // EXPECT_TRUE on == keeps a failure from printing both 24 MiB arrays.
    EXPECT_TRUE(whole.body == content);
    EXPECT_EQ(whole.header("content-length"), QByteArray::number(content.size()));
    EXPECT_FALSE(whole.header("etag").isEmpty());
    EXPECT_TRUE(whole.header("content-disposition").contains("large.bin"));

    const HttpResult range = httpRequest("GET", url, {}, {{"Range", "bytes=1000-20000000"}});
    ASSERT_EQ(range.status, 206);
    EXPECT_EQ(range.header("content-range"), "bytes 1000-20000000/" + QByteArray::number(content.size()));
    // The range is inclusive: 20000000 - 1000 + 1 = 19999001 bytes starting at offset 1000.
    EXPECT_TRUE(range.body == content.mid(1000, 20000000 - 1000 + 1));
    const HttpResult head = httpRequest("HEAD", url);
    EXPECT_EQ(head.status, 200);
    // HEAD reports the full length without sending a body.
    EXPECT_EQ(head.header("content-length"), QByteArray::number(content.size()));

    // A client that reads nothing: stopping the server ends its download.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    const QByteArray get = "GET /api/download?path=%2Flarge.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, get.constData(), get.size(), MSG_NOSIGNAL), get.size());
    char first[1];
    // One byte received proves the response has started before the server is stopped.
    ASSERT_EQ(::recv(fd, first, 1, 0), 1); // the answer has begun
    QElapsedTimer stopping;
    stopping.start();
    server->stop();
    // stop must return within 5 seconds even though the client never reads the rest.
    EXPECT_LT(stopping.elapsed(), 5000);
    ::close(fd);
}

} // namespace
