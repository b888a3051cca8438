// What the common WebDAV clients rely on beyond litmus, exercised through the
// request handler directly (no sockets): the Windows client's lock and
// property flow, the live properties file managers read, and Destination
// handling.
#include "support/TestHome.h"

#include "components/httpserver/DavServer.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a new DavServer over a "share" folder. call builds a request and hands it
// straight to handle, so status codes and bodies are checked with no socket involved. client is
// the address the lock limits are counted by.
class Dav : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        server = std::make_unique<http::DavServer>(makeFolder(QStringLiteral("share")));
    }
    http::Response call(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                        const QMap<QByteArray, QByteArray> &headers = {})
    {
        http::Request r;
        r.method = method;
        r.target = target;
        r.body = body;
        r.headers = headers;
        r.headers.insert("host", "127.0.0.1:8081");
        r.clientAddress = client;
        return server->handle(r);
    }
    QString share() const { return server->folder(); }
    std::unique_ptr<http::DavServer> server;
    // Tests change client to act as other addresses, which have lock quotas of their own.
    QByteArray client = "127.0.0.1";
};

// An exclusive write lock whose owner is an href. Other tests derive a shared lock or an oversized
// owner from it by replacing text.
const QByteArray kLockBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
    "</D:lockscope><D:locktype><D:write/></D:locktype><D:owner><D:href>DOMAIN\\user</D:href></D:owner></D:lockinfo>";

// A PROPPATCH setting four properties in the Microsoft namespace: three file times and an
// attribute word.
const QByteArray kWin32Props = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propertyupdate xmlns:D=\"DAV:\" "
                               "xmlns:Z=\"urn:schemas-microsoft-com:\"><D:set><D:prop>"
                               "<Z:Win32CreationTime>Sun, 13 Dec 2026 00:00:00 GMT</Z:Win32CreationTime>"
                               "<Z:Win32LastAccessTime>Sun, 13 Dec 2026 00:00:01 GMT</Z:Win32LastAccessTime>"
                               "<Z:Win32LastModifiedTime>Sun, 13 Dec 2026 00:00:02 GMT</Z:Win32LastModifiedTime>"
                               "<Z:Win32FileAttributes>00000020</Z:Win32FileAttributes>"
                               "</D:prop></D:set></D:propertyupdate>";

