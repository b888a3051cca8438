#pragma once

#include "Cell.h"

#include <QList>
#include <QScrollArea>
#include <QSet>

class QVBoxLayout;

namespace platform {

class CollectionView;
class LongPressGestureRecognizer;

// What a list or grid shows; asked again at every reloadData().
class CollectionDataSource {
public:
    virtual ~CollectionDataSource() = default;
    virtual int numberOfSections(CollectionView *view) { Q_UNUSED(view); return 1; }
    virtual int numberOfRows(CollectionView *view, int section) = 0;
    // Fills a fresh cell for the row.
    virtual void configureCell(CollectionView *view, Cell *cell, const IndexPath &path) = 0;
    // Header and footer of a section; the view takes ownership. None: no header.
    virtual QWidget *headerView(CollectionView *view, int section) { Q_UNUSED(view); Q_UNUSED(section); return nullptr; }
    virtual QWidget *footerView(CollectionView *view, int section) { Q_UNUSED(view); Q_UNUSED(section); return nullptr; }
};

// What a list or grid reports.
class CollectionDelegate {
public:
    virtual ~CollectionDelegate() = default;
    virtual void didSelectRow(CollectionView *view, const IndexPath &path) { Q_UNUSED(view); Q_UNUSED(path); }
    virtual void didDeselectRow(CollectionView *view, const IndexPath &path) { Q_UNUSED(view); Q_UNUSED(path); }
    // A long press (or right click) on a row; `globalPos` is where.
    virtual void didLongPressRow(CollectionView *view, const IndexPath &path, const QPoint &globalPos)
    {
        Q_UNUSED(view); Q_UNUSED(path); Q_UNUSED(globalPos);
    }
};

// Base of ListView and GridView: a scrolling view of sections of cells fed
// by a data source. A tap selects a row (single selection: the delegate is
// told, the row stays highlighted); in editing mode with multiple selection
// allowed a tap toggles the row instead. Neither data source nor delegate is
// owned.
class CollectionView : public QScrollArea {
    Q_OBJECT
public:
    explicit CollectionView(Cell::Layout layout, QWidget *parent = nullptr);

    void setDataSource(CollectionDataSource *source) { m_source = source; }
    void setDelegate(CollectionDelegate *delegate) { m_delegate = delegate; }

    void reloadData();
    // Re-configures the cells of these rows only.
    void reloadRows(const QList<IndexPath> &paths);
    int numberOfSections() const { return m_cells.size(); }
    int numberOfRows(int section) const { return section >= 0 && section < m_cells.size() ? m_cells.at(section).size() : 0; }
    Cell *cellForRow(const IndexPath &path) const;
    QWidget *headerViewForSection(int section) const { return m_headers.value(section); }
    QWidget *footerViewForSection(int section) const { return m_footers.value(section); }

    bool isEditing() const { return m_editing; }
    // Entering or leaving editing mode clears the selection.
    void setEditing(bool editing);
    bool allowsMultipleSelectionDuringEditing() const { return m_multiInEditing; }
    void setAllowsMultipleSelectionDuringEditing(bool on) { m_multiInEditing = on; }

    QList<IndexPath> selectedIndexPaths() const;
    // Selecting from code does not call the delegate, as on the phone.
    void selectRow(const IndexPath &path);
    void deselectRow(const IndexPath &path);
    void deselectAll();
    void scrollToRow(const IndexPath &path);

    // What a tap and a long press on the row do.
    void tapRow(const IndexPath &path);
    void longPressRow(const IndexPath &path, const QPoint &globalPos = {});

protected:
    // Lays the section's cells out inside `section` (a widget the base made).
    virtual void placeCells(QWidget *section, const QList<Cell *> &cells) = 0;

private:
    bool multiSelecting() const { return m_editing && m_multiInEditing; }
    Cell *cellAt(const QPoint &viewportPos) const;

    Cell::Layout m_layout;
    CollectionDataSource *m_source = nullptr;
    CollectionDelegate *m_delegate = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<QList<Cell *>> m_cells;
    QList<QWidget *> m_headers;
    QList<QWidget *> m_footers;
    QSet<QPair<int, int>> m_selected;
    LongPressGestureRecognizer *m_longPress = nullptr;
    bool m_editing = false;
    bool m_multiInEditing = false;
};

} // namespace platform
