/*
 * Turns a stream of text runs, objects, paragraph ends, cell ends and row ends into a
 * QTextDocument, writing through one cursor at the document's end. Text and objects gather in
 * m_paragraph. Outside a table, endParagraph() writes it as a body block. Inside one,
 * endParagraph() and endCell() move it into m_cells, and endRow() lays the gathered cells out as
 * one row, creating the table on its first row or widening it. Rows keep going into m_table until
 * a body paragraph or finish() clears it. Numbered paragraphs join a QTextList kept per list key.
 * A cell budget, shared by all tables, drops rows once it runs out and sets m_outgrew.
 */
#include "RtfDocumentBuilder.h"

#include "RtfUnits.h"

#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument *document, qint64 cellBudget)
    : m_document(document), m_cursor(document), m_cellBudget(cellBudget)
{
}

void RtfDocumentBuilder::appendText(const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    auto &pieces = m_paragraph.pieces;
    // Runs with an equal format next to each other make one piece, so "ab" then "cd" become
    // "abcd". Object pieces are never extended.
    if (!pieces.empty() && !pieces.back().object && pieces.back().format == format)
        pieces.back().text += text;
    else
        pieces.push_back({text, format, false});
}

void RtfDocumentBuilder::appendObject(const QTextCharFormat &format)
{
    // The object replacement character holds the object's place in the text; its format says what
    // the object is.
    m_paragraph.pieces.push_back({QString(QChar::ObjectReplacementCharacter), format, true});
}

void RtfDocumentBuilder::startBodyBlock()
{
    // The first body paragraph fills the block the document starts with, and later ones insert a
    // new block. After a table, tableForRow() clears the flag, so the block Qt adds after the
    // table is used.
    if (m_bodyStarted)
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    m_bodyStarted = true;
}

void RtfDocumentBuilder::fill(QTextCursor &cursor, RtfParagraph &paragraph)
{
    // The block format and the paragraph mark's character format are set before the text is
    // inserted.
    cursor.setBlockFormat(paragraph.block);
    cursor.setBlockCharFormat(paragraph.marker);
    for (const RtfParagraph::Piece &piece : paragraph.pieces)
        cursor.insertText(piece.text, piece.format);
    // A list key of 0 means the paragraph is not numbered.
    if (paragraph.listKey != 0)
        attachToList(cursor.block(), paragraph);
}

void RtfDocumentBuilder::attachToList(const QTextBlock &block, const RtfParagraph &paragraph)
{
    // A reference into the map, so a list created below is stored under the key.
    QTextList *&list = m_lists[paragraph.listKey];
    // Reused only with the same indent and style; otherwise a new list replaces the entry. For
    // example, key 5 at level 1 makes list A, at level 2 it makes B, and back at level 1 it makes
    // C rather than rejoining A.
    if (list && list->format().indent() == paragraph.listFormat.indent() &&
        list->format().style() == paragraph.listFormat.style()) {
        list->add(block);
        return;
    }
    QTextCursor at(block);
    list = at.createList(paragraph.listFormat);
}

void RtfDocumentBuilder::endParagraph(bool inTable)
{
    if (inTable) {
        if (m_cells.empty())
            m_cells.emplace_back();
        m_cells.back().push_back(std::move(m_paragraph));
        m_paragraph = RtfParagraph{};
        return;
    }
    if (!m_cells.empty()) // a row that never ended still shows
        endRow(RtfTableRow{}, {});
    // A body paragraph ends the table, so the next row starts a new one.
    m_table = nullptr;
    // Old-style numbering restarts after a paragraph that is not numbered.
    if (m_paragraph.listKey >= 0) {
        // Lists under negative keys are dropped whenever this paragraph's key is zero or positive.
        for (auto it = m_lists.begin(); it != m_lists.end();)
            it = it.key() < 0 ? m_lists.erase(it) : std::next(it);
    }
    startBodyBlock();
    fill(m_cursor, m_paragraph);
    ++m_paragraphs;
    m_paragraph = RtfParagraph{};
}

void RtfDocumentBuilder::endCell()
{
    if (m_cells.empty())
        m_cells.emplace_back();
    // What comes after the last \par of a cell is a paragraph of its own,
    // empty or not, as office programs read it.
    m_cells.back().push_back(std::move(m_paragraph));
    m_paragraph = RtfParagraph{};
    // Opens the next cell, empty until text or a paragraph end arrives.
    m_cells.emplace_back();
}