TEST_F(Dav, OptionsAnnounceClassesOneAndTwo)
{
    const http::Response r = call("OPTIONS", "/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("DAV"), QByteArray("1, 2"));
    for (const char *m : {"PROPFIND", "PROPPATCH", "LOCK", "UNLOCK", "COPY", "MOVE", "MKCOL"})
        EXPECT_TRUE(r.header("Allow").contains(m)) << m;
}

// The path here is LOCK, then PUT, then PROPPATCH, then UNLOCK.
TEST_F(Dav, WindowsClientSavesThroughLockPutProppatchUnlock)
{
    // Windows locks a new file without a Depth header, then writes with the
    // token in an If header, sets its file-time properties and unlocks.
    const http::Response locked = call("LOCK", "/Report.docx", kLockBody, {{"timeout", "Second-3600"}});
    // Locking a name that does not exist creates the file, hence 201, and the later PUT with the
    // token answers 204.
    ASSERT_EQ(locked.status, 201);
    const QByteArray token = locked.header("Lock-Token");
    ASSERT_TRUE(token.startsWith("<opaquelocktoken:")) << token.constData();
    EXPECT_TRUE(locked.body.contains("<D:owner><href xmlns=\"DAV:\">DOMAIN\\user</href></D:owner>"))
        << locked.body.constData();

    // Without the token in an If header, both writing and setting properties are refused with 423.
    EXPECT_EQ(call("PUT", "/Report.docx", "stolen").status, 423);
    EXPECT_EQ(call("PROPPATCH", "/Report.docx", kWin32Props).status, 423);
    const QMap<QByteArray, QByteArray> withToken{{"if", "(" + token + ")"}};
    EXPECT_EQ(call("PUT", "/Report.docx", "content", withToken).status, 204);
    EXPECT_EQ(readFile(share() + QStringLiteral("/Report.docx")), QByteArray("content"));

    const http::Response patched = call("PROPPATCH", "/Report.docx", kWin32Props, withToken);
    EXPECT_EQ(patched.status, 207);
    // All four properties succeed together, so the multistatus holds a single 200 status and no
    // 4xx.
    EXPECT_EQ(patched.body.count("HTTP/1.1 200 OK"), 1);
    EXPECT_FALSE(patched.body.contains("HTTP/1.1 4"));

    // Another client is told the file is locked; a second exclusive lock fails.
    EXPECT_EQ(call("DELETE", "/Report.docx").status, 423);
    EXPECT_EQ(call("LOCK", "/Report.docx", kLockBody).status, 423);

    EXPECT_EQ(call("UNLOCK", "/Report.docx", {}, {{"lock-token", token}}).status, 204);
    // Once the token is gone, a second UNLOCK with it answers 409.
    EXPECT_EQ(call("UNLOCK", "/Report.docx", {}, {{"lock-token", token}}).status, 409);

    // The properties are kept, also across a replacement of the content.
    EXPECT_EQ(call("PUT", "/Report.docx", "second version").status, 204);
    // The dead properties set while the file was locked survive the unlock and a later PUT that
    // replaces the content.
    const QByteArray props = call("PROPFIND", "/Report.docx", {}, {{"depth", "0"}}).bodyBytes();
    EXPECT_TRUE(props.contains("Win32FileAttributes xmlns:P=\"urn:schemas-microsoft-com:\">00000020<"))
        << props.constData();
    EXPECT_TRUE(props.contains(">Sun, 13 Dec 2026 00:00:02 GMT<"));
}

TEST_F(Dav, PropfindGivesWhatFileManagersRead)
{
    makeFile(QStringLiteral("share/docs/note <1>.txt"), "hello");
    makeFile(QStringLiteral("share/docs/inner/deep.pdf"), "%PDF");
    const http::Response r = call("PROPFIND", "/docs/", {}, {{"depth", "1"}});
    ASSERT_EQ(r.status, 207);
    const QByteArray xml = r.bodyBytes();
    EXPECT_TRUE(xml.contains("<D:href>/docs/</D:href>"));
    // The space and the angle brackets in the file name are percent-encoded in the href.
    EXPECT_TRUE(xml.contains("<D:href>/docs/note%20%3C1%3E.txt</D:href>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<D:href>/docs/inner/</D:href>"));
    EXPECT_FALSE(xml.contains("deep.pdf")); // depth 1 stops there
    EXPECT_TRUE(xml.contains("<D:getcontenttype>text/plain"));
    EXPECT_TRUE(xml.contains("<D:getcontentlength>5</D:getcontentlength>"));
    // Depth 1 gives three entries (/docs/, the note and inner/), and each carries an ETag, so
    // collections have one too.
    EXPECT_EQ(xml.count("<D:getetag>\""), 3);
    // The listing's validators are the ones GET answers with.
    const http::Response head = call("HEAD", "/docs/note%20%3C1%3E.txt");
    // The ETag and Last-Modified of HEAD must match the listing byte for byte, so that clients see
    // a single validator.
    EXPECT_TRUE(xml.contains("<D:getetag>" + head.header("ETag") + "</D:getetag>"));
    EXPECT_TRUE(xml.contains("<D:getlastmodified>" + head.header("Last-Modified") + "</D:getlastmodified>"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("<D:getlastmodified>\\w{3}, \\d\\d \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT<"))
            .match(QString::fromUtf8(xml))
            .hasMatch());
    // The two collections are /docs/ and /docs/inner/, and the files are not marked as
    // collections.
    EXPECT_EQ(xml.count("<D:collection/>"), 2);

    const QByteArray all = call("PROPFIND", "/docs/", {}, {{"depth", "infinity"}}).bodyBytes();
    EXPECT_TRUE(all.contains("<D:href>/docs/inner/deep.pdf</D:href>"));
    EXPECT_TRUE(all.contains("application/pdf"));
}

TEST_F(Dav, ANamedPipeIsRefusedWithoutWaiting)
{
    const QByteArray fifo = QFile::encodeName(share() + QStringLiteral("/pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    // Opening a FIFO for reading blocks until a writer appears, so the GET runs on another thread
    // and the test watches it with a timeout.
    auto status = std::async(std::launch::async, [this] { return call("GET", "/pipe").status; });
    if (status.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        // A non-blocking writer opened while the reader waits releases the stuck thread, so the
        // test can fail instead of hanging.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); // lets the blocked reader go
        ::close(writer);
        FAIL() << "GET of a named pipe waited for a writer";
    }
    EXPECT_EQ(status.get(), 403);
}

// The members are walked ahead of the answer in batches: a tree larger than
// several batches is listed completely, each member once, and an answer
// dropped half-way stops the walk.
TEST_F(Dav, PropfindOfALargeTreeListsEveryMemberOnce)
{
    // 3 folders of 400 files each, 1200 in all, which is enough to span several batches of the
    // walk.
    QStringList expected;
    for (int folder = 0; folder < 3; ++folder)
        for (int i = 0; i < 400; ++i) {
            const QString name = QStringLiteral("big/f%1/item-%2.txt").arg(folder).arg(i);
            makeFile(QStringLiteral("share/") + name, "x");
            expected.append(QLatin1Char('/') + name);
        }
    const http::Response r = call("PROPFIND", "/big/", {}, {{"depth", "infinity"}});
    ASSERT_EQ(r.status, 207);
    const QString xml = QString::fromUtf8(r.bodyBytes());
    // The closing tag shows the streamed answer ran to its end.
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</D:multistatus>\n")));
    QStringList hrefs;
    const QRegularExpression href(QStringLiteral("<D:href>([^<]*\\.txt)</D:href>"));
    for (auto it = href.globalMatch(xml); it.hasNext();)
        hrefs.append(it.next().captured(1));
    hrefs.sort();
    expected.sort();
    // After sorting, a member listed twice or left out makes the two lists differ.
    EXPECT_EQ(hrefs, expected);

    // Only the first 1 KiB is pulled from the producer. Replacing the response destroys it while
    // the walk is still under way, and this must return at once.
    http::Response dropped = call("PROPFIND", "/big/", {}, {{"depth", "infinity"}});
    ASSERT_TRUE(dropped.producer);
    char piece[1024];
    EXPECT_GT(dropped.producer(piece, sizeof piece), 0);
    dropped = http::Response(); // must not wait for the rest of the walk
}

// Each case copies or moves /a.txt. Another host gives 502, a missing parent folder 409, and
// Overwrite F onto the existing b.txt 412. The source itself gives 403, and "c%20copy.txt" creates
// "c copy.txt" with 201. A MOVE onto b.txt with Overwrite T replaces it, 204, and removes a.txt.
TEST_F(Dav, DestinationsAndOverwrite)
{
    QSignalSpy copied(server.get(), &http::FileServer::itemCopied);
    makeFile(QStringLiteral("share/a.txt"), "A");
    makeFile(QStringLiteral("share/b.txt"), "B");
    struct Case {
        const char *method;
        QByteArray destination;
        const char *overwrite;
        int status;
    } cases[] = {
        {"COPY", "http://otherhost:8081/c.txt", "", 502},
        {"COPY", "/missing/c.txt", "", 409},
        {"COPY", "/b.txt", "F", 412},
        {"COPY", "http://127.0.0.1:8081/a.txt", "", 403},
        {"COPY", "http://127.0.0.1:8081/c%20copy.txt", "", 201},
        {"MOVE", "/b.txt", "T", 204},
    };
    for (const Case &c : cases) {
        QMap<QByteArray, QByteArray> headers{{"destination", c.destination}};
        if (*c.overwrite)
            headers.insert("overwrite", c.overwrite);
        EXPECT_EQ(call(c.method, "/a.txt", {}, headers).status, c.status)
            << c.method << ' ' << c.destination.constData();
    }
    EXPECT_EQ(readFile(share() + QStringLiteral("/c copy.txt")), QByteArray("A"));
    EXPECT_EQ(readFile(share() + QStringLiteral("/b.txt")), QByteArray("A"));
    EXPECT_FALSE(QFileInfo::exists(share() + QStringLiteral("/a.txt")));
    // Only the one successful COPY emits itemCopied, and the MOVE does not.
    EXPECT_EQ(copied.size(), 1);
}

TEST_F(Dav, SharedLocksAndCollectionLocks)
{
    makeFolder(QStringLiteral("share/coll"));
    const QByteArray shared = QByteArray(kLockBody).replace("<D:exclusive/>", "<D:shared/>");
    // The folder already exists, so the lock answers 200 and not 201. A second shared lock is
    // granted beside it, but an exclusive one is refused.
    const http::Response first = call("LOCK", "/coll/", shared, {{"depth", "infinity"}});
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(call("LOCK", "/coll/", shared, {{"depth", "infinity"}}).status, 200);
    EXPECT_EQ(call("LOCK", "/coll/", kLockBody, {{"depth", "0"}}).status, 423);
    // A new member of a locked collection needs the collection's token.
    EXPECT_EQ(call("PUT", "/coll/new.txt", "x").status, 423);
    EXPECT_EQ(call("MKCOL", "/coll/sub").status, 423);
    // A tagged If header names the collection as the resource the token belongs to. That is what a
    // new member needs, because the lock covers the collection at depth infinity.
    const QByteArray tagged = "</coll/> (" + first.header("Lock-Token") + ")";
    EXPECT_EQ(call("PUT", "/coll/new.txt", "x", {{"if", tagged}}).status, 201);
    // The lock is discovered on members too, and refreshed through them.
    EXPECT_TRUE(call("PROPFIND", "/coll/new.txt",
                     "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                     "<D:lockdiscovery/></D:prop></D:propfind>",
                     {{"depth", "0"}})
                    .bodyBytes()
                    .contains(first.header("Lock-Token").mid(1, 20)));
    // Sent through a member with the collection's token and no body, the LOCK refreshes the
    // existing lock.
    EXPECT_EQ(call("LOCK", "/coll/new.txt", {}, {{"if", "(" + first.header("Lock-Token") + ")"}}).status, 200);
}

// Builds a PROPPATCH setting count properties in urn:z, named prefix0, prefix1 and so on, each
// with value as its text.
QByteArray propertyUpdate(int count, const QByteArray &prefix = "p", const QByteArray &value = "v")
{
    QByteArray body = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>";
    for (int i = 0; i < count; ++i)
        body += "<Z:" + prefix + QByteArray::number(i) + '>' + value + "</Z:" + prefix + QByteArray::number(i) + '>';
    return body + "</D:prop></D:set></D:propertyupdate>";
}

// Collects the names of urn:z properties from a propname PROPFIND in the order they appear, joined
// by spaces. It gives an empty text when there are none.
QByteArray deadNamesOf(const http::Response &r)
{
    QByteArray names;
    const QString xml = QString::fromUtf8(r.bodyBytes());
    const QRegularExpression tag(QStringLiteral("<P:(\\w+) xmlns:P=\"urn:z\"/>"));
    for (auto it = tag.globalMatch(xml); it.hasNext();)
        names += it.next().captured(1).toUtf8() + ' ';
    return names.trimmed();
}

// One PROPPATCH changes a bounded number of properties, applied in order;
// an update that would leave an item with more than it can keep fails as a
// whole and keeps what was there.
TEST_F(Dav, PropertyUpdatesAreBoundedAndAppliedInOrder)
{
    makeFile(QStringLiteral("share/a.txt"), "A");
    const QByteArray propname = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:propname/></D:propfind>";

    // 1001 properties is one over the limit of a single update. The whole request is refused with
    // 413, and nothing is stored.
    const http::Response tooMany = call("PROPPATCH", "/a.txt", propertyUpdate(1001));
    EXPECT_EQ(tooMany.status, 413);
    EXPECT_EQ(deadNamesOf(call("PROPFIND", "/a.txt", propname, {{"depth", "0"}})), QByteArray());

    // Set x, y and z, remove x, then set y and x again. Applied in order, x comes back last, so
    // the names read "z y x", with y at 2 and x at 3.
    const QByteArray ordered = "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\">"
                               "<D:set><D:prop><Z:x>1</Z:x><Z:y>1</Z:y><Z:z>1</Z:z></D:prop></D:set>"
                               "<D:remove><D:prop><Z:x/></D:prop></D:remove>"
                               "<D:set><D:prop><Z:y>2</Z:y><Z:x>3</Z:x></D:prop></D:set></D:propertyupdate>";
    ASSERT_EQ(call("PROPPATCH", "/a.txt", ordered).status, 207);
    EXPECT_EQ(deadNamesOf(call("PROPFIND", "/a.txt", propname, {{"depth", "0"}})), QByteArray("z y x"));
    const QByteArray values = call("PROPFIND", "/a.txt", {}, {{"depth", "0"}}).bodyBytes();
    EXPECT_TRUE(values.contains("<P:x xmlns:P=\"urn:z\">3</P:x>")) << values.constData();
    EXPECT_TRUE(values.contains("<P:y xmlns:P=\"urn:z\">2</P:y>"));

    // Far more than an item keeps: every property of the request fails with
    // 507, and the three stored ones are still there.
    const http::Response full = call("PROPPATCH", "/a.txt", propertyUpdate(1000, "q", QByteArray(40, 'v')));
    ASSERT_EQ(full.status, 207);
    EXPECT_TRUE(full.body.contains("HTTP/1.1 507"));
    EXPECT_FALSE(full.body.contains("HTTP/1.1 200"));
    EXPECT_EQ(deadNamesOf(call("PROPFIND", "/a.txt", propname, {{"depth", "0"}})), QByteArray("z y x"));

    // A PROPFIND asks for a bounded number of properties too.
    QByteArray manyNames = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:prop>";
    for (int i = 0; i < 1001; ++i)
        manyNames += "<Z:n" + QByteArray::number(i) + "/>";
    // A PROPFIND naming 1001 properties is refused with 413 as well.
    EXPECT_EQ(call("PROPFIND", "/a.txt", manyNames + "</D:prop></D:propfind>", {{"depth", "0"}}).status, 413);
}

// The XML reader's cost grows with the square of the attributes of one
// element and of the namespaces in scope; such bodies, and any document type
// declaration (where entities come from), are refused before it reads them.
TEST_F(Dav, CostlyXmlBodiesAreRefusedBeforeParsing)
{
    makeFile(QStringLiteral("share/a.txt"), "A");
    // 65 attributes on one element. Each value holds a quoted '>', so a scanner that did not track
    // quotes would miscount.
    QByteArray attributes = "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x xmlns=\"urn:x\"";
    for (int i = 0; i < 65; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"'>\"";
    attributes += ">1</x></D:prop></D:set></D:propertyupdate>";
    QByteArray deep = "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x xmlns=\"urn:x\">";
    // 260 nested elements, which exceeds the permitted depth.
    deep += QByteArray("<y>").repeated(260) + QByteArray("</y>").repeated(260);
    deep += "</x></D:prop></D:set></D:propertyupdate>";
    QByteArray namespaces = "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x xmlns=\"urn:x\">";
    // 100 nested elements, each declaring 3 prefixes, leave 300 namespaces in scope at the
    // innermost one.
    for (int i = 0; i < 100; ++i)
        namespaces += "<y xmlns:a" + QByteArray::number(i) + "=\"u\" xmlns:b" + QByteArray::number(i) + "=\"u\" " +
            "xmlns:c" + QByteArray::number(i) + "=\"u\">";
    namespaces += QByteArray("</y>").repeated(100) + "</x></D:prop></D:set></D:propertyupdate>";
    const QByteArray entities =
        "<?xml version=\"1.0\"?><!DOCTYPE D:propertyupdate [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x xmlns=\"urn:x\">&b;</x></D:prop></D:set>"
        "</D:propertyupdate>";
    // Markup-like text inside comments, sections and values is not counted.
    const QByteArray quoted =
        "<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
        "<x xmlns=\"urn:x\" a=\"/>==\" b='\"'><![CDATA[<!DOCTYPE <y><y>]]></x></D:prop></D:set></D:propertyupdate>";
    struct Case {
        const char *name;
        QByteArray method, body;
        int status;
    } cases[] = {
        {"attributes", "PROPPATCH", attributes, 413},
        {"depth", "PROPPATCH", deep, 413},
        {"namespaces", "PROPPATCH", namespaces, 413},
        {"entities", "PROPPATCH", entities, 400},
        {"entities in PROPFIND", "PROPFIND", QByteArray(entities).replace("propertyupdate", "propfind"), 400},
        {"entities in LOCK", "LOCK", QByteArray(entities).replace("propertyupdate", "lockinfo"), 400},
        {"markup in text", "PROPPATCH", quoted, 207},
        {"ordinary", "PROPPATCH", kWin32Props, 207},
    };
    // Each body is sent with depth 0 to /a.txt, which exists.
    for (const Case &c : cases)
        EXPECT_EQ(call(c.method, "/a.txt", c.body, {{"depth", "0"}}).status, c.status) << c.name;
}

// Every lock is kept until it expires, so the table is bounded per client
// address and in all, and no lock outlives an hour.
TEST_F(Dav, LocksAreBoundedPerClientAndInAllAndExpireWithinAnHour)
{
    // An Infinite timeout is granted as Second-3600.
    const http::Response infinite = call("LOCK", "/t.txt", kLockBody, {{"timeout", "Infinite"}});
    ASSERT_EQ(infinite.status, 201);
    EXPECT_TRUE(infinite.body.contains("<D:timeout>Second-3600</D:timeout>")) << infinite.body.constData();
    const QByteArray token = infinite.header("Lock-Token");
    // A refresh asking for 99999 seconds is capped at 3600 as well.
    const http::Response refreshed =
        call("LOCK", "/t.txt", {}, {{"if", "(" + token + ")"}, {"timeout", "Second-99999"}});
    EXPECT_TRUE(refreshed.body.contains("<D:timeout>Second-3600</D:timeout>")) << refreshed.body.constData();
    // An owner of 5000 bytes is refused with 413 before the lock creates a file.
    QByteArray bigOwner = QByteArray(kLockBody).replace("DOMAIN\\user", QByteArray(5000, 'o'));
    EXPECT_EQ(call("LOCK", "/big.txt", bigOwner).status, 413);
    EXPECT_FALSE(QFileInfo::exists(share() + QStringLiteral("/big.txt")));

    // One client: its 100th lock is granted, the next refused without a file
    // being made; another client still gets locks.
    int granted = 1;
    // granted starts at 1 because the lock on /t.txt already counts against this client.
    while (granted < http::DavLockManager::kMaxLocksPerClient)
        ASSERT_EQ(call("LOCK", "/a" + QByteArray::number(granted++), kLockBody).status, 201);
    const http::Response refused = call("LOCK", "/a-more", kLockBody);
    EXPECT_EQ(refused.status, 507);
    EXPECT_FALSE(QFileInfo::exists(share() + QStringLiteral("/a-more")));
    // Unlocking makes room again.
    EXPECT_EQ(call("UNLOCK", "/t.txt", {}, {{"lock-token", token}}).status, 204);
    // After one UNLOCK, the client is back to one below its quota and gets one more lock.
    EXPECT_EQ(call("LOCK", "/a-more", kLockBody).status, 201);

    for (int c = 1; c < http::DavLockManager::kMaxLocks / http::DavLockManager::kMaxLocksPerClient; ++c) {
        client = "10.0.0." + QByteArray::number(c);
        for (int i = 0; i < http::DavLockManager::kMaxLocksPerClient; ++i)
            ASSERT_EQ(call("LOCK", "/c" + QByteArray::number(c) + '-' + QByteArray::number(i), kLockBody).status, 201);
    }
    client = "10.0.1.1";
    EXPECT_EQ(call("LOCK", "/last", kLockBody).status, 507);
}

} // namespace
