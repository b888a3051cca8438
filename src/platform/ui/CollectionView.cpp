/*
 * Shows a data source's sections as a scrollable column: each section is an optional header, a
 * SectionBody as tall as its rows need, and an optional footer, with a stretch kept last. Only the
 * rows in and half a screen around the viewport have Cells; these live in m_live under (section,
 * row), and rows that leave the band go to m_pool for reuse. reloadData() pulls counts, headers
 * and footers from m_source, while configure() fills each cell as it appears. Taps become
 * selections reported to m_delegate. A pan or a wheel turned at the top pulls the content down,
 * and each drag ends with didEndDragging.
 */
#include "CollectionView.h"

#include "Application.h"
#include "GestureRecognizer.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace platform {

// The room of one section's rows: as tall as the rows need at its width,
// holding only the cells the view gives it.
class CollectionView::SectionBody : public QWidget {
public:
    SectionBody(CollectionView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        // Its height comes from heightForWidth(); the hint alone (at whatever
        // width it has now) must not hold the content up.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // updateGeometry() makes the column ask heightForWidth() again; the body only gets its new
    // height once the layout runs, as in layoutIfNeeded().
    void setRows(int rows)
    {
        m_rows = rows;
        updateGeometry();
    }
    // The width is at least 1, so sectionHeight() never sees a zero width before the body is first
    // laid out.
    QSize sizeHint() const override { return {0, m_view->sectionHeight(m_rows, qMax(width(), 1))}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_view->sectionHeight(m_rows, width); }

protected:
    // A body that is resized or moved by the column's reflow changes which rows overlap the
    // viewport, so the cells are placed again.
    void resizeEvent(QResizeEvent *) override { m_view->updateVisibleCells(); }
    void moveEvent(QMoveEvent *) override { m_view->updateVisibleCells(); }

private:
    CollectionView *m_view;
    int m_rows = 0;
};

CollectionView::CollectionView(Cell::Layout layout, QWidget *parent) : QScrollArea(parent), m_layout(layout)
{
    setFrameShape(QFrame::NoFrame);
    // The content is kept at the viewport's width, and its height follows the bodies'
    // heightForWidth().
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("collectionContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This stretch is always the column's last item: reloadData() inserts before count() - 1 and
    // removes everything but it.
    m_column->addStretch(1);
    setWidget(m_content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CollectionView::updateVisibleCells);
    // The location is in viewport coordinates. The highlight is dropped in every state, but the
    // delegate is told only once, on Began.
    m_longPress = new LongPressGestureRecognizer(viewport(), [this](GestureRecognizer *g) {
        Cell *cell = cellAt(g->location());
        // The press has become a long press: the cell is no longer "pressed".
        if (cell)
            cell->setHighlighted(false);
        if (g->state() != GestureRecognizer::State::Began)
            return;
        if (cell)
            longPressRow(cell->indexPath(), viewport()->mapToGlobal(g->location()));
    });
    m_longPress->setCancelsTouchesInView(true);
    m_drag = new PanGestureRecognizer(
        viewport(), [this](GestureRecognizer *g) { handleDrag(static_cast<PanGestureRecognizer *>(g)); });
    m_drag->setCancelsTouchesInView(true);
    // After 150 ms without a wheel event, the accumulated wheel pull is reset and the drag is
    // ended as if released, which also emits didEndDragging.
    m_wheelSettle = new QTimer(this);
    m_wheelSettle->setSingleShot(true);
    m_wheelSettle->setInterval(150);
    connect(m_wheelSettle, &QTimer::timeout, this, [this] {
        m_wheelPull = 0;
        endDragging();
    });
    viewport()->installEventFilter(this);
    // Rows lie on the theme's background.
    auto paintBackground = [this] {
        // The scroll area fills its content widget too.
        for (QWidget *w : {viewport(), m_content}) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, Theme::current().color(Theme::Color::Background));
            w->setPalette(palette);
        }
    };
    // Without auto-fill the viewport would not paint the palette's Window colour.
    viewport()->setAutoFillBackground(true);
    paintBackground();
    connect(&Application::shared(), &Application::appearanceChanged, this, paintBackground);
}

