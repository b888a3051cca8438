#pragma once

#include <QColor>
#include <QTextTableCellFormat>
#include <QTextTableFormat>

#include <array>
#include <vector>

/*
 * The definition of one table row as RTF gives it before the row's cells
 * (\trowd, then per cell its borders, shading, merge marks and right edge
 * \cellx), turned into Qt's table and cell formats. Widths are clamped to 22
 * inches, border widths to 75 twips, the cells to MaxCells.
 */
class RtfTableRow {
public:
    static constexpr int MaxCells = 63;
    enum Side { Top, Left, Bottom, Right, InnerH, InnerV };
    enum class Merge : quint8 { None, First, Continued };

    struct Border {
        bool set = false;
        QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
        int widthTwips = 15;
        int color = 0;
    };
    struct Cell {
        int right = 0; // twips from the row's left edge
        std::array<Border, 4> borders{};
        int shading = 0;
        std::array<int, 4> padding{-1, -1, -1, -1}; // twips by side; -1: the row's gap
        Merge merge = Merge::None;
        Merge verticalMerge = Merge::None;
    };

    void reset();
    // \clbrdrX or \trbrdrX: the border the following \brdr words describe.
    void selectBorder(Side side, bool ofCell);
    void setBorderStyle(QTextFrameFormat::BorderStyle style, bool none);
    void setBorderWidth(int twips);
    void setBorderColor(int index);
    void setShading(int index);
    void setPadding(Side side, int twips);
    void setMerge(Merge merge, bool vertical);
    void setGap(int twips);
    void endCell(int right); // \cellx

    const std::vector<Cell> &cells() const { return m_cells; }
    int gap() const { return m_gap; }
    // The border of cell `index` on `side`, from the cell or else the row.
    Border border(int index, Side side) const;

    QTextTableFormat tableFormat(int columns) const;
    QTextTableCellFormat cellFormat(int index, const std::vector<QColor> &colors) const;

private:
    std::vector<Cell> m_cells;
    Cell m_pending;
    std::array<Border, 6> m_rowBorders{};
    Border *m_border = nullptr; // the border being described
    int m_gap = 0;
};
