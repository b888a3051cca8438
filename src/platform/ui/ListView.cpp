/*
 * Gives every row one height: a positive setRowHeight value, else, when a prototype cell exists,
 * its size hint grown to its minimum size and at least 1. Row r then starts at r times that
 * height.
 */
#include "ListView.h"

namespace platform {

void ListView::setRowHeight(int height)
{
    m_fixedRowHeight = qMax(0, height);
    if (m_fixedRowHeight > 0) {
        m_rowHeight = m_fixedRowHeight;
        relayout();
    }
}

void ListView::prepareLayout()
{
    if (m_fixedRowHeight > 0) {
        m_rowHeight = m_fixedRowHeight;
        return;
    }
    if (Cell *cell = prototypeCell())
        m_rowHeight = qMax(1, cell->sizeHint().expandedTo(cell->minimumSize()).height());
}

int ListView::sectionHeight(int rows, int width) const
{
    Q_UNUSED(width);
    return rows * m_rowHeight;
}

QRect ListView::rowRect(int row, int width) const { return {0, row * m_rowHeight, width, m_rowHeight}; }

std::pair<int, int> ListView::rowsBetween(int top, int bottom, int rows, int width) const
{
    Q_UNUSED(width);
    // With height 56, top 120 and bottom 300, this is rows 2 to 5.
    return {top / m_rowHeight, qMin(rows - 1, bottom / m_rowHeight)};
}

} // namespace platform
