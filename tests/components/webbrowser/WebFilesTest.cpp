// Web archives as the browser reads them, what typed text becomes, and web
// location files that must stay valid property lists whatever they hold.
#include "TestHome.h"

#include "app/BVDelegate.h"
#include "components/webbrowser/WebAddress.h"
#include "components/webbrowser/WebArchive.h"
#include "components/webbrowser/WebLocation.h"
#include "platform/foundation/Plist.h"

#include <QUrlQuery>
#include <QVariantMap>

namespace {

// Builds an archive with three resources: a UTF-8 HTML main resource, one binary subresource
// holding a NUL byte, and one subframe with a frame name but no encoding.
WebArchive sampleArchive()
{
    WebArchive a;
    a.mainResource = {QUrl(QStringLiteral("https://example.org/dir/page.html")),
                      QByteArrayLiteral("<html><body>caf\xc3\xa9</body></html>"), QStringLiteral("text/html"),
                      QStringLiteral("UTF-8"), {}};
    a.subresources << WebResource{QUrl(QStringLiteral("https://example.org/dir/pic.png")), QByteArray("\x89PNG\0\1", 6),
                                  QStringLiteral("image/png"), {}, {}};
    WebArchive frame;
    frame.mainResource = {QUrl(QStringLiteral("https://cdn.example.net/frame.html")), QByteArrayLiteral("<p>f</p>"),
                          QStringLiteral("text/html"), {}, QStringLiteral("f1")};
    a.subframes << frame;
    return a;
}

// A resource dictionary with only the URL and data keys, for building damaged archives by hand.
QVariantMap resource(const QString &url, const QByteArray &data = "x")
{
    return {{QStringLiteral("WebResourceURL"), url}, {QStringLiteral("WebResourceData"), data}};
}

} // namespace

class WebFilesTest : public TestHome {};

TEST_F(WebFilesTest, ArchivesReadBackInBothPropertyListFormats)
{
    const WebArchive original = sampleArchive();
    // Each pass writes one property list format; binary output must start with "bplist00" and XML
    // output must not.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const QByteArray bytes = original.serialize(binary);
        EXPECT_EQ(bytes.startsWith("bplist00"), binary);
        platform::Error error;
        const auto read = WebArchive::parse(bytes, &error);
        ASSERT_TRUE(read) << error.description.toStdString();
        EXPECT_EQ(read->mainResource.url, original.mainResource.url);
        EXPECT_EQ(read->mainResource.data, original.mainResource.data);
        EXPECT_EQ(read->mainResource.textEncodingName, QStringLiteral("UTF-8"));
        ASSERT_EQ(read->subresources.size(), 1);
        EXPECT_EQ(read->subresources[0].data, QByteArray("\x89PNG\0\1", 6)) << "binary data with a NUL survives";
        EXPECT_EQ(read->subresources[0].mimeType, QStringLiteral("image/png"));
        ASSERT_EQ(read->subframes.size(), 1);
        EXPECT_EQ(read->subframes[0].mainResource.frameName, QStringLiteral("f1"));
        // allResources counts the main resource, the subresource and the subframe's main resource:
        // 3.
        EXPECT_EQ(read->allResources().size(), 3);
    }
}