void CollectionView::handleDrag(PanGestureRecognizer *pan)
{
    QScrollBar *bar = verticalScrollBar();
    switch (pan->state()) {
    case GestureRecognizer::State::Began: {
        // A sideways drag belongs to someone else (a screen-edge pan, a menu).
        const QPoint t = pan->translation();
        // The direction is decided once, from the translation at Began, and m_dragIgnored holds
        // for the rest of the gesture; for example, a translation of (12, -5) is ignored.
        m_dragIgnored = std::abs(t.x()) > std::abs(t.y());
        if (m_dragIgnored)
            return;
        // Location minus translation is the point where the finger first went down.
        const QPoint start = pan->location() - t;
        if (Cell *cell = cellAt(start))
            cell->setHighlighted(false);
        // A button under the finger does not stay down once the list scrolls.
        if (auto *button = qobject_cast<QAbstractButton *>(viewport()->childAt(start)))
            button->setDown(false);
        m_wheelSettle->stop();
        m_dragging = true;
        // Changed scrolls to this start value minus the vertical translation. For example,
        // starting at 300, a finger moved down 40 gives 260.
        m_dragStartValue = bar->value();
        Q_EMIT willBeginDragging();
        // Falling through applies the movement already made by the time the gesture began.
        [[fallthrough]];
    }
    case GestureRecognizer::State::Changed: {
        if (m_dragIgnored || !m_dragging)
            return;
        // Example at the top: a start of 20 and a translation of 100 give a wanted value of -80,
        // so the bar goes to 0 and the pull is 40.
        const int wanted = m_dragStartValue - pan->translation().y();
        bar->setValue(qMax(0, wanted));
        // Pulled beyond the top: the content follows at half the distance.
        setPull(wanted < 0 ? -wanted / 2 : 0);
        break;
    }
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled:
        if (m_dragIgnored || !m_dragging)
            return;
        endDragging();
        break;
    default: break;
    }
}

void CollectionView::cancelDragging()
{
    // Setting m_dragIgnored makes the current pan's later Changed and Ended states do nothing, and
    // no didEndDragging is emitted.
    m_dragIgnored = true;
    if (!m_dragging)
        return;
    m_dragging = false;
    setPull(0);
}

void CollectionView::setPull(int pull)
{
    // The pull is at most a third of the viewport; with a viewport 600 high, the most it can be is
    // 200.
    pull = qBound(0, pull, qMax(0, viewport()->height() / 3));
    if (pull == m_pull)
        return;
    m_pull = pull;
    // The pull is a top margin on the column, which pushes every header and section down.
    m_column->setContentsMargins(0, pull, 0, 0);
    layoutIfNeeded();
}

void CollectionView::endDragging()
{
    m_dragging = false;
    // This is computed before the pull is reset, so a pulled list reports a negative offset: a
    // value of 0 with a pull of 40 gives -40.
    const int offset = verticalScrollBar()->value() - m_pull;
    setPull(0);
    Q_EMIT didEndDragging(offset);
}

bool CollectionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Wheel && !m_dragging) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The pixel delta is preferred; otherwise the angle delta is divided by 4, so a 120-unit
        // notch gives 30 px.
        const int dy = wheel->pixelDelta().y() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 4;
        // Turning on at the top pulls, like a drag.
        if (dy > 0 && verticalScrollBar()->value() == 0) {
            m_wheelPull += dy;
            setPull(m_wheelPull / 2);
        } else if (dy < 0 && m_pull > 0) {
            m_wheelPull = qMax(0, m_wheelPull + dy);
            setPull(m_wheelPull / 2);
            m_wheelSettle->start();
            return true;
        }
        // Ordinary wheel scrolling also restarts the timer, so it too ends with didEndDragging 150
        // ms after the last event.
        m_wheelSettle->start();
    }
    return QScrollArea::eventFilter(watched, event);
}

