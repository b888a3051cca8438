#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// What a file may ask of the reader.
struct RtfReadLimits {
    qsizetype maxInputBytes = qsizetype(512) * 1024 * 1024;
    int maxDepth = 256;        // nested groups; deeper ones are read as part of the group around them
    int maxFonts = 4096;       // font table entries
    int maxColors = 4096;      // colour table entries
    int maxTabStops = 64;      // per paragraph
    int maxFontNameLength = 256;
    qint64 maxPicturePixels = qint64(40) * 1000 * 1000;      // one picture's own size, to be decoded at all
    qint64 maxTotalPicturePixels = qint64(64) * 1000 * 1000;  // all pictures as decoded (at most twice the
                                                              // size they are shown at)
    qint64 maxAttachmentBytes = qint64(64) * 1024 * 1024;     // a picture file of an RTFD package
};

// What a document held that our writer cannot write back. The editor asks
// before it saves over such a document.
struct RtfLosses {
    int hiddenText = 0;      // runs of hidden text (\v), not shown
    int nestedTables = 0;    // rows of tables inside table cells, flattened into their cell
    int sections = 0;        // section breaks and their page layouts, read as paragraph breaks
    int flattenedGroups = 0; // groups nested deeper than the limit, read as part of their parent
    bool any() const { return hiddenText || nestedTables || sections || flattenedGroups; }
    // "1 nested table row and 2 section breaks"; empty when nothing is lost.
    QString summary() const;
};

struct RtfReadResult {
    bool ok = false;
    QString error;         // why the file was refused (when not ok)
    int pictures = 0;      // pictures shown (decoded)
    int keptObjects = 0;   // pictures, objects, shapes and notes kept as read for writing back
    int tables = 0;
    int paragraphs = 0;
    RtfLosses losses;
};

/*
 * Reads RTF into a QTextDocument: the font and colour tables, character
 * formatting (font, size, bold, italic, underline, strike-through, colours,
 * super- and subscript), paragraph formatting (alignment, indents, spacing,
 * tab stops with their kind and leader), lists (\ls with the list table, and
 * old-style \pn), tables (QTextTable with cell widths, borders, shading and
 * merged cells), pictures (PNG and JPEG shown; other formats as a box of
 * their size), fields (their result; links as anchors), Unicode and code
 * pages. What it cannot show but can keep (pictures, objects, shapes,
 * footnotes, bookmarks; headers, footers, the style sheet and page setup) is
 * kept as read on the document for RtfWriter to write back. RtfLosses counts
 * the rest.
 *
 * A file that is not RTF, breaks a limit or ends inside a group is refused:
 * the document is then left empty and the result says why.
 */
class RtfReader {
public:
    static RtfReadResult read(const QByteArray &rtf, QTextDocument *document, const RtfReadLimits &limits = {});
    // An RTFD package: a folder holding TXT.rtf and the picture files its
    // \NeXTGraphic groups name.
    static RtfReadResult readPackage(const QString &folder, QTextDocument *document,
                                     const RtfReadLimits &limits = {});
    static bool looksLikeRtf(const QByteArray &data);
};
