/*
 * Checks how BVDelegate::getWebURL finds a web address in a file: Internet shortcut text files
 * (.url), property-list .webloc files in XML or binary form, and HTML pages. An empty string means
 * no address was found. The fixture's web() helper calls the shared delegate on files made under
 * the test home.
 */
#include "TestHome.h"

#include "app/BVDelegate.h"
#include "platform/foundation/Plist.h"

#include <QStringEncoder>

class WebURLTest : public TestHome {
protected:
    QString web(const QString &path) { return BVDelegate::sharedBrevane()->getWebURL(path); }
};

TEST_F(WebURLTest, InternetShortcuts)
{
    struct Case {
        const char *name;
        QString file;
        QByteArray content;
        QString expected;
    };
    // One UTF-16LE body with a byte order mark and one without it, so the reader must handle both;
    // for the bare one, dropping the NUL bytes leaves the ASCII text.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray utf16Body = utf16.encode(QStringLiteral("[InternetShortcut]\r\nURL=https://example.org/a b\r\n"));
    QStringEncoder utf16NoBom(QStringEncoder::Utf16LE);
    const QByteArray utf16Bare = utf16NoBom.encode(QStringLiteral("[InternetShortcut]\nURL=https://example.org/x\n"));
    // Rules shown by the table: the last URL= line counts, spaces and non-ASCII bytes come back
    // percent-escaped, unreadable content gives nothing, and .url anywhere in the name is chosen
    // over .webloc.
    const Case cases[] = {
        {"plain", QStringLiteral("site.url"), "[InternetShortcut]\nURL=https://example.org/\n",
         QStringLiteral("https://example.org/")},
        {"utf-16 with a byte order mark", QStringLiteral("w.url"), utf16Body,
         QStringLiteral("https://example.org/a%20b")},
        {"utf-16 without a mark: NULs removed", QStringLiteral("n.url"), utf16Bare,
         QStringLiteral("https://example.org/x")},
        {"the last url= line wins", QStringLiteral("b.url"),
         "[DEFAULT]\nBASEURL=https://first.example/\n[InternetShortcut]\nURL=https://second.example/\n",
         QStringLiteral("https://second.example/")},
        {"only BASEURL: its fifth character on", QStringLiteral("c.url"), "BASEURL=https://first.example/\n",
         QStringLiteral("URL=https://first.example/")},
        {"no url line", QStringLiteral("d.url"), "[InternetShortcut]\nIconIndex=0\n", QString()},
        {"not text at all", QStringLiteral("e.url"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), QString()},
        {"non-ASCII is escaped", QStringLiteral("f.url"), "URL=https://example.org/caf\xc3\xa9\n",
         QStringLiteral("https://example.org/caf%C3%A9")},
        {".url anywhere in the path wins over .webloc", QStringLiteral("site.url.webloc"), "URL=https://u.example/\n",
         QStringLiteral("https://u.example/")},
    };
    for (const Case &c : cases) {
        // Labels any failure with the case's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web(makeFile(c.file, c.content)), c.expected);
    }
    // A file that does not exist gives an empty string.
    EXPECT_EQ(web(docPath(QStringLiteral("missing.url"))), QString());
}

TEST_F(WebURLTest, WebLocationsAndPages)
{
    const QString webloc = docPath(QStringLiteral("page.webloc"));
    ASSERT_FALSE(platform::Plist::writeFile(
        webloc, QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://example.com/?q=1&r=2#top")}}));
    // The query and fragment come back unchanged.
    EXPECT_EQ(web(webloc), QStringLiteral("https://example.com/?q=1&r=2#top"));

    const QString binary = docPath(QStringLiteral("bin.webloc"));
    ASSERT_FALSE(platform::Plist::writeFile(binary,
                                            QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://b.example/")}},
                                            platform::Plist::Format::Binary));
    EXPECT_EQ(web(binary), QStringLiteral("https://b.example/"));

    // A .webloc that is not a property list gives nothing, even with a URL= line in it.
    EXPECT_EQ(web(makeFile(QStringLiteral("fake.webloc"), "URL=https://no.example/")), QString());
    ASSERT_FALSE(
        platform::Plist::writeFile(docPath(QStringLiteral("nourl.webloc")), QVariantMap{{QStringLiteral("X"), 1}}));
    EXPECT_EQ(web(docPath(QStringLiteral("nourl.webloc"))), QString());

    const QString html = makeFile(QStringLiteral("My Page.html"), "<html></html>");
    // An HTML page's address is its own path, with each space written as %20.
    EXPECT_EQ(web(html), QString(html).replace(QLatin1Char(' '), QStringLiteral("%20")));
    // The extension is matched regardless of case.
    EXPECT_FALSE(web(makeFile(QStringLiteral("old.HTM"), "<html>")).isEmpty());
    // Other file types are not read for URL= lines.
    EXPECT_EQ(web(makeFile(QStringLiteral("notes.txt"), "URL=https://x/")), QString());
}
