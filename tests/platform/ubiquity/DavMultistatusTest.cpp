// The cloud drive's reader of multistatus answers, without a network: pieces
// of any size give the same entries as the whole, and an answer that is
// truncated, not a listing, or past a limit is refused rather than taken in part.
#include "platform/ubiquity/DavClient.h"
#include "platform/ubiquity/DavMultistatus.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The share root the client is built on; the foreign-href test shows that only hrefs matching this
// scheme, host, port and /dav/ path become items.
const QUrl kBase(QStringLiteral("http://127.0.0.1:8080/dav/"));

// One response element with a 200 propstat; the default props give an empty resourcetype, meaning
// a plain file rather than a collection.
QByteArray response(const QByteArray &href, const QByteArray &props = "<D:resourcetype/>")
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
        "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// Wraps responses in the multistatus root and binds the D prefix they use to the DAV: namespace.
QByteArray listing(const QByteArray &inside)
{
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + inside + "</D:multistatus>";
}

// What one parse gave: whether feeding and finishing both succeeded, the parser's error text,
// every entry it reported, and its count of hrefs outside the share.
struct Read {
    bool ok = false;
    QString error;
    QList<DavEntry> entries;
    qint64 foreign = 0;
};

// Feeds the XML in slices of piece bytes and stops at the first refused slice; for example, 30
// bytes with piece 7 go in as 7, 7, 7, 7 and 2.
Read read(const QByteArray &xml, qsizetype piece, const DavMultistatus::Limits &limits = {})
{
    // Static, so one client outlives every parser; only its href-to-item-path mapping is used.
    static DavClient client(kBase, {}, {});
    Read r;
    DavMultistatus parser([](const QString &href) { return client.itemPathOfHref(href); },
                          [&r](const DavEntry &e) {
                              // Keeps every entry and answers true each time.
                              r.entries.append(e);
                              return true;
                          },
                          limits);
    bool ok = true;
    for (qsizetype at = 0; ok && at < xml.size(); at += piece)
        ok = parser.feed(xml.constData() + at, std::min(piece, xml.size() - at));
    // finish runs only when every slice was taken, and its result decides ok, so a document cut
    // short fails even though each slice was accepted.
    r.ok = ok && parser.finish();
    r.error = parser.error();
    r.foreign = parser.foreign();
    return r;
}

} // namespace

TEST(DavMultistatusTest, PiecesOfAnySizeGiveTheEntriesOfTheWhole)
{
    const QByteArray xml = listing(response("/dav/a/", "<D:resourcetype><D:collection/></D:resourcetype>") +
                                   response("/dav/a/b%20c.txt", "<D:getetag>W/\"q8H/2x+Z0w==\"</D:getetag>"
                                                                "<D:getcontentlength>30</D:getcontentlength>"));
    // Piece 1 splits every tag and name across calls, piece 7 cuts at uneven points, and the whole
    // size feeds it in one call; all three must give the same two entries.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), xml.size()}) {
        SCOPED_TRACE(piece);
        const Read r = read(xml, piece);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.entries.size(), 2);
        EXPECT_TRUE(r.entries[0].isCollection);
        // The href comes back relative to the share and percent-decoded: %20 becomes a space.
        EXPECT_EQ(r.entries[1].href, "a/b c.txt");
        // The W/ marker and the surrounding quotes are stripped from the etag.
        EXPECT_EQ(r.entries[1].etag, "q8H/2x+Z0w==");
        EXPECT_EQ(r.entries[1].size, 30);
    }
}

TEST(DavMultistatusTest, SizesThatAreNotSizesAreMarked)
{
    // A size must be a plain non-negative decimal that fits in qint64, with surrounding spaces
    // allowed; a sign, an exponent, a fraction, overflow or empty text all give -1.
    const struct {
        const char *text;
        qint64 size;
    } cases[] = {{"10", 10}, {" 1000000000000000000 ", 1000000000000000000}, {"-5", -1}, {"1e3", -1},
                 {"99999999999999999999", -1}, {"12.5", -1}, {"", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Read r = read(listing(response("/dav/f", QByteArray("<D:getcontentlength>") + c.text +
                                                          "</D:getcontentlength>")),
                            64);
        ASSERT_EQ(r.entries.size(), 1);
        EXPECT_EQ(r.entries[0].size, c.size);
    }
}

TEST(DavMultistatusTest, HrefsOutsideTheShareAreNotItsItems)
{
    // Two hrefs name the share, one by path and one by full URL. The other six differ in host,
    // scheme, port, form or base path, and are only counted.
    const QByteArray xml = listing(response("/dav/good") + response("http://127.0.0.1:8080/dav/also-good") +
                                   response("http://127.0.0.2:8080/dav/other-host") +
                                   response("https://127.0.0.1:8080/dav/other-scheme") +
                                   response("http://127.0.0.1:8081/dav/other-port") +
                                   response("file:///dav/a-file") + response("//evil.example/dav/network-path") +
                                   response("/elsewhere/outside-the-base"));
    const Read r = read(xml, 100);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QStringList names;
    for (const DavEntry &e : r.entries)
        names << e.href;
    EXPECT_EQ(names, QStringList({"good", "also-good"}));
    // Foreign hrefs are tallied rather than refused, so the parse still succeeds.
    EXPECT_EQ(r.foreign, 6);
}

TEST(DavMultistatusTest, AnswersThatAreNotWholeListingsAreRefused)
{
    // Small limits let each refusal be triggered by a short document.
    DavMultistatus::Limits small;
    small.maxText = 100;
    small.maxTokenBytes = 4096;
    small.maxEntries = 3;
    small.maxDepth = 10;
    const QByteArray whole = listing(response("/dav/a") + response("/dav/b"));
    const struct {
        const char *name;
        QByteArray xml;
        const char *reason;
    } cases[] = {
        {"truncated", whole.left(whole.size() - 20), "ended before"},
        {"empty", QByteArray(), "ended before"},
        {"another document", "<?xml version=\"1.0\"?><html><body>Sign in</body></html>", "not a multistatus"},
        {"a document type", "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaa\">]><m/>", "document type"},
        {"not XML", "HTTP/1.1 200 OK", "not well-formed"},
        {"a long value", listing(response("/dav/" + QByteArray(200, 'x'))), "longer than 100 characters"},
        {"an endless comment", listing("<!--" + QByteArray(10000, 'x')), "longer than 4096 bytes"},
        {"too many entries", listing(response("/dav/a").repeated(4)), "more than 3 entries"},
        {"deep nesting", listing(QByteArray("<D:x>").repeated(20)), "nests more than 10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.xml, 512, small);
        EXPECT_FALSE(r.ok);
        // Matching the reason fragment makes sure the case failed on its intended check and not on
        // an earlier one.
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
    }
}
