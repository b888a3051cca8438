// Plain-text files in the encodings people meet.
#include "components/richtext/PlainTextDecoder.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

TEST(PlainTextDecoderTest, EachEncodingIsRecognisedAndDecoded)
{
    const QString text = QString::fromUtf8("na\xc3\xafve caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac" "5");
    QStringEncoder utf16le(QStringConverter::Utf16LE);
    QStringEncoder utf16be(QStringConverter::Utf16BE);
    QStringEncoder utf32le(QStringConverter::Utf32LE);
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *encoding;
        QString text;
    };
    const Case cases[] = {
        {"utf-8", text.toUtf8(), "UTF-8", text},
        {"utf-8 with mark", "\xEF\xBB\xBF" + text.toUtf8(), "UTF-8", text},
        {"utf-16 little endian", QByteArray("\xFF\xFE") + QByteArray(utf16le.encode(text)), "UTF-16", text},
        {"utf-16 big endian", QByteArray("\xFE\xFF") + QByteArray(utf16be.encode(text)), "UTF-16", text},
        {"utf-32 little endian", QByteArray("\xFF\xFE\x00\x00", 4) + QByteArray(utf32le.encode(text)), "UTF-32", text},
        // Windows-1252: the quotes and the euro sign live in 0x80-0x9F.
        {"windows-1252", QByteArray("na\xEFve caf\xE9 \x93quoted\x94 \x80" "5"), "Windows-1252", text},
        {"latin-1 bytes", QByteArray("\xC0 la carte"), "Windows-1252", QString::fromUtf8("\xc3\x80 la carte")},
        {"empty", QByteArray(), "UTF-8", QString()},
    };
    for (const Case &c : cases) {
        const DecodedText decoded = PlainTextDecoder::decode(c.bytes);
        EXPECT_TRUE(decoded.ok) << c.name << ": " << decoded.error.toStdString();
        EXPECT_EQ(decoded.encoding, QLatin1String(c.encoding)) << c.name;
        EXPECT_EQ(decoded.text, c.text) << c.name;
    }
}

TEST(PlainTextDecoderTest, BinaryDataAndBrokenUnicodeAreRefused)
{
    const QByteArray cases[] = {
        QByteArray("PK\x03\x04\x00\x00binary", 12),
        QByteArray("\xFF\xFE\x00\xD8", 4), // a lone surrogate after a UTF-16 mark
        QByteArray("\xEF\xBB\xBF\xC3(", 5),  // invalid UTF-8 after a UTF-8 mark
    };
    for (const QByteArray &bytes : cases) {
        const DecodedText decoded = PlainTextDecoder::decode(bytes);
        EXPECT_FALSE(decoded.ok) << bytes.toHex().toStdString();
        EXPECT_FALSE(decoded.error.isEmpty());
        EXPECT_TRUE(decoded.text.isEmpty());
    }
}
