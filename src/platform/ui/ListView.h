#pragma once

#include "CollectionView.h"

namespace platform {

// A list: one cell per row, full width, sections one under the other. All
// rows are one height: rowHeight() when set, else what a cell configured for
// the first row asks for (measured again at every reloadData()).
class ListView : public CollectionView {
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr) : CollectionView(Cell::Layout::Row, parent) {}
    // 0: measured from the cells.
    int rowHeight() const { return m_fixedRowHeight; }
    void setRowHeight(int height);
    // The height rows have now.
    int effectiveRowHeight() const { return m_rowHeight; }

protected:
    int sectionHeight(int rows, int width) const override;
    QRect rowRect(int row, int width) const override;
    std::pair<int, int> rowsBetween(int top, int bottom, int rows, int width) const override;
    void prepareLayout() override;

private:
    int m_fixedRowHeight = 0;
    int m_rowHeight = 56;
};

} // namespace platform