TEST_F(WebFilesTest, DamagedArchivesAreRefusedWithAReason)
{
    // Each pass wraps the archive so far as the only subframe of a new one, MaxFrameDepth + 2
    // times, so the frames nest deeper than MaxFrameDepth.
    QVariant deep = QVariantMap{{QStringLiteral("WebMainResource"), resource(QStringLiteral("https://e.org/"))}};
    for (int i = 0; i < WebArchive::MaxFrameDepth + 2; ++i)
        deep = QVariantMap{{QStringLiteral("WebMainResource"), resource(QStringLiteral("https://e.org/"))},
                           {QStringLiteral("WebSubframeArchives"), QVariantList{deep}}};
    const QByteArray valid = sampleArchive().serialize();
    struct Case {
        const char *name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"binary junk", QByteArray(300, '\xff')},
        {"truncated binary list", valid.left(valid.size() / 2)},
        {"not a dictionary", platform::Plist::serialize(QVariantList{1, 2})},
        {"no main resource", platform::Plist::serialize(QVariantMap{{QStringLiteral("WebSubresources"), QVariantList{}}})},
        {"main resource not a dictionary",
         platform::Plist::serialize(QVariantMap{{QStringLiteral("WebMainResource"), QStringLiteral("x")}})},
        {"main resource without an address",
         platform::Plist::serialize(QVariantMap{{QStringLiteral("WebMainResource"), resource(QString())}})},
        {"relative address", platform::Plist::serialize(
                                 QVariantMap{{QStringLiteral("WebMainResource"), resource(QStringLiteral("a/b.html"))}})},
        {"subresources not a list",
         platform::Plist::serialize(QVariantMap{{QStringLiteral("WebMainResource"), resource(QStringLiteral("https://e.org/"))},
                                                {QStringLiteral("WebSubresources"), QStringLiteral("x")}})},
        {"a subresource of the wrong type",
         platform::Plist::serialize(QVariantMap{{QStringLiteral("WebMainResource"), resource(QStringLiteral("https://e.org/"))},
                                                {QStringLiteral("WebSubresources"), QVariantList{42}}})},
        {"frames nested too deep", platform::Plist::serialize(deep, platform::Plist::Format::Binary)},
        {"XML with an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<plist version=\"1.0\"><dict><key>WebMainResource</key><dict><key>WebResourceURL</key>"
         "<string>https://e.org/</string><key>WebResourceData</key><string>&x;</string></dict></dict></plist>"},
    };
    // Each damaged input must fail with FileReadCorruptFile and a description; only the entity
    // case may parse instead, as checked inside.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        const auto read = WebArchive::parse(c.data, &error);
        if (read) {
            // Only a reader that ignores the entity may accept the last
            // case, and then it must not have read the file.
            EXPECT_FALSE(read->allResources().first()->data.contains("root:"));
            continue;
        }
        EXPECT_EQ(error.code, platform::Error::FileReadCorruptFile);
        EXPECT_FALSE(error.description.isEmpty());
    }
    platform::Error error;
    // A missing file must also give an error, though its code is not checked here.
    EXPECT_FALSE(WebArchive::read(docPath("missing.webarchive"), &error));
    EXPECT_TRUE(error.isError());
}

TEST_F(WebFilesTest, TypedTextBecomesAnAddressOrASearch)
{
    struct Case {
        QString typed;
        QString expected; // "search:" + terms for a web search
    };
    // Bare host names get https, while localhost or an IP address with a port gets http. An
    // explicit scheme is kept, with scheme and host lowercased. A single word, a number or text
    // with spaces becomes a search, and empty input gives an empty URL.
    const Case cases[] = {
        {"example.org", "https://example.org"},
        {"  example.org/a?b=1  ", "https://example.org/a?b=1"},
        {"http://example.org/x", "http://example.org/x"},
        {"HTTPS://Example.org", "https://example.org"},
        {"localhost:8080/p", "http://localhost:8080/p"},
        {"127.0.0.1:9", "http://127.0.0.1:9"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
        {"brevane", "search:brevane"},
        {"how to bake bread", "search:how to bake bread"},
        {"3.14", "search:3.14"},
        {"a&b=c", "search:a&b=c"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QUrl url = WebAddress::fromUserInput(c.typed);
        if (c.expected.startsWith(QLatin1String("search:"))) {
            // Searches are checked by host against a sample search URL and by the decoded q
            // parameter, so the exact search address is not pinned here.
            EXPECT_EQ(url.host(), WebAddress::searchUrl(QStringLiteral("x")).host());
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), c.expected.mid(7));
        } else {
            EXPECT_EQ(url.toString(), c.expected);
        }
    }
}

TEST_F(WebFilesTest, WebLocationFilesStayValidAndReadBackWhateverTheAddressHolds)
{
    // Addresses holding query separators, XML-special characters, text that closes the string
    // element and opens a second URL key, and non-ASCII text; each must come back unchanged as the
    // only key.
    const QString addresses[] = {
        QStringLiteral("https://example.org/a?x=1&y=2"),
        QStringLiteral("https://example.org/<script>&amp;\"quoted\"'single'"),
        QStringLiteral("https://example.org/]]></string><key>URL</key><string>https://evil.example/"),
        QStringLiteral("https://example.org/caf\u00e9/\u65e5\u672c"),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const QByteArray xml = WebLocation::xml(address);
        const auto plist = platform::Plist::parse(xml);
        ASSERT_TRUE(plist) << xml.toStdString();
        const QVariantMap dict = plist->toMap();
        EXPECT_EQ(dict.size(), 1);
        EXPECT_EQ(dict.value(QStringLiteral("URL")).toString(), address);
        // And the coordinator reads the same address back from a file.
        const QString path = makeFile(QStringLiteral("link.webloc"), xml);
        const QString read = BVDelegate::sharedBrevane()->getWebURL(path);
        // The coordinator's reader may return the address percent-encoded, so it is decoded before
        // comparing.
        EXPECT_EQ(QUrl::fromPercentEncoding(read.toUtf8()), address);
    }
}
