#include "PlainTextDecoder.h"

#include "BinaryContent.h"
#include "CodePageEncodings.h"
#include "EastAsianEncodings.h"
#include "TextEncodingDetector.h"
#include "TextEncodings.h"
#include "TextPlausibility.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using Flag = QStringConverter::Flag;

const QString kUtf8 = QStringLiteral("UTF-8");
const QString kWindows1252 = QStringLiteral("windows-1252");

// The East Asian rules look at this much of a text.
constexpr qsizetype RuleBytes = 8192;

// ICU's confidence from which a candidate that reads cleanly is taken
// without trying the others.
constexpr int kSureConfidence = 50;

// Decodes `bytes`; sequences that do not decode become U+FFFD and are
// counted. A sequence cut at the end counts only when the bytes are
// `complete`.
QString convert(QByteArrayView bytes, const QString &encoding, bool complete, qsizetype *invalid)
{
    QStringConverter::Flags flags = Flag::ConvertInitialBom; // the caller took any mark off
    if (complete)
        flags |= Flag::Stateless;
    QStringDecoder decoder(encoding.toLatin1().constData(), flags);
    QString text = decoder.decode(bytes);
    *invalid = 0;
    if (decoder.hasError()) {
        // ICU marks a bad byte of a code page with SUB (U+001A): show the
        // replacement mark, unless the file holds SUB bytes of its own.
        if (!TextEncodings::isUnicode(encoding) && !bytes.contains('\x1A'))
            text.replace(QChar(0x1A), QChar::ReplacementCharacter);
        *invalid = std::max<qsizetype>(1, text.count(QChar::ReplacementCharacter));
    }
    if (!QStringView(text).isValidUtf16()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                text[i] = QChar::ReplacementCharacter;
                ++*invalid;
            }
        }
    }
    return text;
}

DecodedText refused(const QString &why)
{
    DecodedText out;
    out.error = QStringLiteral("The file holds %1, not text.").arg(why);
    return out;
}

// Marks NULs, finds the dominant line end and makes every line end '\n'.
DecodedText finish(QString text, const QString &encoding, bool byteOrderMark, qsizetype invalid)
{
    DecodedText out;
    out.ok = true;
    out.format.encoding = encoding;
    out.format.byteOrderMark = byteOrderMark;
    if (text.contains(QChar(0))) {
        if (text.contains(QChar(NulMark))) {
            // The file has the symbol itself: a mark could not go back.
            invalid += text.count(QChar(0));
            text.replace(QChar(0), QChar::ReplacementCharacter);
        } else {
            text.replace(QChar(0), QChar(NulMark));
            out.format.nulMarks = true;
        }
    }
    qsizetype crlf = 0, cr = 0, lf = 0;
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == u'\r') {
            if (i + 1 < n && d[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (d[i] == u'\n') {
            ++lf;
        }
    }
    if (crlf > lf && crlf >= cr)
        out.format.lineEnding = LineEnding::CrLf;
    else if (cr > lf && cr > crlf)
        out.format.lineEnding = LineEnding::Cr;
    if (crlf)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (cr)
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.format.lineSeparatorIsBreak = !text.contains(QChar::LineSeparator);
    out.text = std::move(text);
    out.invalidSequences = invalid;
    return out;
}

std::optional<QString> markedEncoding(QByteArrayView bytes)
{
    // UTF-32LE's mark starts like UTF-16LE's: the longer first.
    for (const char *name : {"UTF-32LE", "UTF-32BE", "UTF-8", "UTF-16LE", "UTF-16BE"}) {
        const QString encoding = QString::fromLatin1(name);
        if (bytes.startsWith(TextEncodings::byteOrderMark(encoding)))
            return encoding;
    }
    return std::nullopt;
}

// UTF-16 without a mark: ASCII letters leave a NUL on the same side of most
// pairs, and hardly any on the other.
std::optional<QString> unmarkedUtf16(QByteArrayView bytes)
{
    if (bytes.size() < 4 || bytes.size() % 2)
        return std::nullopt;
    const QByteArrayView sample = bytes.first(std::min<qsizetype>(bytes.size(), PlainTextDecoder::TrialBytes));
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i + 1 < sample.size(); i += 2) {
        even += sample[i] == 0;
        odd += sample[i + 1] == 0;
    }
    const qsizetype pairs = sample.size() / 2;
    if (odd * 10 >= pairs * 3 && even * 10 <= odd)
        return QStringLiteral("UTF-16LE");
    if (even * 10 >= pairs * 3 && odd * 10 <= even)
        return QStringLiteral("UTF-16BE");
    return std::nullopt;
}

// Many well-formed UTF-8 sequences and few broken ones: UTF-8 with damage,
// not a code page (whose letters seldom happen to form UTF-8 sequences).
bool mostlyUtf8(QByteArrayView bytes)
{
    qsizetype valid = 0, invalid = 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        int k = 1;
        while (length && k < length && i + k < n && (p[i + k] & 0xC0) == 0x80)
            ++k;
        if (length && k == length) {
            ++valid;
            i += length;
        } else {
            ++invalid;
            i += std::max(1, k);
        }
    }
    return valid >= 2 && valid >= invalid * 2;
}

struct Trial {
    QString encoding;
    QString text;
    qsizetype invalid = 0;
    bool roundTrips = false;
    double oddness = 1;
    double score = -1e9;
};

