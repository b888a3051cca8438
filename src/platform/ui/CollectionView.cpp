#include "CollectionView.h"

#include "GestureRecognizer.h"

#include <QVBoxLayout>

namespace platform {

CollectionView::CollectionView(Cell::Layout layout, QWidget *parent) : QScrollArea(parent), m_layout(layout)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("collectionContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(1);
    setWidget(m_content);
    m_longPress = new LongPressGestureRecognizer(viewport(), [this](GestureRecognizer *g) {
        if (g->state() != GestureRecognizer::State::Began)
            return;
        if (Cell *cell = cellAt(g->location()))
            longPressRow(cell->indexPath(), viewport()->mapToGlobal(g->location()));
    });
    m_longPress->setCancelsTouchesInView(true);
}

Cell *CollectionView::cellAt(const QPoint &viewportPos) const
{
    QWidget *w = viewport()->childAt(viewportPos);
    while (w && !qobject_cast<Cell *>(w))
        w = w->parentWidget();
    return qobject_cast<Cell *>(w);
}

Cell *CollectionView::cellForRow(const IndexPath &path) const
{
    if (path.section < 0 || path.section >= m_cells.size())
        return nullptr;
    return m_cells.at(path.section).value(path.row);
}

void CollectionView::reloadData()
{
    // Sections are rebuilt whole; the selection of rows that still exist stays.
    while (m_column->count() > 1) {
        QLayoutItem *item = m_column->takeAt(0);
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    m_cells.clear();
    m_headers.clear();
    m_footers.clear();
    if (!m_source)
        return;
    const int sections = m_source->numberOfSections(this);
    for (int s = 0; s < sections; ++s) {
        QWidget *header = m_source->headerView(this, s);
        if (header)
            m_column->insertWidget(m_column->count() - 1, header);
        m_headers.append(header);
        auto *section = new QWidget(m_content);
        QList<Cell *> cells;
        const int rows = m_source->numberOfRows(this, s);
        for (int r = 0; r < rows; ++r) {
            auto *cell = new Cell(m_layout, section);
            cell->setIndexPath({s, r});
            m_source->configureCell(this, cell, {s, r});
            cell->setSelected(m_selected.contains({s, r}));
            cell->setShowsSelectionMark(multiSelecting());
            connect(cell, &Cell::tapped, this, [this, cell] { tapRow(cell->indexPath()); });
            cells.append(cell);
        }
        placeCells(section, cells);
        m_column->insertWidget(m_column->count() - 1, section);
        m_cells.append(cells);
        QWidget *footer = m_source->footerView(this, s);
        if (footer)
            m_column->insertWidget(m_column->count() - 1, footer);
        m_footers.append(footer);
    }
    QSet<QPair<int, int>> kept;
    for (const auto &sel : std::as_const(m_selected))
        if (cellForRow({sel.first, sel.second}))
            kept.insert(sel);
    m_selected = kept;
}

void CollectionView::reloadRows(const QList<IndexPath> &paths)
{
    if (!m_source)
        return;
    for (const IndexPath &path : paths)
        if (Cell *cell = cellForRow(path))
            m_source->configureCell(this, cell, path);
}

void CollectionView::setEditing(bool editing)
{
    m_editing = editing;
    deselectAll();
    for (const auto &section : std::as_const(m_cells))
        for (Cell *cell : section)
            cell->setShowsSelectionMark(multiSelecting());
}

QList<IndexPath> CollectionView::selectedIndexPaths() const
{
    QList<IndexPath> out;
    for (const auto &sel : m_selected)
        out.append({sel.first, sel.second});
    std::sort(out.begin(), out.end());
    return out;
}

void CollectionView::selectRow(const IndexPath &path)
{
    Cell *cell = cellForRow(path);
    if (!cell)
        return;
    if (!multiSelecting())
        deselectAll();
    m_selected.insert({path.section, path.row});
    cell->setSelected(true);
}

void CollectionView::deselectRow(const IndexPath &path)
{
    m_selected.remove({path.section, path.row});
    if (Cell *cell = cellForRow(path))
        cell->setSelected(false);
}

void CollectionView::deselectAll()
{
    const auto paths = selectedIndexPaths();
    for (const IndexPath &p : paths)
        deselectRow(p);
}

void CollectionView::scrollToRow(const IndexPath &path)
{
    if (Cell *cell = cellForRow(path))
        ensureWidgetVisible(cell);
}

void CollectionView::tapRow(const IndexPath &path)
{
    if (!cellForRow(path))
        return;
    if (multiSelecting() && m_selected.contains({path.section, path.row})) {
        deselectRow(path);
        if (m_delegate)
            m_delegate->didDeselectRow(this, path);
        return;
    }
    selectRow(path);
    if (m_delegate)
        m_delegate->didSelectRow(this, path);
}

void CollectionView::longPressRow(const IndexPath &path, const QPoint &globalPos)
{
    Cell *cell = cellForRow(path);
    if (!cell)
        return;
    const QPoint where = globalPos.isNull() ? cell->mapToGlobal(cell->rect().center()) : globalPos;
    if (m_delegate)
        m_delegate->didLongPressRow(this, path, where);
}

} // namespace platform
