#pragma once

#include "Cell.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>

#include <utility>

class QTimer;
class QVBoxLayout;

namespace platform {

class CollectionView;
class LongPressGestureRecognizer;
class PanGestureRecognizer;

// What a list or grid shows; asked again at every reloadData().
class CollectionDataSource {
public:
    virtual ~CollectionDataSource() = default;
    virtual int numberOfSections(CollectionView *view)
    {
        Q_UNUSED(view);
        return 1;
    }
    virtual int numberOfRows(CollectionView *view, int section) = 0;
    // Fills a cell for the row. Cells are reused as the view scrolls: the
    // cell may come filled for another row, so set everything the row shows.
    virtual void configureCell(CollectionView *view, Cell *cell, const IndexPath &path) = 0;
    // Header and footer of a section; the view takes ownership. None: no header.
    virtual QWidget *headerView(CollectionView *view, int section)
    {
        Q_UNUSED(view);
        Q_UNUSED(section);
        return nullptr;
    }
    virtual QWidget *footerView(CollectionView *view, int section)
    {
        Q_UNUSED(view);
        Q_UNUSED(section);
        return nullptr;
    }
    // The name a row goes by when typed on the keyboard (type to find);
    // empty: the title of the row's cell, while it has one.
    virtual QString titleForRow(CollectionView *view, const IndexPath &path)
    {
        Q_UNUSED(view);
        Q_UNUSED(path);
        return {};
    }
};

// What a list or grid reports.
class CollectionDelegate {
public:
    virtual ~CollectionDelegate() = default;
    virtual void didSelectRow(CollectionView *view, const IndexPath &path)
    {
        Q_UNUSED(view);
        Q_UNUSED(path);
    }
    virtual void didDeselectRow(CollectionView *view, const IndexPath &path)
    {
        Q_UNUSED(view);
        Q_UNUSED(path);
    }
    // A long press (or right click) on a row; `globalPos` is where.
    virtual void didLongPressRow(CollectionView *view, const IndexPath &path, const QPoint &globalPos)
    {
        Q_UNUSED(view);
        Q_UNUSED(path);
        Q_UNUSED(globalPos);
    }
};

/*
 * Base of ListView and GridView: a scrolling view of sections of cells fed
 * by a data source. A tap selects a row (single selection: the delegate is
 * told, the row stays highlighted); in editing mode with multiple selection
 * allowed a tap toggles the row instead. Neither data source nor delegate is
 * owned.
 *
 * The view is virtual: the place of every row follows from the row counts
 * and the subclass's fixed cell size, so a section is one tall, empty widget
 * between its header and footer. Cells exist only for the rows in or near
 * the viewport; scrolling hands the cells that leave to the rows that come
 * in, configured again by the data source. The selection lives in the view
 * and is applied to a cell whenever it is configured.
 *
 * The keyboard has a current row, ringed while the view has the focus:
 * arrows, Home, End, Page Up and Page Down move it (and scroll it into
 * sight), Enter and Space tap it, Menu and Shift+F10 long-press it, and
 * typing letters moves it to the first row whose name starts with them.
 *
 * How a click counts (clickBehavior()): Tap, a click is a tap as on the
 * phone; Desktop, on a pad and with a real mouse, a click selects the row
 * (makes it current and marks it) and a double click taps it, unless the
 * desktop asks for activation on a single click (QStyleHints::
 * singleClickActivation), when a click taps. A touch screen's clicks and the
 * phone idiom always tap.
 *
 * A drag with the mouse scrolls as a finger does; dragging (or wheeling)
 * down at the top pulls the content down by a damped distance, and the end
 * of a drag or of a burst of wheel turns is reported with the offset at
 * which it ended (negative by the distance pulled beyond the top), so a
 * screen can reveal something above its rows. A cell is highlighted only
 * while a press on it lasts: a drag or a long press ends the highlight.
 */
class CollectionView : public QScrollArea {
    Q_OBJECT
public:
    enum class ClickBehavior {
        Tap,
        Desktop
    };

    explicit CollectionView(Cell::Layout layout, QWidget *parent = nullptr);
    ~CollectionView() override;

    ClickBehavior clickBehavior() const { return m_clickBehavior; }
    void setClickBehavior(ClickBehavior behavior) { m_clickBehavior = behavior; }
    // Whether a click with a real mouse taps now (see ClickBehavior).
    bool clickTaps() const;

    void setDataSource(CollectionDataSource *source) { m_source = source; }
    void setDelegate(CollectionDelegate *delegate) { m_delegate = delegate; }

