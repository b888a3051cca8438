// Plain-text files in the encodings people meet: which encoding is found,
// what the text reads, and that writing it back gives the same bytes.
#include "components/richtext/PlainTextDecoder.h"
#include "components/richtext/PlainTextEncoder.h"
#include "components/richtext/TextEncodings.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// A paragraph or two in each language (the samples are made here by
// encoding them with Qt's converters).
const char *const kFrench = "L’été dernier, nous avons passé trois semaines près de la côte. « Tu verras, il roule "
                            "encore très bien », lui avait promis le vendeur du vélo à 45 €.\nMa sœur s’est baignée "
                            "chaque après-midi.\n";
// Uses only letters inside Latin-1, with no € or œ, so its bytes are the same in ISO-8859-1 and
// Windows-1252.
const char *const kFrenchLatin1 = "Les enfants jouaient sur la plage jusqu'à ce que la marée remonte. Le soir, on "
                                  "dînait dehors : des crêpes, du cidre et une soupe de poissons.\n";
// Has œ and €, which ISO-8859-15 holds but ISO-8859-1 does not, so the decoder must tell the two
// apart.
const char *const kFrenchLatin9 = "Mon cœur est resté là-bas : le vélo coûtait 45 € et les œufs 3 €.\nNous "
                                  "reviendrons l'année prochaine avec ma sœur.\n";
// Encoded below in UTF-8, Shift_JIS and EUC-JP, so one text tests three Japanese readings.
const char *const kJapanese = "先週の日曜日、友達と一緒に京都の古いお寺を見に行きました。朝早く出発したので、電車はまだ空"
                              "いていて、窓から富士山がよく見えました。\nお寺の庭には紅葉がたくさんあって、写真を撮る人で"
                              "賑わっていました。\n";
const char *const kKorean = "지난 주말에 가족과 함께 부산에 있는 바닷가에 다녀왔습니다. 아침 일찍 기차를 타고 출발해서 "
                            "점심 전에 도착할 수 있었습니다.\n해변에는 사람들이 많았지만 바람이 시원해서 걷기에 "
                            "좋았습니다.\n";
// Simplified characters, written in GB18030.
const char *const kChinese = "上个星期天，我和几个朋友一起去北京郊外的长城爬山。我们早上六点就出发了，路上的车不多，"
                             "天气也非常好。\n到了山脚下，大家先在一家小饭馆吃了饺子和面条。\n";
// Traditional characters, written in Big5.
const char *const kTaiwanese = "上週末我們全家到臺灣南部的小鎮拜訪祖父母。火車經過一大片稻田，遠處的山上還有一層薄薄的"
                               "霧。\n祖母準備了一桌豐盛的晚餐，有紅燒魚、炒青菜和熱騰騰的雞湯。\n";
// Written in UTF-32LE with a mark, and in KOI8-R and Windows-1251 without one.
const char *const kRussian = "Прошлым летом мы всей семьёй ездили на дачу под Петербургом. Каждое утро бабушка пекла "
                             "блины и заваривала крепкий чёрный чай.\nДнём мы ходили в лес за грибами, а вечером "
                             "купались в озере.\n";
const char *const kGreek = "Το περασμένο καλοκαίρι πήγαμε διακοπές σε ένα μικρό νησί των Κυκλάδων. Κάθε πρωί "
                           "κατεβαίναμε στο λιμάνι για να αγοράσουμε φρέσκο ψωμί και σύκα.\nΤα παιδιά κολυμπούσαν ως "
                           "το απόγευμα, ενώ εμείς διαβάζαμε κάτω από τις ελιές.\n";
// With curly quotes, which only the Windows pages have (in their C1 row).
const char *const kGreekQuoted = "Ο ψαράς του χωριού μάς είπε: “Αύριο θα φυσήξει μελτέμι.” Τα καράβια έμειναν "
                                 "δεμένα στο λιμάνι όλη την ημέρα.\n";
// Turkish letters plus curly quotes, written in Windows-1254.
const char *const kTurkishQuoted = "Annem “Yarın erken kalkıp pazara gideceğiz” dedi. Sabah şehrin en güzel "
                                   "meyvelerini ve taze peynir aldık.\n";
// Used only with Windows-1251, so the guillemets and dash are read in that page.
const char *const kRussianQuoted = "«Приезжайте к нам летом», — написала бабушка. Мы ответили: «Обязательно "
                                   "приедем!» — и начали собирать вещи.\n";
