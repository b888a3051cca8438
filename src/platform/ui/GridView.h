#pragma once

#include "CollectionView.h"

namespace platform {

// A grid: tiles of itemSize() flowing left to right, as many per line as fit.
class GridView : public CollectionView {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr) : CollectionView(Cell::Layout::Tile, parent) {}
    QSize itemSize() const { return m_itemSize; }
    void setItemSize(const QSize &size) { m_itemSize = size; }

protected:
    void placeCells(QWidget *section, const QList<Cell *> &cells) override;

private:
    QSize m_itemSize{104, 128};
};

} // namespace platform
