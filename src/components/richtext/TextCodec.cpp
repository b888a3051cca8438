/*
 * Turns the bytes of an RTF code page into text. A page that Qt can convert goes through a
 * QStringDecoder; every other page, including 1252 itself and the unset page 0, goes through the
 * built-in Windows-1252 table. codePageOfCharset maps an RTF font charset to the page number a
 * TextCodec is then built for, and windows1252Byte goes the other way for single characters.
 */
#include "TextCodec.h"

#include <QStringDecoder>

namespace {

// 0x80-0x9F of Windows-1252; 0 marks a byte the page leaves undefined.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes with an entry in the table map to it; undefined slots and all other bytes keep their value
// as the code point, so 0xE9 becomes U+00E9.
QChar char1252(uchar b)
{
    if (b >= 0x80 && b < 0xA0 && kHigh1252[b - 0x80])
        return QChar(kHigh1252[b - 0x80]);
    return QChar(b);
}

// The names are in the spelling Qt's converters look up; an unlisted page gets nullptr, and the
// codec then falls back to Windows-1252.
const char *nameOfCodePage(int page)
{
    switch (page) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 866: return "IBM866";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

} // namespace

struct TextCodec::Converter {
    QStringDecoder decoder;
};

TextCodec::TextCodec(int codePage) : m_codePage(codePage)
{
    // A page of 0 means that none is set.
    if (codePage == 1252 || codePage == 0)
        return;
    if (const char *name = nameOfCodePage(codePage)) {
        auto converter = std::make_unique<Converter>();
        // Stateless: each decode call starts afresh and keeps no bytes left unfinished by the call
        // before it.
        converter->decoder = QStringDecoder(name, QStringConverter::Flag::Stateless);
        // When the Qt build lacks the converter, m_converter stays null and decoding uses
        // Windows-1252, while codePage() still reports the page that was asked for.
        if (converter->decoder.isValid())
            m_converter = std::move(converter);
    }
}

TextCodec::~TextCodec() = default;

void TextCodec::decode(const char *bytes, qsizetype size, QString &out)
{
    if (m_converter) {
        out += m_converter->decoder.decode(QByteArrayView(bytes, size));
        return;
    }
    for (qsizetype i = 0; i < size; ++i)
        out += char1252(uchar(bytes[i]));
}

int TextCodec::windows1252Byte(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII and the range 0xA0 to 0xFF are the same byte in this page, so 'é' (U+00E9) gives 0xE9.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // Any other character is searched in the table, and slot i stands for byte 0x80 + i; a
    // character that no slot holds gives -1.
    for (int i = 0; i < 32; ++i) {
        if (kHigh1252[i] == u)
            return 0x80 + i;
    }
    return -1;
}

// Charsets not listed here, the symbol and default ones among them, give 0.
int TextCodec::codePageOfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}
