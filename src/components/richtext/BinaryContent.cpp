#include "BinaryContent.h"

#include <array>

namespace {

struct Signature {
    qsizetype offset;
    QByteArrayView bytes;
    const char *kind;
};

// The literal's bytes, NULs included.
template <std::size_t N>
constexpr QByteArrayView sig(const char (&s)[N])
{
    return QByteArrayView(s, qsizetype(N - 1));
}

// Most hold a byte no text has; the others (PDF, GIF) open files that are not
// plain text whatever follows.
const Signature kSignatures[] = {
    {0, sig("\x7f" "ELF"), "a program"},
    {0, sig("PK\x03\x04"), "a ZIP archive"},
    {0, sig("PK\x05\x06"), "a ZIP archive"},
    {0, sig("%PDF-"), "a PDF document"}, // binary streams follow; the control count alone may miss a short one
    {0, sig("\x89PNG\r\n\x1a\n"), "a PNG picture"},
    {0, sig("\xFF\xD8\xFF"), "a JPEG picture"},
    {0, sig("\x1F\x8B\x08"), "a gzip archive"},
    {0, sig("7z\xBC\xAF\x27\x1C"), "a 7z archive"},
    {0, sig("Rar!\x1A\x07"), "a RAR archive"},
    {0, sig("\xFD" "7zXZ\x00"), "an xz archive"},
    {0, sig("\x28\xB5\x2F\xFD"), "a zstd archive"},
    {0, sig("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), "an office document"},
    {0, sig("SQLite format 3\x00"), "a database"},
    {0, sig("\x00" "asm"), "a WebAssembly module"},
    {0, sig("\xCA\xFE\xBA\xBE"), "a program"},
    {0, sig("\xCF\xFA\xED\xFE"), "a program"},
    {0, sig("OggS\x00"), "an Ogg media file"},
    {0, sig("\x1A\x45\xDF\xA3"), "a Matroska media file"},
    {4, sig("ftyp"), "an MP4 media file"}, // checked with the size before it, below
    {0, sig("GIF87a"), "a GIF picture"},
    {0, sig("GIF89a"), "a GIF picture"},
};

bool isControl(uchar b)
{
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1B) || b == 0x7F;
}

} // namespace

qsizetype BinaryContent::controlBytes(QByteArrayView bytes)
{
    // A table lookup per byte: this runs over whole files.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = isControl(uchar(b));
        return t;
    }();
    qsizetype count = 0;
    for (const char b : bytes)
        count += table[uchar(b)];
    return count;
}

QString BinaryContent::reason(QByteArrayView bytes)
{
    for (const Signature &s : kSignatures) {
        if (bytes.size() < s.offset + s.bytes.size() || bytes.sliced(s.offset, s.bytes.size()) != s.bytes)
            continue;
        // "ftyp" is text too; an MP4 box has a small size before it, whose
        // first bytes are NUL.
        if (s.offset == 4 && (bytes[0] != 0 || bytes[1] != 0))
            continue;
        return QString::fromLatin1(s.kind);
    }
    const qsizetype controls = controlBytes(bytes);
    if (controls > 0 && controls * 100 > bytes.size() * MaxControlPercent)
        return QStringLiteral("binary data");
    return {};
}
