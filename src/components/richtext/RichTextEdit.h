#pragma once

#include <QTextEdit>

class QTextDocument;

/*
 * The text edit of RichTextView. Copying puts RTF on the clipboard beside
 * Qt's HTML and plain text, written by RtfWriter with the selection's
 * pictures, tables, lists and the groups kept as read; pasting prefers RTF
 * and reads it with RtfReader, so nothing the editor can keep is lost between
 * two documents or on the way to and from office programs.
 */
class RichTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

    static inline const QString RtfMimeType = QStringLiteral("text/rtf");

    // Fills `into` with what `selection` selects, with the pictures it shows
    // and the font and colour tables its kept groups refer to.
    static void copySelection(const QTextCursor &selection, QTextDocument *into);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
