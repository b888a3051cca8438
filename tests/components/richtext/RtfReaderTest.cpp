// The RTF reader: text and its encodings, destinations, formatting, and the
// hostile forms a file can take.
#include "RichTextReadings.h"

#include "components/richtext/RtfReader.h"

#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>

#include <functional>

#include <gtest/gtest.h>

using namespace RichTextReadings;
using namespace Qt::Literals::StringLiterals;

namespace {

// EXPECT rather than ASSERT: a failed read is reported with its input, and the text is still
// returned, so the comparison runs too.
QString readText(const QByteArray &rtf)
{
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(rtf, &doc);
    EXPECT_TRUE(result.ok) << result.error.toStdString() << " for " << rtf.toStdString();
    return rawText(doc);
}

} // namespace

TEST(RtfReaderTest, TextComesOutWithItsCharactersAndBreaks)
{
    struct Case {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"plain", "{\\rtf1\\ansi Hello world}", u"Hello world"_s},
        {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d"_s},
        {"unicode with one fallback byte", "{\\rtf1\\ansi\\uc1 caf\\u233?s}", u"caf\u00e9s"_s},
        {"unicode with two fallback escapes", "{\\rtf1\\uc2 a\\u8364\\'80\\'80b}", u"a\u20acb"_s},
        {"no fallback", "{\\rtf1\\uc0 \\u8364 x}", u"\u20acx"_s},
        {"fallback does not leak out of a group", "{\\rtf1\\uc1 {\\u233}x}", u"\u00e9x"_s},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"windows-1252 escapes", "{\\rtf1\\ansi \\'93hi\\'94 \\'80}", u"\u201chi\u201d \u20ac"_s},
        {"code page of the document", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", u"\u041f\u0440\u0438"_s},
        {"code page of the font",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}{\\f1\\fcharset161 Greek;}}\\f1 \\'e1\\'e2\\f0 \\'e9}",
         u"\u03b1\u03b2\u00e9"_s},
        {"unescaped high bytes", "{\\rtf1\\ansi caf\xe9}", u"caf\u00e9"_s},
        {"paragraphs, lines and tabs", "{\\rtf1 a\\line b\\tab c\\par d\\\n e}", u"a\u2028b\tc\nd\n e"_s},
        {"special characters", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~x}",
         u"\u2014\u2013\u2022\u2018\u2019\u201c\u201d\u00a0x"_s},
        {"line ends in the file are not text", "{\\rtf1 one\r\ntwo}", u"onetwo"_s},
        {"starred destination skipped", "{\\rtf1 a{\\*\\unknown secret {nested}}b}", u"ab"_s},
        {"unknown control words ignored", "{\\rtf1 a\\foo12 b\\bar c}", u"abc"_s},
        {"header, info and stylesheet skipped",
         "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}body}", u"body"_s},
        {"field result kept, instruction skipped",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", u"link"_s},
        {"picture kept in its place", "{\\rtf1 a{\\pict\\pngblip\\picw10 89504e470d0a}b}", u"a\uFFFCb"_s},
        {"binary data with braces skipped", QByteArray("{\\rtf1 a{\\*\\blob\\bin4 }{}}}b}"), u"ab"_s},
        {"trailing text after the document ignored", "{\\rtf1 x}\r\n\0junk", u"x"_s},
    };
    // Each case reads into a fresh document, so no formatting or code page carries over from one
    // case to the next.
    for (const Case &c : cases)
        EXPECT_EQ(readText(c.rtf), c.text) << c.name;
}

TEST(RtfReaderTest, CharacterFormattingFollowsGroupsAndResets)
{
    // \fs counts half-points, so \fs20 is 10 pt and \fs48 is 24 pt. The colour table starts with
    // an empty entry, so \cf1 is 255,0,0 and index 2 is 0,128,255 (#0080ff). The second space
    // after \plain and \b0 is text; the first only ends the control word.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times New Roman;}}"
                           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
                           "\\fs20 small {\\b bold {\\i both}} {\\ul under\\ulnone off} {\\strike gone} "
                           "{\\f1\\fs48 big} {\\cf1 red} {\\highlight2 marked} {\\cb2 shaded} "
                           "\\b\\i\\cf1 turnedon\\plain  reset\\b0  end}";
    QTextDocument doc;
    ASSERT_TRUE(RtfReader::read(rtf, &doc).ok);

    EXPECT_EQ(formatOf(doc, "small").fontPointSize(), 10);
    EXPECT_EQ(family(formatOf(doc, "small")), QStringLiteral("Helvetica"));
    EXPECT_TRUE(formatOf(doc, "bold").fontWeight() >= QFont::Bold);
    EXPECT_FALSE(formatOf(doc, "bold").fontItalic());
    EXPECT_TRUE(formatOf(doc, "both").fontItalic());
    EXPECT_TRUE(formatOf(doc, "both").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "under").fontUnderline());
    EXPECT_FALSE(formatOf(doc, "off").fontUnderline());
    EXPECT_TRUE(formatOf(doc, "gone").fontStrikeOut());
    EXPECT_EQ(family(formatOf(doc, "big")), QStringLiteral("Times New Roman"));
    EXPECT_EQ(formatOf(doc, "big").fontPointSize(), 24);
    EXPECT_EQ(colorName(formatOf(doc, "red").foreground()), QStringLiteral("#ff0000"));
    EXPECT_EQ(colorName(formatOf(doc, "marked").background()), QStringLiteral("#0080ff"));
    // \highlight and \cb are both expected to land in the background colour.
    EXPECT_EQ(colorName(formatOf(doc, "shaded").background()), QStringLiteral("#0080ff"));
    // Groups end their formatting; \plain resets it all.
    EXPECT_EQ(colorName(formatOf(doc, "marked").foreground()), QStringLiteral("none"));
    EXPECT_TRUE(formatOf(doc, "turnedon").fontItalic());
    EXPECT_FALSE(formatOf(doc, "reset").fontItalic());
    EXPECT_EQ(colorName(formatOf(doc, "reset").foreground()), QStringLiteral("none"));
    // After \plain the size returns to 12 pt, not to the \fs20 set earlier in the document.
    EXPECT_EQ(formatOf(doc, "reset").fontPointSize(), 12);
}

