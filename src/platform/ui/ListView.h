#pragma once

#include "CollectionView.h"

namespace platform {

// A list: one cell per row, full width, sections one under the other.
class ListView : public CollectionView {
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr) : CollectionView(Cell::Layout::Row, parent) {}

protected:
    void placeCells(QWidget *section, const QList<Cell *> &cells) override;
};

} // namespace platform
