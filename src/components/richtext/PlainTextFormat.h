#pragma once

#include <QString>

// How a plain-text file's characters are laid down as bytes: the encoding,
// whether a byte-order mark opens the file, which line end separates its
// lines, and whether SYMBOL FOR NULL (U+2400) in the text stands for NUL
// bytes of the file. What a file was read in is what it is saved in.
enum class LineEnding {
    Lf,   // "\n"
    CrLf, // "\r\n"
    Cr,   // "\r"
};

struct PlainTextFormat {
    QString encoding = QStringLiteral("UTF-8"); // a name Qt's converters know
    bool byteOrderMark = false;
    LineEnding lineEnding = LineEnding::Lf;
    // U+2400 in the text is a NUL of the file (only when the file held no
    // U+2400 of its own, so that every mark goes back to what it was).
    bool nulMarks = false;
    // U+2028 in the text is a line end (only when the file held none of its
    // own; the plain-text editor puts it in for Shift+Enter).
    bool lineSeparatorIsBreak = true;

    bool operator==(const PlainTextFormat &) const = default;
};

// The character a NUL byte shows as.
inline constexpr char16_t NulMark = 0x2400;
