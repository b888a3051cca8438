#include "GridView.h"

#include <QLayout>

namespace platform {

namespace {

// Places equal tiles in lines, as many per line as the width takes, with the
// spare width shared between them.
class TileLayout : public QLayout {
public:
    TileLayout(QWidget *parent, QSize item) : QLayout(parent), m_item(item) { setContentsMargins(8, 8, 8, 8); }
    ~TileLayout() override { qDeleteAll(m_items); }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    QSize sizeHint() const override { return {m_item.width() + 16, heightForWidth(m_item.width() + 16)}; }
    QSize minimumSize() const override { return {m_item.width() + 16, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int cols = columns(width);
        const int lines = (int(m_items.size()) + cols - 1) / cols;
        return 16 + lines * m_item.height();
    }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        const int cols = columns(r.width());
        const int spare = (r.width() - 16 - cols * m_item.width()) / cols;
        for (int i = 0; i < m_items.size(); ++i) {
            const int c = i % cols, line = i / cols;
            m_items.at(i)->setGeometry(QRect(r.x() + 8 + c * (m_item.width() + spare) + spare / 2,
                                             r.y() + 8 + line * m_item.height(), m_item.width(), m_item.height()));
        }
    }

private:
    int columns(int width) const { return qMax(1, (width - 16) / m_item.width()); }
    QList<QLayoutItem *> m_items;
    QSize m_item;
};

} // namespace

void GridView::placeCells(QWidget *section, const QList<Cell *> &cells)
{
    auto *tiles = new TileLayout(section, m_itemSize);
    for (Cell *cell : cells)
        tiles->addWidget(cell);
}

} // namespace platform