// Hebrew without points, written in Windows-1255; ISO-8859-8 is the encoding the decoder is
// expected to report.
const char *const kHebrew = "אתמול הלכנו לים עם החברים. המים היו חמים ושחינו שעות רבות.\nבערב אכלנו דגים במסעדה קטנה "
                            "ליד הנמל.\n";
// Polish, written in Windows-1250.
const char *const kPolish = "Wczoraj wieczorem poszliśmy z przyjaciółmi do małej kawiarni na starym mieście. "
                            "Zamówiłem gorącą czekoladę, a moja siostra wybrała herbatę z cytryną.\nRozmawialiśmy o "
                            "podróżach, książkach i o tym, gdzie spędzimy następne wakacje.\n";
// Czech, written in ISO-8859-2.
const char *const kCzech = "Včera večer jsme šli s přáteli do malé kavárny na náměstí. Objednal jsem si horkou "
                           "čokoládu a sestra si dala čaj s citronem.\nPovídali jsme si o cestování, knihách a o tom, "
                           "kde strávíme příští prázdniny.\n";
const char *const kTurkish = "Dün akşam arkadaşlarımla birlikte eski şehirdeki küçük bir kafeye gittik. Ben sıcak "
                             "çikolata içtim, kız kardeşim ise limonlu çay istedi.\nSeyahatler, kitaplar ve gelecek "
                             "yaz tatilini nerede geçireceğimiz hakkında konuştuk.\n";

// The literal's bytes, NULs included.
template <std::size_t N>
QByteArray bytesOf(const char (&s)[N])
{
    // N counts the NUL that ends the literal, so N - 1 keeps every byte before it, embedded NULs
    // too. A QByteArray built from a plain const char * would stop at the first NUL.
    return QByteArray(s, qsizetype(N - 1));
}

// Encodes with Qt's converter. If the text does not fit the encoding, a non-fatal failure naming
// the encoding is recorded, so a bad sample shows up here rather than as a puzzling decode result.
QByteArray encoded(const QString &text, const char *encoding)
{
    QStringEncoder encoder(encoding);
    QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError()) << encoding;
    return bytes;
}

} // namespace

TEST(PlainTextDecoderTest, EachEncodingIsFoundAndWrittenBackByteForByte)
{
    struct Case {
        const char *text;
        const char *encoding; // written in
        // When set, the encoding's byte order mark from TextEncodings goes in front of the bytes,
        // and the decoder must report that it saw one.
        bool mark;
        const char *found; // as reported; null: `encoding`
    };
    const Case cases[] = {
        {kGreek, "UTF-8", false, nullptr},
        {kJapanese, "UTF-8", true, nullptr},
        {kFrench, "UTF-16LE", true, nullptr},
        {kKorean, "UTF-16BE", true, nullptr},
        {kRussian, "UTF-32LE", true, nullptr},
        {kFrench, "windows-1252", false, nullptr},
        // Without C1 bytes Latin-1 reads as Windows-1252 and saves the same.
        {kFrenchLatin1, "ISO-8859-1", false, "windows-1252"},
        {kFrenchLatin9, "ISO-8859-15", false, nullptr},
        {kJapanese, "Shift_JIS", false, nullptr},
        {kJapanese, "EUC-JP", false, nullptr},
        {kKorean, "EUC-KR", false, nullptr},
        {kChinese, "GB18030", false, nullptr},
        {kTaiwanese, "Big5", false, nullptr},
        {kRussian, "KOI8-R", false, nullptr},
        {kRussian, "windows-1251", false, nullptr},
        {kRussianQuoted, "windows-1251", false, nullptr},
        // Left to ICU's detector.
        {kGreekQuoted, "windows-1253", false, nullptr},
        {kGreek, "ISO-8859-7", false, nullptr},
        {kPolish, "windows-1250", false, nullptr},
        {kCzech, "ISO-8859-2", false, nullptr},
        {kTurkishQuoted, "windows-1254", false, nullptr},
        // Its letters are small Cyrillic ones in Windows-1251: not taken for
        // Russian. Without points or C1 bytes the two Hebrew pages read alike.
        {kHebrew, "windows-1255", false, "ISO-8859-8"},
    };
    // Each case goes from bytes to decode to encode and must end at the very same bytes. So the
    // detected encoding, the mark flag and the decoded text all have to be right.
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString name = QString::fromLatin1(c.encoding);
        QByteArray bytes = encoded(text, c.encoding);
        if (c.mark)
            bytes.prepend(TextEncodings::byteOrderMark(name));
        // No encoding is given, so the decoder must detect it from the bytes alone.
        const DecodedText decoded = PlainTextDecoder::decode(bytes);
        const std::string label = std::string(c.encoding) + (c.mark ? " with mark" : "");
        ASSERT_TRUE(decoded.ok) << label << ": " << decoded.error.toStdString();
        // When found is null, the expected encoding falls back to the one written. For example,
        // the Latin-1 sample is expected as windows-1252 and still encodes back to equal bytes.
        EXPECT_EQ(decoded.format.encoding, QLatin1String(c.found ? c.found : c.encoding)) << label;
        EXPECT_EQ(decoded.format.byteOrderMark, c.mark) << label;
        EXPECT_EQ(decoded.text, text) << label;
        // Lossless means decoding replaced nothing, which the exact round trip below depends on.
        EXPECT_TRUE(decoded.isLossless()) << label;
        const EncodedText back = PlainTextEncoder::encode(decoded.text, decoded.format);
        ASSERT_TRUE(back.ok) << label;
        EXPECT_EQ(back.bytes, bytes) << label;
    }
}

