// The page view's text selection: dragging, painting, copying, the context menu.
#include "PdfPageView.h"

#include "platform/ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

using platform::Theme;

// Finds the page from the content offset (scroll value plus y), then requires the point to lie
// inside that page's rectangle. A point in the gap beside or between pages gives -1 and leaves
// `onPage` untouched.
int PdfPageView::pageUnder(QPoint point, QPointF *onPage) const
{
    if (pageCount() == 0)
        return -1;
    const int page = pageAt(verticalScrollBar()->value() + point.y());
    if (page < 0 || !pageRect(page).contains(point))
        return -1;
    if (onPage)
        *onPage = toPagePoints(page, point);
    return page;
}

// The point is clamped to the page's rectangle first, so a drag that leaves the page yields a
// point on its edge. At 2 pixels per point, a point 100 pixels right of the page's left edge is 50
// points in.
QPointF PdfPageView::toPagePoints(int page, QPoint point) const
{
    const QRect where = pageRect(page);
    const QPoint inside(std::clamp(point.x(), where.left(), where.right()),
                        std::clamp(point.y(), where.top(), where.bottom()));
    return QPointF(inside - where.topLeft()) / pixelsPerPoint();
}

void PdfPageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press starts a new selection; a click without a drag leaves none.
    m_selector->cancel();
    // Dropping a pending copy along with the cancelled search stops a Copy from an earlier drag
    // from landing the new selection on the clipboard.
    m_copyWhenFound = false;
    if (!m_selection.isEmpty()) {
        m_selection = {};
        viewport()->update();
        Q_EMIT selectionChanged();
    }
    m_dragStart = event->position().toPoint();
    // Off any page, m_dragPage stays -1, so the following moves and the release fall through to
    // the base class.
    m_dragPage = pageUnder(m_dragStart, &m_dragFrom);
    m_dragging = false;
    event->accept();
}

void PdfPageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragPage < 0 || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Until the pointer has moved the platform's drag distance (Manhattan length) from the press,
    // the gesture counts as a click. Once m_dragging is set, it stays set until release.
    if (!m_dragging && (point - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    // The selection stays on the page it started on.
    m_selector->select(m_dragPage, m_dragFrom, toPagePoints(m_dragPage, point));
    event->accept();
}

void PdfPageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragPage >= 0) {
        // The release point is sent once more, so the selection ends where the button came up even
        // if no move event carried that position.
        if (m_dragging)
            m_selector->select(m_dragPage, m_dragFrom, toPagePoints(m_dragPage, event->position().toPoint()));
        m_dragging = false;
        m_dragPage = -1;
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// A non-empty answer replaces the selection and repaints. It then either completes a Copy asked
// for while the text was being found or, where the system has a primary selection, fills that.
void PdfPageView::takeSelection(const PdfTextSelection &selection)
{
    // An answer with no text (the pointer between lines, in a margin) keeps
    // what the drag had found so far.
    if (selection.isEmpty() && (m_dragging || !m_selection.isEmpty()))
        return;
    m_selection = selection;
    viewport()->update();
    Q_EMIT selectionChanged();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The flag is cleared before calling copySelection, so one Copy request is honoured once.
    if (m_copyWhenFound) {
        m_copyWhenFound = false;
        copySelection();
    } else if (clipboard->supportsSelection() && !m_selection.isEmpty()) {
        // What is selected is also what a middle click pastes, as on the desktop.
        clipboard->setText(m_selection.text, QClipboard::Selection);
    }
}

void PdfPageView::selectAllOnPage(int page)
{
    // Page 12 of a 10-page document selects page 9. With no pages, std::max keeps the range at
    // 0..0, so std::clamp still gets a valid range.
    m_selector->selectAll(std::clamp(page, 0, std::max(0, pageCount() - 1)));
}

void PdfPageView::clearSelection()
{
    m_selector->cancel();
    m_copyWhenFound = false;
    m_selection = {};
    viewport()->update();
    Q_EMIT selectionChanged();
}

void PdfPageView::copySelection()
{
    // While a drag's text is still being found, the copy is deferred to takeSelection; a new press
    // or clearSelection drops the request.
    if (m_selector->isBusy()) {
        m_copyWhenFound = true;
        return;
    }
    if (!m_selection.isEmpty())
        QGuiApplication::clipboard()->setText(m_selection.text);
}

QList<QRect> PdfPageView::selectionRects() const
{
    QList<QRect> rects;
    if (m_selection.isEmpty() || m_selection.page < 0 || m_selection.page >= pageCount())
        return rects;
    const QRect where = pageRect(m_selection.page);
    // QTransform applies the left factor first: page points are scaled to pixels at the current
    // zoom, then shifted to the page's top-left in the viewport.
    const QTransform toView = QTransform::fromScale(pixelsPerPoint(), pixelsPerPoint()) *
        QTransform::fromTranslate(where.left(), where.top());
    for (const QPolygonF &polygon : m_selection.bounds)
        rects << toView.map(polygon).boundingRect().toAlignedRect();
    return rects;
}

void PdfPageView::paintSelection(QPainter &painter, int page, QRect where)
{
    if (m_selection.isEmpty() || m_selection.page != page)
        return;
    QColor colour = Theme::current().color(Theme::Color::Tint);
    colour.setAlpha(90);
    const QTransform toView = QTransform::fromScale(pixelsPerPoint(), pixelsPerPoint()) *
        QTransform::fromTranslate(where.left(), where.top());
    QPainterPath area;
    for (const QPolygonF &polygon : m_selection.bounds)
        area.addPolygon(toView.map(polygon));
    painter.fillPath(area, colour);
}

QMenu *PdfPageView::contextMenu() const { return m_menu; }

void PdfPageView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the newest menu is tracked. One still up is closed (WA_DeleteOnClose deletes it), and
    // the QPointer reads null once a menu is gone.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pdfContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(tr("Copy"), this, &PdfPageView::copySelection);
    copy->setObjectName(QStringLiteral("pdfCopyAction"));
    copy->setShortcut(QKeySequence::Copy);
    // Copy is also enabled while the text is still being found; copySelection then defers the
    // copy.
    copy->setEnabled(hasSelection() || isSelecting());
    // The page is captured when the menu opens. A menu opened beside the pages falls back to the
    // current page at the time the action fires.
    const int page = pageUnder(event->pos());
    QAction *all = menu->addAction(tr("Select All Text on This Page"), this,
                                   [this, page] { selectAllOnPage(page >= 0 ? page : m_currentPage); });
    all->setObjectName(QStringLiteral("pdfSelectAllAction"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(pageCount() > 0);
    m_menu = menu;
    menu->popup(event->globalPos());
    event->accept();
}
