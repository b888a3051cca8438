#pragma once

#include <QByteArray>

class QTextDocument;

/*
 * Writes a QTextDocument as RTF that RtfReader reads back with the same
 * formatting (font family and size, bold, italic, underline, strike-through,
 * text and background colour, alignment, left, right and first-line indents,
 * tab stops) and that office suites open with the same look. The text is
 * 7-bit: other characters go out as \uN with a "?" fallback.
 */
class RtfWriter {
public:
    static QByteArray write(const QTextDocument &document);
};