TEST(PlainTextDecoderTest, LineEndsAndMarksAreKept)
{
    const QString text = QString::fromUtf8(kJapanese);
    struct Case {
        const char *encoding;
        QByteArray mark;
        const char *ending;
        LineEnding expected;
    };
    const Case cases[] = {
        {"Shift_JIS", {}, "\r\n", LineEnding::CrLf},
        {"Shift_JIS", {}, "\r", LineEnding::Cr},
        {"EUC-JP", {}, "\n", LineEnding::Lf},
        {"UTF-8", "\xEF\xBB\xBF", "\r\n", LineEnding::CrLf},
        {"UTF-16LE", "\xFF\xFE", "\r\n", LineEnding::CrLf},
        {"UTF-16BE", "\xFE\xFF", "\r", LineEnding::Cr},
    };
    for (const Case &c : cases) {
        // Every '\n' in the sample becomes the case's ending before encoding, so the bytes hold
        // only that one ending.
        QString withEnds = text;
        withEnds.replace(QLatin1Char('\n'), QLatin1String(c.ending));
        const QByteArray bytes = c.mark + encoded(withEnds, c.encoding);
        const DecodedText decoded = PlainTextDecoder::decode(bytes);
        ASSERT_TRUE(decoded.ok) << c.encoding;
        // The decoded text always uses '\n'. The file's ending lives only in format.lineEnding,
        // and encoding turns each '\n' back into it.
        EXPECT_EQ(decoded.text, text) << c.encoding << " shows plain line ends";
        EXPECT_EQ(decoded.format.lineEnding, c.expected) << c.encoding;
        EXPECT_EQ(decoded.format.byteOrderMark, !c.mark.isEmpty()) << c.encoding;
        EXPECT_EQ(PlainTextEncoder::encode(decoded.text, decoded.format).bytes, bytes) << c.encoding;
    }

    // Mixed: the most common one is kept for every line.
    const DecodedText mixed = PlainTextDecoder::decode("one\r\ntwo\r\nthree\nfour\r\n");
    EXPECT_EQ(mixed.format.lineEnding, LineEnding::CrLf);
    EXPECT_EQ(PlainTextEncoder::encode(mixed.text, mixed.format).bytes, QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n"));
    // Paragraph and line separators from the editor are line ends too, but a
    // line separator the file held stays one.
    PlainTextFormat format;
    // A default format with only the line ending set: U+2029 and U+2028 typed in the editor both
    // come out as CRLF.
    format.lineEnding = LineEnding::CrLf;
    EXPECT_EQ(PlainTextEncoder::encode(QStringLiteral("a\u2029b\u2028c"), format).bytes, QByteArray("a\r\nb\r\nc"));
    // The file holds U+2028 as E2 80 A8. Decoding sets lineSeparatorIsBreak to false, so writing
    // back keeps those three bytes instead of a line end.
    const DecodedText separator = PlainTextDecoder::decode("a\xE2\x80\xA8" "b\n");
    EXPECT_FALSE(separator.format.lineSeparatorIsBreak);
    EXPECT_EQ(PlainTextEncoder::encode(separator.text, separator.format).bytes, QByteArray("a\xE2\x80\xA8" "b\n"));
}

TEST(PlainTextDecoderTest, NulBytesShowAsMarksAndGoBackAsNul)
{
    struct Case {
        QByteArray bytes;
        const char16_t *text;
        bool marks;
        qsizetype invalid;
    };
    // The first case is UTF-8 with two NULs, each shown as U+2400. The second has lone E9 and E8
    // bytes yet expects é and è, so it must be read in a single-byte page. In the third the file
    // already holds U+2400, so its NUL becomes U+FFFD, counts as one invalid sequence, and marks
    // are off.
    const Case cases[] = {
        {bytesOf("log line\0 with a NUL\nand caf\xC3\xA9\0"), u"log line\u2400 with a NUL\nand caf\u00e9\u2400",
         true, 0},
        {bytesOf("caf\xE9\0 cr\xE8me\n"), u"caf\u00e9\u2400 cr\u00e8me\n", true, 0},
        // The file holds the symbol itself: a NUL cannot be told from it.
        {bytesOf("\xE2\x90\x80 stands for NUL, and here is one: \0"),
         u"\u2400 stands for NUL, and here is one: \ufffd", false, 1},
    };
    for (const Case &c : cases) {
        const DecodedText decoded = PlainTextDecoder::decode(c.bytes);
        ASSERT_TRUE(decoded.ok) << c.bytes.toHex().toStdString();
        EXPECT_EQ(decoded.text, QString::fromUtf16(c.text));
        EXPECT_EQ(decoded.format.nulMarks, c.marks);
        EXPECT_EQ(decoded.invalidSequences, c.invalid);
        // The round trip is checked only when marks are on; the third case holds a replacement
        // character in place of its NUL.
        if (c.marks) {
            EXPECT_EQ(PlainTextEncoder::encode(decoded.text, decoded.format).bytes, c.bytes);
        }
    }
}

TEST(PlainTextDecoderTest, BinaryDataIsRefusedWithAReason)
{
    // 400 'a's with every eighth byte replaced, 50 in all. Bytes at multiples of 24 (0, 24, …,
    // 384) become NUL, and the other 33 become 0x01.
    QByteArray controls(400, 'a');
    for (int i = 0; i < 400; i += 8)
        controls[i] = char(i % 3 ? 0x01 : 0x00);
    // Each case must fail, with an error containing "not text" and no text at all.
    const QByteArray cases[] = {
        QByteArray("PK\x03\x04\x14\x00\x00\x00", 8),
        QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10),
        QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16),
        QByteArray("\x00\x00\x00\x18" "ftypmp42", 12),
        controls, // one byte in eight a control
    };
    for (const QByteArray &bytes : cases) {
        const DecodedText decoded = PlainTextDecoder::decode(bytes);
        EXPECT_FALSE(decoded.ok) << bytes.left(16).toHex().toStdString();
        EXPECT_TRUE(decoded.error.contains(QLatin1String("not text"))) << decoded.error.toStdString();
        EXPECT_TRUE(decoded.text.isEmpty());
    }
    // The same words are allowed inside text, since here they do not stand at the start of the
    // data.
    EXPECT_TRUE(PlainTextDecoder::decode("ftyp is a word, %PDF- is not at the start").ok);
}

