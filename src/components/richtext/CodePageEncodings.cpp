#include "CodePageEncodings.h"

#include "TextPlausibility.h"

#include <QStringDecoder>

#include <array>

namespace {

// The bytes of Windows-1252 that Western European texts use: their letters
// and punctuation. Ì ò ã õ ø å ð þ ý and the signs of A1-BF are left out:
// other pages put common letters there.
constexpr std::array<bool, 256> westernTable()
{
    std::array<bool, 256> t{};
    const unsigned char bytes[] = {
        0x80, 0x85, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x99, 0x9C, 0x9F, 0x8C, // € … ‘ ’ “ ” • – — ™ œ Ÿ Œ
        0xA0, 0xA1, 0xA3, 0xA7, 0xA9, 0xAB, 0xAE, 0xB0, 0xB7, 0xBB, 0xBF,             // nbsp ¡ £ § © « ® ° · » ¿
        0xC0, 0xC1, 0xC2, 0xC4, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF, // À Á Â Ä Æ Ç È É Ê Ë Í Î Ï
        0xD1, 0xD3, 0xD4, 0xD6, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF,                         // Ñ Ó Ô Ö Ù Ú Û Ü ß
        0xE0, 0xE1, 0xE2, 0xE4, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xED, 0xEE, 0xEF, // à á â ä æ ç è é ê ë í î ï
        0xF1, 0xF3, 0xF4, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC, 0xFF,                         // ñ ó ô ö ù ú û ü ÿ
    };
    for (const unsigned char b : bytes)
        t[b] = true;
    return t;
}

// Cyrillic letters in both KOI8-R and Windows-1251 (C0-FF), and Ё ё of each.
bool isCyrillicInBoth(uchar b)
{
    return b >= 0xC0 || b == 0xA3 || b == 0xB3 || b == 0xA8 || b == 0xB8;
}

QString decoded(QByteArrayView bytes, const char *encoding)
{
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

// The share of small letters among the Cyrillic letters of `text`.
double smallLetterShare(const QString &text)
{
    qsizetype small = 0, all = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x400 || c.unicode() > 0x4FF || !c.isLetter())
            continue;
        ++all;
        small += c.isLower();
    }
    return all ? double(small) / double(all) : 0;
}

} // namespace

QString CodePageEncodings::plainlyOneOf(QByteArrayView sample)
{
    static constexpr std::array<bool, 256> western = westernTable();
    // Letters: ASCII ones, and the bytes that are letters in the pages
    // looked at (C0-FF, and Œ œ Ÿ of Windows-1252).
    qsizetype letters = 0, high = 0, highLetters = 0, notWestern = 0, notCyrillic = 0;
    for (const char ch : sample) {
        const auto b = uchar(ch);
        if (b < 0x80) {
            letters += (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
            continue;
        }
        ++high;
        const bool letter = b >= 0xC0 || b == 0x8C || b == 0x9C || b == 0x9F;
        highLetters += letter;
        letters += letter;
        notWestern += !western[b];
        notCyrillic += !isCyrillicInBoth(b);
    }
    if (high == 0 || letters == 0)
        return {};
    if (notWestern == 0 && highLetters * 10 <= letters * 3) {
        const QString text = decoded(sample, "windows-1252");
        if (TextPlausibility::oddness(text) == 0)
            return QStringLiteral("windows-1252");
        return {};
    }
    // A few bytes of punctuation (dashes, quotes, the number sign: a
    // twentieth at most) may differ; the letters must not.
    if (highLetters * 2 >= letters && notCyrillic * 20 <= high) {
        // Prose is mostly small letters: the right reading has them, the
        // wrong one (the cases swapped) mostly capitals.
        const QString koi8 = decoded(sample, "KOI8-R");
        const QString windows = decoded(sample, "windows-1251");
        const double koi8Small = smallLetterShare(koi8);
        const double windowsSmall = smallLetterShare(windows);
        // Capitals must show too: Hebrew letters read as Windows-1251 are
        // all small Cyrillic ones.
        const auto prose = [](double small) { return small >= 0.7 && small < 1.0; };
        if (prose(koi8Small) && windowsSmall <= 0.3 && TextPlausibility::oddness(koi8) <= 0.01)
            return QStringLiteral("KOI8-R");
        if (prose(windowsSmall) && koi8Small <= 0.3 && TextPlausibility::oddness(windows) <= 0.01)
            return QStringLiteral("windows-1251");
    }
    return {};
}