Trial attempt(QByteArrayView sample, bool complete, const QString &encoding, int confidence)
{
    Trial t;
    t.encoding = encoding;
    t.text = convert(sample, encoding, complete, &t.invalid);
    QStringEncoder back(encoding.toLatin1().constData(), Flag::Stateless);
    const QByteArray again = back.encode(t.text);
    // What is read must be written back the same: a code page that maps two
    // byte sequences to one character would change the file on save.
    t.roundTrips = !back.hasError()
                   && (complete ? QByteArrayView(again) == sample
                                : sample.startsWith(again) && again.size() + 4 >= sample.size());
    t.oddness = TextPlausibility::oddness(t.text);
    t.score = confidence - 100 * t.oddness - (t.roundTrips ? 0 : 15);
    if (t.invalid)
        t.score -= 40 + 1000.0 * double(t.invalid) / double(std::max<qsizetype>(1, t.text.size()));
    return t;
}

// Latin-9 differs from Latin-1 in eight places: the euro sign and letters
// of French, Finnish and Czech borrowings. Read as Latin-1 they are signs
// (¤ ¦ ¨ ´ ¸ ¼ ½ ¾); a text where they read better as letters is Latin-9.
bool readsAsLatin9(QByteArrayView bytes, const QString &asWestern)
{
    static constexpr char kDiffer[] = "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE";
    if (std::none_of(bytes.begin(), bytes.end(), [](char b) { return std::memchr(kDiffer, b, 8) != nullptr; }))
        return false;
    // The generic currency sign is all but unused; the euro is not.
    if (bytes.contains('\xA4'))
        return true;
    qsizetype invalid = 0;
    const QString latin9 = convert(bytes, QStringLiteral("ISO-8859-15"), true, &invalid);
    return invalid == 0 && TextPlausibility::oddness(latin9) < TextPlausibility::oddness(asWestern);
}

bool hasC1Bytes(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) >= 0x80 && uchar(b) <= 0x9F; });
}

} // namespace

DecodedText PlainTextDecoder::decodeAs(const QByteArray &bytes, const QString &encoding)
{
    const QByteArray mark = TextEncodings::byteOrderMark(encoding);
    const bool marked = !mark.isEmpty() && bytes.startsWith(mark);
    const QByteArrayView body = QByteArrayView(bytes).sliced(marked ? mark.size() : 0);
    if (!TextEncodings::isWide(encoding)) {
        if (const QString why = BinaryContent::reason(body); !why.isEmpty())
            return refused(why);
    }
    qsizetype invalid = 0;
    QString text = convert(body, encoding, true, &invalid);
    if (TextEncodings::isWide(encoding)) {
        const qsizetype nuls = text.count(QChar(0));
        if (nuls && nuls * 100 > text.size() * BinaryContent::MaxControlPercent)
            return refused(QStringLiteral("binary data"));
    }
    return finish(std::move(text), encoding, marked, invalid);
}

DecodedText PlainTextDecoder::decode(const QByteArray &bytes)
{
    if (const auto marked = markedEncoding(bytes))
        return decodeAs(bytes, *marked);
    if (const auto wide = unmarkedUtf16(bytes)) {
        DecodedText text = decodeAs(bytes, *wide);
        if (text.isLossless() && TextPlausibility::oddness(text.text) < 0.05)
            return text;
    }
    if (const QString why = BinaryContent::reason(bytes); !why.isEmpty())
        return refused(why);

    qsizetype invalid = 0;
    // ISO-2022 texts are 7-bit, so valid UTF-8: their escapes tell them.
    if (!bytes.contains("\x1B$")) {
        QString utf8 = convert(bytes, kUtf8, true, &invalid);
        if (invalid == 0 || mostlyUtf8(bytes))
            return finish(std::move(utf8), kUtf8, false, invalid);
    }

    const QByteArrayView sample = QByteArrayView(bytes).first(std::min(bytes.size(), TrialBytes));
    const bool complete = sample.size() == bytes.size();
    // Rules that settle the plain cases quickly; ICU's detector for the rest.
    const QByteArrayView ruleSample = sample.first(std::min(sample.size(), RuleBytes));
    QString plain = EastAsianEncodings::plainlyOneOf(ruleSample);
    if (plain.isEmpty())
        plain = CodePageEncodings::plainlyOneOf(ruleSample);
    if (!plain.isEmpty()) {
        QString text = convert(bytes, plain, true, &invalid);
        if (invalid == 0)
            return finish(std::move(text), plain, false, 0);
    }
    Trial best;
    QStringList tried;
    const auto consider = [&](const TextEncodingDetector::Candidate &c) {
        if (tried.contains(c.name))
            return false;
        tried.append(c.name);
        Trial t = attempt(sample, complete, c.name, c.confidence);
        const bool sure = c.confidence >= kSureConfidence && !t.invalid && t.roundTrips && t.oddness < 0.01;
        if (t.score > best.score)
            best = std::move(t);
        return sure;
    };
    bool sure = false;
    for (const auto &c : TextEncodingDetector::candidates(sample)) {
        if ((sure = consider(c)))
            break;
    }
    // Every byte means something in Windows-1252: the reading of last resort.
    if (!sure)
        consider({kWindows1252, 1});

    QString encoding = best.encoding;
    if (encoding == QLatin1String("ISO-8859-1") || encoding == kWindows1252) {
        // Without C1 bytes the two read alike, and Windows-1252 also saves
        // the euro sign and the curly quotes a user may type.
        encoding = kWindows1252;
        if (!hasC1Bytes(bytes) && readsAsLatin9(sample, best.text))
            encoding = QStringLiteral("ISO-8859-15");
    }
    QString text;
    if (complete && encoding == best.encoding) {
        text = std::move(best.text);
        invalid = best.invalid;
    } else {
        text = convert(bytes, encoding, true, &invalid);
    }
    return finish(std::move(text), encoding, false, invalid);
}