TEST(PlainTextDecoderTest, BrokenBytesShowAsReplacementMarksAndAreCounted)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *encoding;
        qsizetype invalid;
    };
    // Overwriting one byte inside the encoded sample breaks a single character, so exactly one
    // invalid sequence is expected.
    QByteArray japanese = encoded(QString::fromUtf8(kJapanese), "Shift_JIS");
    japanese[40] = '\xFF'; // never a Shift_JIS byte
    const QString greekText = QString::fromUtf8(kGreek);
    // C0 and FE never occur in UTF-8. Each is placed between whole characters, after characters 10
    // and 40, so each counts once and the rest still reads as UTF-8.
    const QByteArray greek = greekText.left(10).toUtf8() + '\xC0' + greekText.mid(10, 30).toUtf8() + '\xFE'
                             + greekText.mid(40).toUtf8();
    // The UTF-16 case is an FF FE mark, then "a", then 00 D8, a high surrogate with no low one
    // after it, then "b". In the last case the UTF-8 mark fixes the encoding, so the E9 after
    // "caf" counts as invalid instead of switching to a single-byte page.
    const Case cases[] = {
        {"utf-8 with two broken bytes", greek, "UTF-8", 2},
        {"shift_jis with a broken byte", japanese, "Shift_JIS", 1},
        {"utf-16 with a lone surrogate", QByteArray("\xFF\xFE" "a\x00\x00\xD8" "b\x00", 8), "UTF-16LE", 1},
        {"utf-8 mark, then latin-1", QByteArray("\xEF\xBB\xBF" "caf\xE9", 7), "UTF-8", 1},
    };
    for (const Case &c : cases) {
        const DecodedText decoded = PlainTextDecoder::decode(c.bytes);
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_EQ(decoded.format.encoding, QLatin1String(c.encoding)) << c.name;
        EXPECT_EQ(decoded.invalidSequences, c.invalid) << c.name;
        EXPECT_FALSE(decoded.isLossless()) << c.name;
        EXPECT_TRUE(decoded.text.contains(QChar::ReplacementCharacter)) << c.name;
    }
}

