#pragma once

#include "CollectionView.h"

namespace platform {

// A grid: tiles of itemSize() flowing left to right, as many per line as fit
// in the width less an 8-point margin all round, the spare width shared
// between the tiles.
class GridView : public CollectionView {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr) : CollectionView(Cell::Layout::Tile, parent) {}
    QSize itemSize() const { return m_itemSize; }
    void setItemSize(const QSize &size);

protected:
    int sectionHeight(int rows, int width) const override;
    QRect rowRect(int row, int width) const override;
    std::pair<int, int> rowsBetween(int top, int bottom, int rows, int width) const override;
    int itemsPerLine() const override { return columns(widget() ? widget()->width() : width()); }

private:
    int columns(int width) const { return qMax(1, (width - 2 * Margin) / m_itemSize.width()); }

    static constexpr int Margin = 8;
    QSize m_itemSize{104, 128};
};

} // namespace platform
