/*
 * Recognises Shift_JIS, EUC-JP, EUC-KR, GB18030 and Big5 from raw bytes by walking the sample once
 * per encoding. Each walk checks that encoding's byte structure and counts what it finds in a
 * Tally. plainlyOneOf then tries the encodings in a fixed order and returns the first whose counts
 * pass that encoding's test. A sample that breaks an encoding's structure fails that encoding
 * outright.
 */
#include "EastAsianEncodings.h"

#include <algorithm>

namespace {

struct Tally {
    // Turns false at the first byte that starts no character, and the walk stops there, so the
    // other counts cover only what came before it.
    bool valid = true;
    qsizetype wide = 0;   // characters of two bytes or more
    qsizetype marked = 0; // kana, Hangul, or the encoding's punctuation
    qsizetype other = 0;  // the other Chinese encoding's punctuation
    qsizetype spaces = 0;
};

bool in(uchar b, uchar low, uchar high)
{
    return b >= low && b <= high;
}

// Walks `s` a character at a time: `step` answers the length of the
// character at i (0 when it is not one), after counting what it marks.
template <typename Step>
Tally walk(QByteArrayView s, Step step)
{
    Tally t;
    const auto *p = reinterpret_cast<const uchar *>(s.data());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            // Only ASCII spaces are counted; spaces inside multi-byte characters never reach this
            // count.
            t.spaces += p[i] == ' ';
            ++i;
            continue;
        }
        const int length = step(p + i, n - i, t);
        // When fewer than four bytes remain and all are 0x80 or above, the walk ends with the
        // sample still valid. For example, a Shift_JIS sample ending in a lone 0x82 has left < 2,
        // the step returns 0, one byte remains, and the walk breaks.
        if (length == 0) {
            // A character cut off by the sample's end is not an error.
            if (n - i < 4 && std::all_of(p + i, p + n, [](uchar b) { return b >= 0x80; }))
                break;
            t.valid = false;
            return t;
        }
        i += length;
    }
    return t;
}

Tally shiftJis(QByteArrayView s)
{
    return walk(s, [](const uchar *c, qsizetype left, Tally &t) -> int {
        // These single bytes count as neither wide nor marked.
        if (in(c[0], 0xA1, 0xDF))
            return 1; // half-width katakana
        if (!(in(c[0], 0x81, 0x9F) || in(c[0], 0xE0, 0xFC)) || left < 2)
            return 0;
        if (!(in(c[1], 0x40, 0x7E) || in(c[1], 0x80, 0xFC)))
            return 0;
        ++t.wide;
        t.marked += (c[0] == 0x82 && in(c[1], 0x9F, 0xF1)) || (c[0] == 0x83 && in(c[1], 0x40, 0x96));
        return 2;
    });
}

Tally eucJp(QByteArrayView s)
{
    return walk(s, [](const uchar *c, qsizetype left, Tally &t) -> int {
        // A 0x8E pair is accepted but not counted as wide; a 0x8F triple counts as wide but is
        // never marked.
        if (c[0] == 0x8E)
            return left >= 2 && in(c[1], 0xA1, 0xDF) ? 2 : 0;
        if (c[0] == 0x8F) {
            if (left < 3 || !in(c[1], 0xA1, 0xFE) || !in(c[2], 0xA1, 0xFE))
                return 0;
            ++t.wide;
            return 3;
        }
        if (!in(c[0], 0xA1, 0xFE) || left < 2 || !in(c[1], 0xA1, 0xFE))
            return 0;
        ++t.wide;
        t.marked += (c[0] == 0xA4 || c[0] == 0xA5) && in(c[1], 0xA1, 0xF6);
        return 2;
    });
}

Tally eucKr(QByteArrayView s)
{
    return walk(s, [](const uchar *c, qsizetype left, Tally &t) -> int {
        // Every valid pair counts as wide, and it counts as marked only when its lead byte lies in
        // 0xB0 to 0xC8.
        if (!in(c[0], 0xA1, 0xFE) || left < 2 || !in(c[1], 0xA1, 0xFE))
            return 0;
        ++t.wide;
        t.marked += in(c[0], 0xB0, 0xC8);
        return 2;
    });
}

bool isGbPunctuation(const uchar *c)
{
    return (c[0] == 0xA3 && (c[1] == 0xAC || c[1] == 0xBA || c[1] == 0xBB || c[1] == 0xA1 || c[1] == 0xBF))
           || (c[0] == 0xA1 && (c[1] == 0xA3 || c[1] == 0xA2 || c[1] == 0xB0 || c[1] == 0xB1));
}

bool isBig5Punctuation(const uchar *c)
{
    return c[0] == 0xA1 && in(c[1], 0x41, 0x4A);
}

Tally gb18030(QByteArrayView s)
{
    return walk(s, [](const uchar *c, qsizetype left, Tally &t) -> int {
        if (!in(c[0], 0x81, 0xFE) || left < 2)
            return 0;
        // A digit as the second byte makes a four-byte sequence, counted as wide but never as
        // marked or other.
        if (in(c[1], 0x30, 0x39)) {
            if (left < 4 || !in(c[2], 0x81, 0xFE) || !in(c[3], 0x30, 0x39))
                return 0;
            ++t.wide;
            return 4;
        }
        if (!(in(c[1], 0x40, 0x7E) || in(c[1], 0x80, 0xFE)))
            return 0;
        ++t.wide;
        t.marked += isGbPunctuation(c);
        // Counting the other encoding's punctuation lets the caller reject a text that holds both
        // kinds.
        t.other += isBig5Punctuation(c);
        return 2;
    });
}

Tally big5(QByteArrayView s)
{
    return walk(s, [](const uchar *c, qsizetype left, Tally &t) -> int {
        if (!in(c[0], 0x81, 0xFE) || left < 2 || !(in(c[1], 0x40, 0x7E) || in(c[1], 0xA1, 0xFE)))
            return 0;
        ++t.wide;
        t.marked += isBig5Punctuation(c);
        t.other += isGbPunctuation(c);
        return 2;
    });
}

// The sample must be valid and hold at least MinimumCharacters (8) wide characters.
bool enough(const Tally &t)
{
    return t.valid && t.wide >= EastAsianEncodings::MinimumCharacters;
}

} // namespace

QString EastAsianEncodings::plainlyOneOf(QByteArrayView sample)
{
    // With 10 wide characters and 2 marked, 2 * 5 = 10 >= 10, so the sample passes. With 1 marked
    // it fails.
    const auto kana = [](const Tally &t) { return enough(t) && t.marked * 5 >= t.wide; };
    // Shift_JIS is tried before EUC-JP, and the first test that passes decides.
    if (const Tally t = shiftJis(sample); kana(t))
        return QStringLiteral("Shift_JIS");
    if (const Tally t = eucJp(sample); kana(t))
        return QStringLiteral("EUC-JP");
    // With 10 wide, 8 marked and 2 spaces, 8 * 5 = 40 >= 40 and 2 * 8 = 16 >= 10, so the sample
    // passes. Without spaces it fails.
    if (const Tally t = eucKr(sample); enough(t) && t.marked * 5 >= t.wide * 4 && t.spaces * 8 >= t.wide)
        return QStringLiteral("EUC-KR");
    // GB18030 is tried before Big5. A sample with no punctuation of either kind, or with both
    // kinds, gets neither.
    const auto chinese = [](const Tally &t) { return enough(t) && t.marked > 0 && t.other == 0; };
    if (const Tally t = gb18030(sample); chinese(t))
        return QStringLiteral("GB18030");
    if (const Tally t = big5(sample); chinese(t))
        return QStringLiteral("Big5");
    return {};
}
