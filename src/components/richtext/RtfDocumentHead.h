#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextFormat>

class QTextDocument;

// Format properties through which the reader hands what it keeps to the
// writer: RTF it keeps as read (a picture, an object, a footnote), the field a
// run of text is the result of, and the leaders of a paragraph's tab stops.
namespace RtfProperty {
// QByteArray on an inline object's format: the RTF group it came from, written back as it was.
constexpr int RawGroup = QTextFormat::UserProperty + 0x5201;
// QByteArray on a character format: the field instruction group ({\*\fldinst ...}).
constexpr int FieldInstruction = QTextFormat::UserProperty + 0x5202;
// QString on a block format: one leader character per tab stop (' ' none, '.', '-', '_', '=', 'm', 't').
constexpr int TabLeaders = QTextFormat::UserProperty + 0x5203;
// The object type of a kept group that shows nothing (a footnote, a bookmark).
constexpr int HiddenObjectType = QTextFormat::UserObject + 0x52;
// QString on an image format: the attachment a package's text names (an RTFD picture).
constexpr int AttachmentName = QTextFormat::UserProperty + 0x5204;
} // namespace RtfProperty

/*
 * What an RTF document holds outside its text that the writer must write back
 * for the groups kept as read to keep their meaning: the font table (index,
 * name, charset), the colour table, the code page and default font, and the
 * document-level groups kept as read (information, style sheet, headers and
 * footers, page setup). Stored on the QTextDocument by the reader.
 */
struct RtfDocumentHead {
    struct Font {
        int index = 0;
        QString name;
        int charset = 0;
    };
    QList<Font> fonts;
    QList<QColor> colors; // index 0 first; an invalid colour is the automatic one
    int codePage = 1252;
    int defaultFont = 0;
    QByteArray kept;   // document-level groups (information, style sheet), as read
    QByteArray layout; // page setup words, headers and footers, as read

    bool isEmpty() const { return fonts.isEmpty() && colors.isEmpty() && kept.isEmpty() && layout.isEmpty(); }
    void store(QTextDocument *document) const;
    static RtfDocumentHead of(const QTextDocument &document);
};