CollectionView::~CollectionView()
{
    // The content goes after this part of the view: nothing may place cells then.
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    // With no sections, updateVisibleCells() returns at once, so resize or move events from bodies
    // during teardown place nothing.
    m_sections.clear();
    m_live.clear();
    m_pool.clear();
}

Cell *CollectionView::cellAt(const QPoint &viewportPos) const
{
    // childAt() gives the deepest widget, such as a label inside a cell, so the walk goes up to
    // the Cell. It yields nullptr on headers, footers or empty space.
    QWidget *w = viewport()->childAt(viewportPos);
    while (w && !qobject_cast<Cell *>(w))
        w = w->parentWidget();
    return qobject_cast<Cell *>(w);
}

bool CollectionView::validRow(const IndexPath &path) const
{
    return path.section >= 0 && path.section < m_sections.size() && path.row >= 0 &&
        path.row < m_sections.at(path.section).rows;
}

int CollectionView::numberOfRows(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).rows : 0;
}

// Only cells that currently exist are found; a valid row outside the band gives nullptr.
Cell *CollectionView::cellForRow(const IndexPath &path) const { return m_live.value({path.section, path.row}); }

QWidget *CollectionView::headerViewForSection(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).header : nullptr;
}

QWidget *CollectionView::footerViewForSection(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).footer : nullptr;
}

QRect CollectionView::rectForRow(const IndexPath &path) const
{
    if (!validRow(path))
        return {};
    const SectionBody *body = m_sections.at(path.section).body;
    // The rect is in content coordinates, because the body's position within the content is added;
    // an invalid row gives an empty rect.
    return rowRect(path.row, body->width()).translated(body->pos());
}

