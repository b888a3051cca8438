/*
 * Lays out a section's rows as tiles in lines of columns(width) tiles each, with Margin on every
 * side, and maps a visible band back to row indices.
 */
#include "GridView.h"

namespace platform {

void GridView::setItemSize(const QSize &size)
{
    m_itemSize = size.expandedTo(QSize(1, 1));
    relayout();
}

int GridView::sectionHeight(int rows, int width) const
{
    const int cols = columns(width);
    // Ceiling division: 10 rows in 4 columns need 3 lines.
    const int lines = (rows + cols - 1) / cols;
    return 2 * Margin + lines * m_itemSize.height();
}

QRect GridView::rowRect(int row, int width) const
{
    const int cols = columns(width);
    // Leftover width is shared per column, and half of each share pads the tile's left. With width
    // 340 and tiles 104 wide: 3 columns, spare (340-16-312)/3 = 4, first tile at x = 8+2 = 10.
    const int spare = qMax(0, width - 2 * Margin - cols * m_itemSize.width()) / cols;
    const int c = row % cols, line = row / cols;
    return {Margin + c * (m_itemSize.width() + spare) + spare / 2, Margin + line * m_itemSize.height(),
            m_itemSize.width(), m_itemSize.height()};
}

std::pair<int, int> GridView::rowsBetween(int top, int bottom, int rows, int width) const
{
    const int cols = columns(width);
    const int firstLine = qMax(0, top - Margin) / m_itemSize.height();
    const int lastLine = qMax(0, bottom - Margin) / m_itemSize.height();
    // The last index is clipped to the final row; lines are counted from the top margin.
    return {firstLine * cols, qMin(rows - 1, (lastLine + 1) * cols - 1)};
}

} // namespace platform