QTextTable *RtfDocumentBuilder::tableForRow(int columns, const RtfTableRow &row)
{
    if (m_table) {
        m_table->appendRows(1);
        if (columns > m_table->columns()) {
            // The new columns take their widths from this row, within the
            // table's greatest width.
            QTextTableFormat format = m_table->format();
            QList<QTextLength> widths = format.columnWidthConstraints();
            const QList<QTextLength> rowWidths = row.tableFormat(columns).columnWidthConstraints();
            // The sum of the existing column widths; new columns fit into what is left of 31680
            // twips, converted to pixels.
            double left = 0;
            for (const QTextLength &w : std::as_const(widths))
                left += w.rawValue();
            for (int i = m_table->columns(); i < columns; ++i) {
                // A column the row does not size gets 1440 twips. For example, with 30000 twips
                // used, a wanted 2880 gets the 1680 left, and any column after that gets 1 twip.
                const double wanted = i < rowWidths.size() ? rowWidths[i].rawValue() : RtfUnits::pixelsOfTwips(1440);
                const double room = std::max(RtfUnits::pixelsOfTwips(1), RtfUnits::pixelsOfTwips(31680) - left);
                const double width = std::max(RtfUnits::pixelsOfTwips(1), std::min(wanted, room));
                widths.append(QTextLength(QTextLength::FixedLength, width));
                left += width;
            }
            m_table->appendColumns(columns - m_table->columns());
            format.setColumnWidthConstraints(widths);
            m_table->setFormat(format);
        }
        return m_table;
    }
    // At the end of the paragraph before it: Qt adds the empty block after it.
    m_table = m_cursor.insertTable(1, columns, row.tableFormat(columns));
    m_cursor.movePosition(QTextCursor::End);
    // The next body paragraph fills the empty block after the table instead of adding one.
    m_bodyStarted = false;
    // No vertical merge carries over from an earlier table.
    m_verticalMergeStart.assign(size_t(RtfTableRow::MaxCells), -1);
    ++m_tables;
    return m_table;
}

void RtfDocumentBuilder::endRow(const RtfTableRow &row, const std::vector<QColor> &colors)
{
    // Text after the last cell end becomes a cell of its own.
    if (!m_paragraph.isEmpty())
        endCell();
    // Drops the empty cell opened by the last endCell().
    if (!m_cells.empty() && m_cells.back().empty())
        m_cells.pop_back();
    if (m_cells.empty())
        return;
    // The wider of the gathered cells and the cell definitions, kept between 1 and MaxCells.
    const int columns = std::clamp(int(std::max(m_cells.size(), row.cells().size())), 1, RtfTableRow::MaxCells);
    // Cells past the limit join the last one.
    while (int(m_cells.size()) > columns) {
        auto extra = std::move(m_cells.back());
        m_cells.pop_back();
        for (auto &p : extra)
            m_cells.back().push_back(std::move(p));
    }
    // A row costs the wider of itself and the table: a 2-cell row in a 3-column table costs 3.
    // When the budget falls below zero, the row is dropped.
    m_cellBudget -= std::max(columns, m_table ? m_table->columns() : 0);
    if (m_cellBudget < 0) {
        m_outgrew = true;
        m_cells.clear();
        return;
    }
    QTextTable *table = tableForRow(columns, row);
    // The row just appended by tableForRow().
    const int r = table->rows() - 1;
    for (int i = 0; i < columns; ++i) {
        QTextTableCell cell = table->cellAt(r, i);
        if (i < int(m_cells.size())) {
            QTextCursor at = cell.firstCursorPosition();
            bool first = true;
            for (RtfParagraph &p : m_cells[i]) {
                if (!first)
                    at.insertBlock(QTextBlockFormat(), QTextCharFormat());
                first = false;
                fill(at, p);
                ++m_paragraphs;
            }
        }
        // The cell's format is that of its first paragraph mark: set after it.
        QTextCharFormat format = cell.format();
        format.clearBackground(); // the paragraph mark's highlight is not the cell's shading
        format.merge(row.cellFormat(i, colors));
        cell.setFormat(format);
    }
    // Merged cells: across first, then down.
    const auto &defs = row.cells();
    // A First followed by Continued definitions spans them: First, Continued, Continued, None
    // merges three cells at i.
    for (int i = 0; i < int(defs.size()) && i < columns; ++i) {
        if (defs[i].merge != RtfTableRow::Merge::First)
            continue;
        int span = 1;
        while (i + span < int(defs.size()) && i + span < columns && defs[i + span].merge == RtfTableRow::Merge::Continued)
            ++span;
        if (span > 1)
            table->mergeCells(r, i, 1, span);
    }
    for (int i = 0; i < columns; ++i) {
        const auto vertical = i < int(defs.size()) ? defs[i].verticalMerge : RtfTableRow::Merge::None;
        // The row where the open vertical merge of column i began, or -1. Each Continued row
        // merges from there down to r, so the span grows row by row.
        int &start = m_verticalMergeStart[size_t(i)];
        if (vertical == RtfTableRow::Merge::First)
            start = r;
        else if (vertical == RtfTableRow::Merge::Continued && start >= 0)
            table->mergeCells(start, i, r - start + 1, 1);
        else
            start = -1;
    }
    m_cells.clear();
}

void RtfDocumentBuilder::finish(const std::vector<QColor> &colors)
{
    // The pending paragraph is written even when empty, so text ending in a paragraph end gives a
    // last, empty block.
    if (!m_cells.empty())
        endRow(RtfTableRow{}, colors);
    m_table = nullptr;
    startBodyBlock();
    fill(m_cursor, m_paragraph);
    ++m_paragraphs;
    m_paragraph = RtfParagraph{};
}