QList<IndexPath> CollectionView::indexPathsForVisibleRows() const
{
    // The visible area in content coordinates. m_live also holds the half-screen buffer above and
    // below, so each cell is tested against it.
    const QRect visible(QPoint(0, verticalScrollBar()->value()), viewport()->size());
    QList<IndexPath> out;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
        const IndexPath path{it.key().first, it.key().second};
        if (rectForRow(path).intersects(visible))
            out.append(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Cell *CollectionView::makeCell(QWidget *parent)
{
    auto *cell = new Cell(m_layout, parent);
    // The index path is read when the signal fires, so a recycled cell reports the row it shows
    // now.
    connect(cell, &Cell::tapped, this, [this, cell](bool mouse) { clickRow(cell->indexPath(), mouse); });
    connect(cell, &Cell::doubleClicked, this, [this, cell] { doubleClickRow(cell->indexPath()); });
    return cell;
}

void CollectionView::configure(Cell *cell, const IndexPath &path)
{
    // A cell filled for a row starts unpressed, whatever it showed before.
    cell->setHighlighted(false);
    cell->setIndexPath(path);
    // The source fills the cell first, and the view's own selection, mark and current-row state is
    // applied after it, overriding whatever the source set.
    m_source->configureCell(this, cell, path);
    cell->setSelected(m_selected.contains({path.section, path.row}));
    cell->setShowsSelectionMark(multiSelecting());
    // The keyboard ring shows only while the view itself has the focus.
    cell->setCurrent(hasFocus() && path == m_current);
}

Cell *CollectionView::prototypeCell()
{
    if (!m_source)
        return nullptr;
    // A single hidden cell, created once, is filled as row 0 of the first section that has rows.
    // There is none without a source or without rows.
    for (int s = 0; s < m_sections.size(); ++s) {
        if (m_sections.at(s).rows == 0)
            continue;
        if (!m_prototype) {
            m_prototype = makeCell(this);
            m_prototype->hide();
        }
        configure(m_prototype, {s, 0});
        return m_prototype;
    }
    return nullptr;
}

void CollectionView::reloadData()
{
    // Headers and footers are made afresh; section bodies and cells are kept
    // and refilled. The selection of rows that still exist stays.
    while (m_column->count() > 1)
        delete m_column->takeAt(0);
    for (const Section &section : std::as_const(m_sections)) {
        delete section.header;
        delete section.footer;
    }
    const int sections = m_source ? m_source->numberOfSections(this) : 0;
    while (m_sections.size() > sections) {
        // The cells inside a section that goes go with it.
        SectionBody *body = m_sections.takeLast().body;
        // Deleting the body also deletes its child cells, so they must leave m_live and m_pool
        // first, or stale pointers would remain there.
        for (auto it = m_live.begin(); it != m_live.end();)
            it = it.value()->parentWidget() == body ? m_live.erase(it) : std::next(it);
        m_pool.removeIf([body](Cell *cell) { return cell->parentWidget() == body; });
        delete body;
    }
    m_sections.resize(sections);
    for (int s = 0; s < sections; ++s) {
        Section &section = m_sections[s];
        // A negative row count from the source is treated as 0.
        section.rows = qMax(0, m_source->numberOfRows(this, s));
        section.header = m_source->headerView(this, s);
        section.footer = m_source->footerView(this, s);
        if (!section.body)
            section.body = new SectionBody(this, m_content);
        if (section.header)
            m_column->insertWidget(m_column->count() - 1, section.header);
        m_column->insertWidget(m_column->count() - 1, section.body);
        if (section.footer)
            m_column->insertWidget(m_column->count() - 1, section.footer);
    }
    // Example: a selection of (0, 5) is dropped when section 0 now has 3 rows.
    QSet<Key> kept;
    for (const Key &sel : std::as_const(m_selected))
        if (validRow({sel.first, sel.second}))
            kept.insert(sel);
    m_selected = kept;
    if (!validRow(m_current))
        m_current = {-1, -1};
    // Rows that arrive while the keyboard is already here: the first becomes
    // the current one, as when the focus arrives (Enter then opens it).
    if (!validRow(m_current) && hasFocus() && validRow(rowForKey(Qt::Key_Home)))
        m_current = rowForKey(Qt::Key_Home);
    prepareLayout();
    for (const Section &section : std::as_const(m_sections))
        section.body->setRows(section.rows);
    // Cells that stay live under the same key may show changed data, so the next pass refills
    // every cell it places, not only new ones.
    m_reconfigure = true;
    layoutIfNeeded();
}

void CollectionView::relayout()
{
    // The bodies ask again for their heights, for example after the row size has changed.
    for (const Section &section : std::as_const(m_sections))
        section.body->updateGeometry();
    layoutIfNeeded();
}

void CollectionView::layoutIfNeeded()
{
    m_column->activate();
    // The scroll area sizes the content to the viewport's width and the
    // rows' height, then the column places headers and sections in it.
    QEvent request(QEvent::LayoutRequest);
    // The layout request is sent synchronously instead of waiting for a posted one, so the
    // geometry is already valid on return; scrollToRow() reads row rects right after.
    QCoreApplication::sendEvent(this, &request);
    m_column->setGeometry(m_content->rect());
    updateVisibleCells();
}

void CollectionView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateVisibleCells();
}

void CollectionView::updateVisibleCells()
{
    if (m_sections.isEmpty())
        return;
    // A nested call only marks the need, and the loop below runs another pass until a pass
    // finishes without such a request.
    if (m_updating) {
        // Asked again while placing cells (a scroll range clamped, a section moved).
        m_updateAgain = true;
        return;
    }
    m_updating = true;
    do {
        m_updateAgain = false;
        // The viewport and half a screen above and below it.
        const int height = viewport()->height();
        // Example: with a viewport 600 high at value 1000, the band runs from 700 to 1900.
        const int top = verticalScrollBar()->value() - height / 2;
        const int bottom = verticalScrollBar()->value() + height + height / 2;
        QList<QPair<int, std::pair<int, int>>> wanted;
        for (int s = 0; s < m_sections.size(); ++s) {
            const Section &section = m_sections.at(s);
            const QRect g = section.body->geometry();
            if (!m_source || section.rows == 0 || bottom < g.top() || top > g.bottom())
                continue;
            // The band is turned into body coordinates and clipped to the body, and the returned
            // row range is then clipped to valid rows.
            const auto range =
                rowsBetween(qMax(0, top - g.top()), qMin(g.height() - 1, bottom - g.top()), section.rows, g.width());
            const std::pair<int, int> clamped{qMax(0, range.first), qMin(section.rows - 1, range.second)};
            if (clamped.first <= clamped.second)
                wanted.append({s, clamped});
        }
        const auto isWanted = [&wanted](const Key &key) {
            for (const auto &w : wanted)
                if (w.first == key.first && key.second >= w.second.first && key.second <= w.second.second)
                    return true;
            return false;
        };
        for (auto it = m_live.begin(); it != m_live.end();) {
            if (isWanted(it.key())) {
                ++it;
                continue;
            }
            // A cell outside every wanted range is hidden and pooled, and its key is removed.
            it.value()->hide();
            m_pool.append(it.value());
            it = m_live.erase(it);
        }
        // The flag is read and cleared in one step, so only the first pass after reloadData()
        // refills cells that are already live.
        const bool reconfigure = std::exchange(m_reconfigure, false);
        for (const auto &w : wanted) {
            SectionBody *body = m_sections.at(w.first).body;
            for (int r = w.second.first; r <= w.second.second; ++r) {
                const IndexPath path{w.first, r};
                Cell *cell = m_live.value({w.first, r});
                const bool fresh = !cell;
                if (fresh) {
                    if (!m_pool.isEmpty()) {
                        cell = m_pool.takeLast();
                        // A pooled cell may come from another section's body; it is moved under
                        // the body that now needs it.
                        if (cell->parentWidget() != body)
                            cell->setParent(body);
                    } else {
                        cell = makeCell(body);
                    }
                    m_live.insert({w.first, r}, cell);
                }
                if (fresh || reconfigure)
                    configure(cell, path);
                // The geometry is always reset, since the body's width may have changed even when
                // the content did not.
                cell->setGeometry(rowRect(r, body->width()));
                cell->show();
            }
        }
    } while (m_updateAgain);
    m_updating = false;
}

void CollectionView::reloadRows(const QList<IndexPath> &paths)
{
    if (!m_source)
        return;
    // Only live cells are refilled; other rows are filled by configure() when they come into the
    // band.
    for (const IndexPath &path : paths)
        if (Cell *cell = cellForRow(path))
            configure(cell, path);
}

void CollectionView::setEditing(bool editing)
{
    m_editing = editing;
    // The selection is cleared whenever editing is switched, in either direction.
    deselectAll();
    for (Cell *cell : std::as_const(m_live))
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
    if (!validRow(path))
        return;
    // In single-selection mode any other selection is cleared first. The delegate is not told
    // here.
    if (!multiSelecting())
        deselectAll();
    m_selected.insert({path.section, path.row});
    if (Cell *cell = cellForRow(path))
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
    if (!validRow(path))
        return;
    layoutIfNeeded();
    const QRect row = rectForRow(path);
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    // The margin is half the room left beside the row, capped at 50. For example, a viewport of
    // 600 and a row of 60 give 270, capped to 50.
    const int margin = qBound(0, (height - row.height()) / 2, 50);
    // A row above the view is scrolled to sit the margin below the top, for example a top of 1000
    // seen at 1200 moves to 950. A row below the view gets the margin under its bottom. A row
    // already in view does not scroll.
    if (row.top() - margin < bar->value())
        bar->setValue(row.top() - margin);
    else if (row.bottom() + margin > bar->value() + height)
        bar->setValue(row.bottom() + 1 + margin - height);
}

void CollectionView::tapRow(const IndexPath &path)
{
    if (!validRow(path))
        return;
    // In multi-selection, tapping a selected row deselects it. In single selection a second tap on
    // the same row selects it again and calls didSelectRow again.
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
    if (!validRow(path))
        return;
    // A null point makes the row's centre, mapped to global coordinates, the place reported to the
    // delegate.
    const QPoint where = globalPos.isNull() ? m_content->mapToGlobal(rectForRow(path).center()) : globalPos;
    if (m_delegate)
        m_delegate->didLongPressRow(this, path, where);
}

} // namespace platform
