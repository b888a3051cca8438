#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// What a file may ask of the reader before it is refused.
struct RtfReadLimits {
    qsizetype maxInputBytes = qsizetype(512) * 1024 * 1024;
    int maxDepth = 256;        // nested groups
    int maxFonts = 4096;       // font table entries
    int maxColors = 4096;      // colour table entries
    int maxTabStops = 64;      // per paragraph
    int maxFontNameLength = 256;
};

struct RtfReadResult {
    bool ok = false;
    QString error;             // why the file was refused (when not ok)
    int skippedPictures = 0;   // pictures and embedded objects left out
    int paragraphs = 0;
};

/*
 * Reads RTF into a QTextDocument: groups and destinations, the font and colour
 * tables, character formatting (font, size, bold, italic, underline,
 * strike-through, colour, highlight), paragraph formatting (alignment, left,
 * right and first-line indents, tab stops), tabs, line and paragraph breaks,
 * Unicode (\uN with its \ucN fallback) and code pages (\ansicpg, \fcharset,
 * \'hh). Starred and unknown destinations, pictures and objects are skipped.
 *
 * Works in one pass over the bytes with a stack of group states. A file that
 * breaks a limit, is not RTF or ends inside a group is refused: the document
 * is then left empty and the result says why.
 */
class RtfReader {
public:
    static RtfReadResult read(const QByteArray &rtf, QTextDocument *document, const RtfReadLimits &limits = {});
    // An RTFD package: a folder holding TXT.rtf (and its attachments, which
    // are not shown).
    static RtfReadResult readPackage(const QString &folder, QTextDocument *document,
                                     const RtfReadLimits &limits = {});
    static bool looksLikeRtf(const QByteArray &data);
};
