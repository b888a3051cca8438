#pragma once

#include "RtfTableRow.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextListFormat>

#include <vector>

class QTextDocument;
class QTextList;
class QTextTable;

// One paragraph as the reader collected it, before it goes into the document.
struct RtfParagraph {
    struct Piece {
        QString text;
        QTextCharFormat format;
        bool object = false; // an inline object (text is its place holder)
    };
    QTextBlockFormat block;
    QTextCharFormat marker; // the format of the paragraph mark
    std::vector<Piece> pieces;
    int listKey = 0;         // 0: not in a list
    QTextListFormat listFormat;

    bool isEmpty() const { return pieces.empty(); }
};

/*
 * Puts what the reader collected into a QTextDocument, paragraph by paragraph:
 * body paragraphs, table rows (kept until the row ends, then added to the
 * table the rows before them started, or a new one), list membership and
 * inline objects. A document's body never holds an empty paragraph that the
 * file did not have: a table goes at the end of the paragraph before it.
 */
class RtfDocumentBuilder {
public:
    // At most `cellBudget` table cells: a row definition repeats for every
    // row, so a few bytes could otherwise ask for thousands of cells.
    RtfDocumentBuilder(QTextDocument *document, qint64 cellBudget);

    RtfParagraph &paragraph() { return m_paragraph; }
    void appendText(const QString &text, const QTextCharFormat &format);
    void appendObject(const QTextCharFormat &format);

    // The paragraph ends (\par): into the current cell when it is in a table.
    void endParagraph(bool inTable);
    // The cell ends (\cell); the current paragraph ends with it.
    void endCell();
    // The row ends (\row): its cells go into the table.
    void endRow(const RtfTableRow &row, const std::vector<QColor> &colors);
    // The last paragraph, and any row that never ended.
    void finish(const std::vector<QColor> &colors);

    int tables() const { return m_tables; }
    bool outgrewCells() const { return m_outgrew; }
    int paragraphs() const { return m_paragraphs; }

private:
    void fill(QTextCursor &cursor, RtfParagraph &paragraph);
    void attachToList(const QTextBlock &block, const RtfParagraph &paragraph);
    void startBodyBlock();
    QTextTable *tableForRow(int columns, const RtfTableRow &row);

    QTextDocument *m_document;
    QTextCursor m_cursor;
    RtfParagraph m_paragraph;
    bool m_bodyStarted = false;  // the current block holds a paragraph already
    std::vector<std::vector<RtfParagraph>> m_cells; // the current row
    QTextTable *m_table = nullptr;                  // the table rows are added to
    std::vector<int> m_verticalMergeStart;          // per column: the row a vertical merge began
    QHash<int, QTextList *> m_lists;                // by list key
    qint64 m_cellBudget;
    bool m_outgrew = false;
    int m_tables = 0;
    int m_paragraphs = 0;
};
