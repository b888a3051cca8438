/*
 * Gathers the cell and border settings of one RTF table row as its control words arrive, then
 * builds Qt formats for the table and for each cell. Settings go into m_pending until endCell()
 * stores that cell with its right edge. The border setters write through m_border, which
 * selectBorder() points at a side of the pending cell or of the row, and which endCell() clears.
 * border() falls back from a cell's own side to the row's outer or inner border, and tableFormat()
 * and cellFormat() turn twips into pixels. reset() clears everything for the next row.
 */
#include "RtfTableRow.h"

#include "RtfUnits.h"

#include <QTextLength>

#include <algorithm>

namespace {
// This is 22 inches at 1440 twips an inch; no cell edge goes further.
constexpr int kMaxTwips = 31680;
}

void RtfTableRow::reset()
{
    m_cells.clear();
    m_pending = Cell{};
    m_rowBorders = {};
    m_border = nullptr;
    m_gap = 0;
}

void RtfTableRow::selectBorder(Side side, bool ofCell)
{
    // A cell side ordered after Right selects nothing, so the style, width and colour words that
    // follow it are dropped.
    if (ofCell && side <= Right) {
        m_border = &m_pending.borders[side];
    } else if (!ofCell) {
        m_border = &m_rowBorders[side];
    } else {
        m_border = nullptr;
        return;
    }
    *m_border = Border{};
    m_border->set = true;
}

void RtfTableRow::setBorderStyle(QTextFrameFormat::BorderStyle style, bool none)
{
    if (!m_border)
        return;
    m_border->style = style;
    // Zeroing the width here also blocks later width words, because setBorderWidth() changes only
    // a nonzero width.
    if (none)
        m_border->widthTwips = 0;
}

void RtfTableRow::setBorderWidth(int twips)
{
    if (m_border && m_border->widthTwips != 0)
        m_border->widthTwips = std::clamp(twips, 0, 75);
}

void RtfTableRow::setBorderColor(int index)
{
    // Negative colour indexes become 0, which cellFormat() draws as black.
    if (m_border)
        m_border->color = std::max(0, index);
}

void RtfTableRow::setShading(int index)
{
    m_pending.shading = std::max(0, index);
}

void RtfTableRow::setPadding(Side side, int twips)
{
    if (side <= Right)
        m_pending.padding[side] = std::clamp(twips, 0, 1440);
}

void RtfTableRow::setMerge(Merge merge, bool vertical)
{
    (vertical ? m_pending.verticalMerge : m_pending.merge) = merge;
}

void RtfTableRow::setGap(int twips)
{
    m_gap = std::clamp(twips, 0, 1440);
}

void RtfTableRow::endCell(int right)
{
    m_border = nullptr;
    // Cells past MaxCells are dropped, but their pending settings are still cleared so they do not
    // carry into the next cell.
    if (int(m_cells.size()) >= MaxCells) {
        m_pending = Cell{};
        return;
    }
    const int previous = m_cells.empty() ? 0 : m_cells.back().right;
    // Every cell at least one twip wide, the row at most 22 inches (plus those twips).
    m_pending.right = std::clamp(right, previous + 1, std::max(previous + 1, kMaxTwips));
    m_cells.push_back(m_pending);
    m_pending = Cell{};
}

RtfTableRow::Border RtfTableRow::border(int index, Side side) const
{
    // A side the cell set itself wins. Otherwise the row's outer Left and Right are used only on
    // the first and last cells, and the inner vertical border is used between cells.
    if (index >= 0 && index < int(m_cells.size()) && m_cells[index].borders[side].set)
        return m_cells[index].borders[side];
    const int last = int(m_cells.size()) - 1;
    Side rowSide = side;
    if (side == Left && index > 0)
        rowSide = InnerV;
    else if (side == Right && index < last)
        rowSide = InnerV;
    else if (side == Top || side == Bottom)
        rowSide = side; // the row's own top and bottom; rows stack, so inner H is the same line
    // An unset row side gives a default Border, which is not set, so cellFormat() draws no border
    // there.
    return m_rowBorders[rowSide].set ? m_rowBorders[rowSide] : Border{};
}

QTextTableFormat RtfTableRow::tableFormat(int columns) const
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    // The row's gap becomes the table's cell padding, which each cell's own padding may override
    // below.
    format.setCellPadding(RtfUnits::pixelsOfTwips(m_gap));
    QList<QTextLength> widths;
    int left = 0;
    for (int i = 0; i < columns; ++i) {
        // Columns beyond the row's stored cells get one inch (1440 twips) each, still capped at 22
        // inches. Each width is the difference between edges, and at least one twip.
        const int right = i < int(m_cells.size()) ? m_cells[i].right : std::min(left + 1440, kMaxTwips);
        widths.append(QTextLength(QTextLength::FixedLength, RtfUnits::pixelsOfTwips(std::max(right - left, 1))));
        left = right;
    }
    format.setColumnWidthConstraints(widths);
    format.setAlignment(Qt::AlignLeft);
    return format;
}

QTextTableCellFormat RtfTableRow::cellFormat(int index, const std::vector<QColor> &colors) const
{
    QTextTableCellFormat format;
    const auto color = [&colors](int i) {
        // Index 0, an out-of-range index or an invalid entry falls back to black.
        return i > 0 && i < int(colors.size()) && colors[i].isValid() ? colors[i] : QColor(Qt::black);
    };
    const Side sides[] = {Top, Left, Bottom, Right};
    for (const Side side : sides) {
        const Border b = border(index, side);
        const double width = b.set ? RtfUnits::pixelsOfTwips(b.widthTwips) : 0;
        // A border is drawn only when it is set with a nonzero width; otherwise it gets width 0
        // and no style.
        const QTextFrameFormat::BorderStyle style = b.set && b.widthTwips > 0 ? b.style : QTextFrameFormat::BorderStyle_None;
        switch (side) {
        case Top:
            format.setTopBorder(width);
            format.setTopBorderStyle(style);
            format.setTopBorderBrush(color(b.color));
            break;
        case Left:
            format.setLeftBorder(width);
            format.setLeftBorderStyle(style);
            format.setLeftBorderBrush(color(b.color));
            break;
        case Bottom:
            format.setBottomBorder(width);
            format.setBottomBorderStyle(style);
            format.setBottomBorderBrush(color(b.color));
            break;
        default:
            format.setRightBorder(width);
            format.setRightBorderStyle(style);
            format.setRightBorderBrush(color(b.color));
            break;
        }
    }
    // Padding and shading exist only for stored cells; a negative padding side is left to the
    // table's cell padding.
    if (index < int(m_cells.size())) {
        const auto &padding = m_cells[index].padding;
        if (padding[Top] >= 0)
            format.setTopPadding(RtfUnits::pixelsOfTwips(padding[Top]));
        if (padding[Left] >= 0)
            format.setLeftPadding(RtfUnits::pixelsOfTwips(padding[Left]));
        if (padding[Bottom] >= 0)
            format.setBottomPadding(RtfUnits::pixelsOfTwips(padding[Bottom]));
        if (padding[Right] >= 0)
            format.setRightPadding(RtfUnits::pixelsOfTwips(padding[Right]));
        const int shading = m_cells[index].shading;
        // A shading index of 0, an out-of-range index or an invalid colour leaves the background
        // unset.
        if (shading > 0 && shading < int(colors.size()) && colors[shading].isValid())
            format.setBackground(colors[shading]);
    }
    return format;
}