TEST(PlainTextDecoderTest, UnmarkedUtf16AndAChosenEncodingAreRead)
{
    const QString french = QString::fromUtf8(kFrench);
    // Without a mark the decoder still finds UTF-16BE, and it reports that no mark was present.
    const DecodedText wide = PlainTextDecoder::decode(encoded(french, "UTF-16BE"));
    EXPECT_EQ(wide.format.encoding, QLatin1String("UTF-16BE"));
    EXPECT_FALSE(wide.format.byteOrderMark);
    EXPECT_EQ(wide.text, french);

    // Read again in another encoding: the bytes, not the text shown.
    const QByteArray sjis = encoded(QString::fromUtf8(kJapanese), "Shift_JIS");
    // decodeAs skips detection: Shift_JIS bytes read as EUC-JP still succeed, but with invalid
    // sequences, while the right encoding reads them losslessly.
    const DecodedText asEuc = PlainTextDecoder::decodeAs(sjis, QStringLiteral("EUC-JP"));
    ASSERT_TRUE(asEuc.ok);
    EXPECT_EQ(asEuc.format.encoding, QLatin1String("EUC-JP"));
    EXPECT_GT(asEuc.invalidSequences, 0);
    const DecodedText asSjis = PlainTextDecoder::decodeAs(sjis, QStringLiteral("Shift_JIS"));
    EXPECT_TRUE(asSjis.isLossless());
    EXPECT_EQ(asSjis.text, QString::fromUtf8(kJapanese));
    // Even with an encoding given, bytes that look binary are refused.
    EXPECT_FALSE(PlainTextDecoder::decodeAs(QByteArray("PK\x03\x04\x00\x00", 6), QStringLiteral("UTF-8")).ok);
}

TEST(PlainTextEncoderTest, CharactersAnEncodingCannotHoldAreReportedNotReplaced)
{
    PlainTextFormat format;
    format.encoding = QStringLiteral("KOI8-R");
    // The Cyrillic words fit KOI8-R, but €, the dash and the two kanji do not.
    const QString text = QString::fromUtf8("Цена 45 € — 日本 и снова €");
    const EncodedText out = PlainTextEncoder::encode(text, format);
    EXPECT_FALSE(out.ok);
    // When any character is missing from the encoding, no bytes are returned at all, rather than
    // bytes with replacements.
    EXPECT_TRUE(out.bytes.isEmpty());
    // The count includes the repeated €, while examples lists each missing character once, in
    // order of first appearance.
    EXPECT_EQ(out.unrepresentable, 5); // € — 日 本 €
    EXPECT_EQ(out.examples, QString::fromUtf8("€—日本"));

    format.encoding = QStringLiteral("GB18030"); // holds all of Unicode
    EXPECT_TRUE(PlainTextEncoder::encode(text, format).ok);
    // An unknown encoding name is reported through error rather than through ok alone.
    format.encoding = QStringLiteral("no-such-encoding");
    EXPECT_FALSE(PlainTextEncoder::encode(text, format).error.isEmpty());
}
