/*
 * Tests Plist serialize and parse. Every value type makes a round trip through both the XML and
 * the binary form. Strings or keys that hold a NUL are refused with no value, and input that is
 * not a property list yields no value and sets the optional Error.
 */
#include "TestHome.h"

#include "platform/foundation/Plist.h"

#include <QDateTime>
#include <QTimeZone>

using namespace platform;

TEST(Plist, RoundTripsEveryTypeInBothFormats)
{
    // A UTC time, so the parsed date compares equal to the one written.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10), QTimeZone::utc());
    // The string mixes non-ASCII letters with XML-special characters, and the data holds a zero
    // byte and a high byte, so escaping and encoding are exercised in both formats.
    const QVariantMap value{
        {QStringLiteral("bool"), true},
        {QStringLiteral("int"), qlonglong(-42)},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("string"), QStringLiteral("Grüße <&>")},
        {QStringLiteral("data"), QByteArray("\x00\x01\xfe", 3)},
        {QStringLiteral("date"), when},
        {QStringLiteral("array"), QVariantList{1, QStringLiteral("two"), QVariantMap{{QStringLiteral("k"), false}}}},
    };
    // The same checks run for each format.
    for (auto format : {Plist::Format::Xml, Plist::Format::Binary}) {
        const QByteArray bytes = Plist::serialize(value, format);
        const auto parsed = Plist::parse(bytes);
        ASSERT_TRUE(parsed.has_value());
        const QVariantMap back = parsed->toMap();
        EXPECT_EQ(back.value(QStringLiteral("bool")).toBool(), true);
        EXPECT_EQ(back.value(QStringLiteral("int")).toLongLong(), -42);
        EXPECT_DOUBLE_EQ(back.value(QStringLiteral("real")).toDouble(), 2.5);
        EXPECT_EQ(back.value(QStringLiteral("string")).toString(), QStringLiteral("Grüße <&>"));
        EXPECT_EQ(back.value(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01\xfe", 3));
        EXPECT_EQ(back.value(QStringLiteral("date")).toDateTime(), when);
        const QVariantList arr = back.value(QStringLiteral("array")).toList();
        ASSERT_EQ(arr.size(), 3);
        EXPECT_EQ(arr[1].toString(), QStringLiteral("two"));
        EXPECT_FALSE(arr[2].toMap().value(QStringLiteral("k")).toBool());
    }
}

TEST(Plist, NulCharactersInStringsOrKeysAreRefusedNotFatal)
{
    // The property list library aborts on such strings; they must be refused first.
    const QByteArray xml = QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key>"
                                      "<string>a") +
        '\0' + QByteArray("b</string></dict></plist>");
    EXPECT_FALSE(Plist::parse(xml).has_value());

    // A binary list whose dictionary key "UR\0" holds a NUL.
    QByteArray key =
        Plist::serialize(QVariantMap{{QStringLiteral("URX"), QStringLiteral("https://x")}}, Plist::Format::Binary);
    const qsizetype at = key.indexOf("URX");
    ASSERT_GT(at, 0);
    key[at + 2] = '\0';
    EXPECT_FALSE(Plist::parse(key).has_value());

    // A non-ASCII value is stored in the binary form as a UTF-16 string, and the NUL check must
    // not refuse it.
    QByteArray utf16 =
        Plist::serialize(QVariantMap{{QStringLiteral("k"), QStringLiteral("\u00e9t\u00e9")}}, Plist::Format::Binary);
    EXPECT_TRUE(Plist::parse(utf16).has_value()); // a clean UTF-16 string still reads
}

TEST(Plist, RejectsWhatIsNotAPropertyList)
{
    const QByteArray bad[] = {
        QByteArray(),
        QByteArray("hello"),
        QByteArray("<plist version=\"1.0\"><dict><key>a</key>"),
        QByteArray("bplist00garbage"),
        QByteArray("<html><body>no</body></html>"),
    };
    for (const QByteArray &b : bad) {
        // A fresh Error for each input, so isError reflects only this parse.
        Error e;
        EXPECT_FALSE(Plist::parse(b, &e).has_value()) << b.constData();
        EXPECT_TRUE(e.isError());
    }
}
