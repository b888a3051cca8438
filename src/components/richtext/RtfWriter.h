#pragma once

#include <QByteArray>

class QTextDocument;

/*
 * Writes a QTextDocument as RTF that RtfReader reads back with the same
 * content and formatting and that office suites open with the same look:
 * character formatting (font family and size, bold, italic, underline,
 * strike-through, colours, super- and subscript), paragraph formatting
 * (alignment, indents, spacing, line height, tab stops with their kind and
 * leader, page breaks), lists (a list table with a \listtext fallback),
 * tables (cell widths, borders, shading, merged cells), pictures (kept as
 * read, or as PNG), fields and links. What the reader kept as read (objects,
 * notes, headers, the style sheet, the font and colour tables they refer to)
 * goes back as it was. The text is 7-bit: other characters go out as \uN
 * with a "?" fallback.
 */
class RtfWriter {
public:
    static QByteArray write(const QTextDocument &document);
};