TEST(RtfReaderTest, ParagraphFormattingAppliesToTheParagraphItEnds)
{
    // The first \pard sits inside a group, so its centring ends with the group. Each later \pard
    // clears the settings, margins included, of the paragraph before.
    const QByteArray rtf = "{\\rtf1 {\\pard\\qc centred\\par}"
                           "\\pard\\qr\\li720\\ri360\\fi-360\\tx1440\\tx2880 right\\par"
                           "\\pard\\qj justified\\par\\pard "
                           "left again}";
    QTextDocument doc;
    ASSERT_TRUE(RtfReader::read(rtf, &doc).ok);
    EXPECT_EQ(rawText(doc), QStringLiteral("centred\nright\njustified\nleft again"));
    EXPECT_EQ(blockOf(doc, "centred").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextBlockFormat right = blockOf(doc, "right");
    EXPECT_EQ(right.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Twips to 96-dpi pixels: 720 twips = half an inch = 48 px.
    EXPECT_DOUBLE_EQ(right.leftMargin(), 48);
    // With 15 twips to a pixel, \ri360 is 24 px, \fi-360 is -24 px, and \tx2880 is 192 px.
    EXPECT_DOUBLE_EQ(right.rightMargin(), 24);
    EXPECT_DOUBLE_EQ(right.textIndent(), -24);
    ASSERT_EQ(right.tabPositions().size(), 2);
    EXPECT_DOUBLE_EQ(right.tabPositions().at(1).position, 192);
    EXPECT_EQ(blockOf(doc, "justified").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_DOUBLE_EQ(blockOf(doc, "justified").leftMargin(), 0);
    EXPECT_EQ(blockOf(doc, "left again").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(RtfReaderTest, HostileFilesAreRefusedAndLeaveNothing)
{
    // Small limits make every hostile case fail with a few kilobytes of input.
    RtfReadLimits small;
    small.maxInputBytes = 4096;
    small.maxFonts = 8;
    small.maxColors = 8;
    QByteArray manyFonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 9; ++i)
        manyFonts += "{\\f" + QByteArray::number(i) + " F;}";
    manyFonts += "}x}";
    QByteArray manyColors = "{\\rtf1{\\colortbl;";
    for (int i = 0; i < 9; ++i)
        manyColors += "\\red1\\green2\\blue3;";
    manyColors += "}x}";
    // At about 200 kB, this input is refused by the 4096-byte size limit before its nesting
    // matters.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
    // A row definition holds for every row after it: a few bytes a row would
    // ask for 63 cells each.
    QByteArray wideRows = "{\\rtf1\\trowd";
    // The whole file comes to 3334 bytes, under the 4096-byte limit. The refusal must therefore
    // come from 300 rows of 63 cells, 18900 cells, not from the size.
    for (int i = 1; i <= 63; ++i)
        wideRows += "\\cellx" + QByteArray::number(i * 100);
    for (int i = 0; i < 300; ++i)
        wideRows += "\\cell\\row";
    wideRows += "}";
    struct Case {
        const char *name;
        QByteArray rtf;
    };
    const Case cases[] = {
        {"not rtf", "Hello, plain text"},
        {"empty", ""},
        {"truncated", "{\\rtf1 {\\b bold} and then"},
        {"truncated inside an escape", "{\\rtf1 a\\'e"},
        {"truncated after a backslash", "{\\rtf1 a\\"},
        {"nested deeply past the size limit", deep},
        {"too many fonts", manyFonts},
        {"too many colours", manyColors},
        {"too large", "{\\rtf1 " + QByteArray(5000, 'a') + "}"},
        {"text before the document", "x{\\rtf1 a}"},
        {"more table cells than the file's size allows", wideRows},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        // The document starts with content so the check below proves that a refused read empties
        // it rather than leaving it as it was.
        doc.setPlainText(QStringLiteral("previous"));
        const RtfReadResult result = RtfReader::read(c.rtf, &doc, small);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
        EXPECT_TRUE(doc.isEmpty()) << c.name;
    }
}

TEST(RtfReaderTest, OversizedNumbersAndCountsStayWithinBounds)
{
    struct Case {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    // A default-constructed text ({}) is a null string and marks a case that must be refused.
    // u"a"_s and the other texts are not null.
    const Case cases[] = {
        {"huge font size", "{\\rtf1\\fs99999999999999 a}", u"a"_s},
        {"negative size", "{\\rtf1\\fs-5 a}", u"a"_s},
        {"huge unicode", "{\\rtf1\\u99999999?a}", u"a"_s},
        {"huge binary length", "{\\rtf1 a{\\bin2147483647 }", {}},
        {"negative binary length", "{\\rtf1 a\\bin-5 b}", u"ab"_s},
        {"huge fallback count", "{\\rtf1\\uc2000000000 \\u233 abc}", u"\u00e9"_s},
        {"colour index past the table", "{\\rtf1{\\colortbl;\\red1\\green1\\blue1;}\\cf77\\highlight99 a}", u"a"_s},
        {"very long control word", "{\\rtf1 \\" + QByteArray(5000, 'x') + " a}", u"a"_s},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        const RtfReadResult result = RtfReader::read(c.rtf, &doc);
        if (c.text.isNull()) {
            EXPECT_FALSE(result.ok) << c.name; // the binary run swallowed the end of the file
            continue;
        }
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(rawText(doc), c.text) << c.name;
        // Whatever the number, the last character must end up with a positive font size.
        EXPECT_GT(formatOf(doc, c.text.right(1)).fontPointSize(), 0) << c.name;
    }
}

TEST(RtfReaderTest, GroupsNestedPastTheLimitAreFlattenedNotRefused)
{
    // Nesting 100000 deep passes the default input limits but goes past the nesting limit. The
    // excess is expected to be flattened and reported once in the losses, with the bold inside
    // still applied.
    const int depth = 100000;
    const QByteArray deep = "{\\rtf1 start " + QByteArray(depth, '{') + "\\b deep" + QByteArray(depth, '}') +
                            " {\\i end}}";
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(deep, &doc);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(rawText(doc), QStringLiteral("start deep end"));
    EXPECT_TRUE(formatOf(doc, "deep").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "end").fontItalic());
    EXPECT_EQ(result.losses.flattenedGroups, 1);
    EXPECT_FALSE(result.losses.summary().isEmpty());
}

TEST(RtfReaderTest, NumbersAreClampedToSaneRanges)
{
    struct Case {
        const char *name;
        QByteArray rtf;
        std::function<double(const QTextDocument &)> read;
        double max;
    };
    // Looks for the table from the second block, the one after the document's first block. It
    // answers -1 if there is no table, which then fails the positive-value check.
    const auto firstCell = [](const QTextDocument &doc) {
        const QTextTable *table = QTextCursor(doc.begin().next()).currentTable();
        return table ? table->format().columnWidthConstraints().value(0).rawValue() : -1.0;
    };
    const auto picture = [](const QTextDocument &doc) {
        // QTextCursor needs a non-const document; the lambda only reads through it. At position 1
        // the cursor's format is that of the character before it, the picture at position 0.
        QTextCursor c(const_cast<QTextDocument *>(&doc));
        c.setPosition(1);
        return c.charFormat().toImageFormat().width();
    };
    // Unclamped, these inputs would be huge. For example, \li999999999 twips is about 66.7 million
    // px, and \fs2000000 half-points is 1,000,000 pt. Each must come out positive and no larger
    // than the bound beside it; 960 px is 10 inches at 96 dpi.
    const Case cases[] = {
        {"font size", "{\\rtf1\\fs2000000 a}", [](const QTextDocument &d) { return formatOf(d, "a").fontPointSize(); },
         400},
        {"left indent", "{\\rtf1\\li999999999 a}", [](const QTextDocument &d) { return blockOf(d, "a").leftMargin(); },
         960},
        {"first-line indent", "{\\rtf1\\fi-999999999 a}",
         [](const QTextDocument &d) { return -blockOf(d, "a").textIndent(); }, 960},
        {"space before", "{\\rtf1\\sb999999999 a}", [](const QTextDocument &d) { return blockOf(d, "a").topMargin(); },
         480},
        {"line spacing", "{\\rtf1\\sl999999\\slmult1 a}",
         [](const QTextDocument &d) { return blockOf(d, "a").lineHeight(); }, 500},
        {"cell width", "{\\rtf1\\trowd\\cellx2147483647\\pard\\intbl a\\cell\\row}", firstCell, 2112},
        {"picture goal size", "{\\rtf1 {\\pict\\pngblip\\picwgoal2147483647\\pichgoal5 00}}", picture, 4000},
        {"picture scale", "{\\rtf1 {\\pict\\pngblip\\picwgoal1500\\pichgoal15\\picscalex99999999 00}}", picture,
         1000},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        const RtfReadResult result = RtfReader::read(c.rtf, &doc);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error.toStdString();
        const double value = c.read(doc);
        EXPECT_GT(value, 0) << c.name;
        EXPECT_LE(value, c.max) << c.name;
    }
}