    void reloadData();
    // Re-configures the cells of these rows; rows without a cell are skipped.
    void reloadRows(const QList<IndexPath> &paths);
    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRows(int section) const;
    // The cell of the row while the row is in or near the viewport; nullptr
    // otherwise (out of sight, or no such row).
    Cell *cellForRow(const IndexPath &path) const;
    // The rows whose cells are at least partly inside the viewport, in order.
    QList<IndexPath> indexPathsForVisibleRows() const;
    // Where the row is in the scrolled content (widget()); empty for no row.
    QRect rectForRow(const IndexPath &path) const;
    QWidget *headerViewForSection(int section) const;
    QWidget *footerViewForSection(int section) const;
    // Places sections, headers and cells now (the layout otherwise follows on
    // the next turn of the event loop), e.g. before setting a scroll offset.
    void layoutIfNeeded();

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

    // The keyboard's row; {-1, -1} for none. Setting it scrolls it into sight.
    IndexPath currentRow() const { return m_current; }
    void setCurrentRow(const IndexPath &path);
    // The row a key moves the current row to (a valid row, or the current).
    IndexPath rowForKey(int key) const;

    // What a tap and a long press on the row do.
    void tapRow(const IndexPath &path);
    void longPressRow(const IndexPath &path, const QPoint &globalPos = {});

    // The distance the content is pulled down beyond the top now (0 at rest).
    int pullDistance() const { return m_pull; }
    bool isDragging() const { return m_dragging; }
    // Stops the scrolling drag under way (someone else took the gesture over);
    // the rest of that drag scrolls nothing.
    void cancelDragging();

Q_SIGNALS:
    void willBeginDragging();
    // A drag or a burst of wheel turns ended at this scroll offset; below
    // zero when the content was pulled down beyond its top.
    void didEndDragging(int contentOffsetY);

protected:
    // The geometry of a section of `rows` rows laid out `width` wide: its
    // height, the rectangle of one row inside it, and the first and last row
    // meeting the band [top, bottom] of it (last < first: none).
    virtual int sectionHeight(int rows, int width) const
    {
        Q_UNUSED(rows);
        Q_UNUSED(width);
        return 0;
    }
    virtual QRect rowRect(int row, int width) const
    {
        Q_UNUSED(row);
        Q_UNUSED(width);
        return {};
    }
    virtual std::pair<int, int> rowsBetween(int top, int bottom, int rows, int width) const
    {
        Q_UNUSED(top);
        Q_UNUSED(bottom);
        Q_UNUSED(rows);
        Q_UNUSED(width);
        return {0, -1};
    }
    // Called by reloadData() once the rows are counted, before any geometry
    // is asked for.
    virtual void prepareLayout() {}
    // A cell configured for the first row, kept out of sight (for measuring);
    // nullptr when there are no rows.
    Cell *prototypeCell();
    // The cell geometry changed: sections and cells are placed again.
    void relayout();

    // Items side by side on one line (a grid's columns).
    virtual int itemsPerLine() const { return 1; }

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class SectionBody;
    struct Section {
        int rows = 0;
        QWidget *header = nullptr;
        QWidget *footer = nullptr;
        SectionBody *body = nullptr;
    };
    using Key = QPair<int, int>;

    bool validRow(const IndexPath &path) const;
    bool multiSelecting() const { return m_editing && m_multiInEditing; }
    Cell *cellAt(const QPoint &viewportPos) const;
    Cell *makeCell(QWidget *parent);
    void configure(Cell *cell, const IndexPath &path);
    // Gives cells to the rows in or near the viewport and takes them from the rest.
    void updateVisibleCells();
    void handleDrag(PanGestureRecognizer *pan);
    void setPull(int pull);
    void endDragging();
    // CollectionViewInput.cpp
    void clickRow(const IndexPath &path, bool mouse);
    void doubleClickRow(const IndexPath &path);
    void typeToFind(const QString &text);
    QString titleOf(const IndexPath &path);
    void showCurrentRing();

    Cell::Layout m_layout;
    CollectionDataSource *m_source = nullptr;
    CollectionDelegate *m_delegate = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<Section> m_sections;
    QHash<Key, Cell *> m_live;
    QList<Cell *> m_pool;
    Cell *m_prototype = nullptr;
    QSet<Key> m_selected;
    LongPressGestureRecognizer *m_longPress = nullptr;
    PanGestureRecognizer *m_drag = nullptr;
    QTimer *m_wheelSettle = nullptr;
    int m_dragStartValue = 0;
    int m_pull = 0;
    int m_wheelPull = 0;
    bool m_dragging = false;
    bool m_dragIgnored = false;
    bool m_editing = false;
    bool m_multiInEditing = false;
    bool m_reconfigure = false;
    bool m_updating = false;
    bool m_updateAgain = false;
    ClickBehavior m_clickBehavior = ClickBehavior::Tap;
    IndexPath m_current{-1, -1};
    QString m_typed;
    quint64 m_typedAt = 0;
};

} // namespace platform
