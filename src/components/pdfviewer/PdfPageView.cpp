/*
 * Shows a document's pages in one vertical column inside a scroll area, each drawn from images a
 * render queue makes, with search hits, the current hit and the text selection painted over them.
 * setDocument stores page sizes and builds the queue. relayout turns sizes and zoom into page tops
 * and a content size. paintEvent requests the pages in sight plus one either side, draws them, and
 * prunes the rest. Zoom comes from fit modes, Ctrl+wheel and gestures, keeping the point under an
 * anchor in place. A QPdfPageNavigator tracks the reading history, and m_updatingNavigator keeps
 * its updates and the view's scrolling from echoing into each other.
 */
#include "PdfPageView.h"

#include "PdfLoading.h"
#include "PdfRenderQueue.h"
#include "PdfSearchModel.h"

#include "platform/ui/Theme.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfPageNavigator>
#include <QPinchGesture>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using platform::Theme;

namespace {
constexpr int kMargin = 12;  // around the pages
constexpr int kSpacing = 12; // between pages
// 160 MiB of page images for this view's render queue.
constexpr qint64 kCacheBytes = qint64(160) << 20;
// The paper: a page is white wherever its content leaves it empty.
const QColor kPaper(Qt::white);
} // namespace

PdfPageView::PdfPageView(QWidget *parent)
    : QAbstractScrollArea(parent), m_navigator(new QPdfPageNavigator(this)), m_selector(new PdfTextSelector(this))
{
    // Text the selector reports as selected comes back through takeSelection.
    connect(m_selector, &PdfTextSelector::selected, this, &PdfPageView::takeSelection);
    setObjectName(QStringLiteral("pdfPageView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // The viewport is opaque: paintEvent fills the whole exposed area before drawing pages.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Pinches arrive as QEvent::Gesture in viewportEvent.
    viewport()->grabGesture(Qt::PinchGesture);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    // Jumps made elsewhere (back, forward, a link) move the view.
    const auto follow = [this] {
        const int page = m_navigator->currentPage();
        // Returns early while this view is itself moving the navigator, so a jump made here does
        // not scroll twice. Example: page top 1012 and location y 100 points at 1.333 pixels a
        // point scroll to 1012 − 12 + 133 = 1133.
        if (m_updatingNavigator || page < 0 || page >= pageCount())
            return;
        const QRect rect = pageRectInContent(page);
        // Raised around the scroll so that navigator signals it triggers return early from follow.
        m_updatingNavigator = true;
        verticalScrollBar()->setValue(rect.top() - kMargin +
                                      int(m_navigator->currentLocation().y() * pixelsPerPoint()));
        m_updatingNavigator = false;
    };
    connect(m_navigator, &QPdfPageNavigator::jumped, this, follow);
    connect(m_navigator, &QPdfPageNavigator::currentPageChanged, this, follow);
}

PdfPageView::~PdfPageView()
{
    // The worker must stop, and the document's signals stop reaching this
    // view, before the document can go.
    setDocument(nullptr);
    // m_ownDocument is the document openFile loaded; a worker deletes it.
    closePdfInBackground(m_ownDocument);
}

void PdfPageView::setDocument(QPdfDocument *document)
{
    QList<QSizeF> sizes;
    // Each page's size is asked of the engine here, on the calling thread, one page at a time.
    if (document && document->status() == QPdfDocument::Status::Ready) {
        const int count = document->pageCount();
        sizes.reserve(count);
        for (int i = 0; i < count; ++i)
            sizes << document->pagePointSize(i);
    }
    setDocument(document, sizes);
}

void PdfPageView::setDocument(QPdfDocument *document, const QList<QSizeF> &pageSizes,
                              std::shared_ptr<const PdfFormFields> forms)
{
    // Only this view's connections to the old document are removed.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    // Destroying the queue also drops its pageRendered connection.
    m_renderer.reset();
    // Nothing reads the old document past this point.
    m_selector->setDocument(nullptr);
    m_selection = {};
    m_dragPage = -1;
    m_dragging = false;
    m_copyWhenFound = false;
    m_document = document;
    // Form fields are kept only together with a document.
    m_forms = document ? std::move(forms) : nullptr;
    m_pagePoints.clear();
    m_maxPageWidthPoints = 0;
    m_currentPage = 0;
    m_currentResult = -1;
    // The reading history belongs to the old document and starts over.
    m_navigator->clear();
    if (document && document->status() == QPdfDocument::Status::Ready) {
        m_pagePoints.reserve(pageSizes.size());
        for (QSizeF size : pageSizes) {
            // A page the engine gave no size (under one point either way) is shown as 612×792
            // points, US Letter.
            if (size.width() < 1 || size.height() < 1)
                size = QSizeF(612, 792);
            m_pagePoints.push_back(size);
            // The widest page sets the fit-width zoom in applyFitZoom.
            m_maxPageWidthPoints = std::max(m_maxPageWidthPoints, size.width());
        }
        m_renderer = std::make_unique<PdfRenderQueue>(document, kCacheBytes, m_forms);
        m_selector->setDocument(document);
        connect(m_renderer.get(), &PdfRenderQueue::pageRendered, this, [this](int page) {
            const QRect r = pageRect(page);
            // Only a page overlapping the viewport is repainted. drawn() fires when this render
            // leaves every page in sight rendered at its wanted size.
            if (r.intersects(viewport()->rect())) {
                viewport()->update(r);
                if (isDrawn())
                    Q_EMIT drawn();
            }
        });
    }
    if (document) {
        // Stop rendering before the engine lets go of the file.
        connect(document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
            if (status == QPdfDocument::Status::Unloading || status == QPdfDocument::Status::Loading)
                setDocument(nullptr);
        });
    }
    // A new document starts at its top. A fit mode recomputes the zoom before relayout, so the
    // first layout already uses it.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    if (m_zoomMode != ZoomMode::Custom)
        applyFitZoom();
    relayout();
    viewport()->update();
}

void PdfPageView::openFile(const QString &path)
{
    setDocument(nullptr);
    closePdfInBackground(m_ownDocument);
    m_ownDocument = nullptr;
    // The serial makes earlier loads stale: opening A (serial 1) and then B (serial 2) makes A's
    // callback see 2 ≠ 1 and close A's document unseen.
    ++m_openSerial;
    // While this is set, isDrawn answers false until the load answers.
    m_opening = true;
    const int serial = m_openSerial;
    loadPdfInBackground(path, QString(), this, [this, serial](PdfLoaded &loaded) {
        if (serial != m_openSerial) { // a later file was asked for
            // A stale load's document, null or not, goes to a worker for deletion;
            // closePdfInBackground returns at once on null.
            closePdfInBackground(loaded.document);
            return;
        }
        m_opening = false;
        // No document means the load failed, and errorText says why.
        if (!loaded.document) {
            Q_EMIT openFailed(loaded.result.errorText);
            return;
        }
        m_ownDocument = loaded.document;
        // The loaded document arrives without a parent; the view takes ownership of it here.
        m_ownDocument->setParent(this);
        setDocument(m_ownDocument, loaded.pageSizes, loaded.formFields);
        Q_EMIT opened();
    });
}

void PdfPageView::goToPage(int page, qreal top)
{
    if (pageCount() == 0)
        return;
    // The page is clamped into range and top to the page's height in points; a NaN or infinite top
    // means the page's top.
    page = std::clamp(page, 0, pageCount() - 1);
    top = std::isfinite(top) ? std::clamp(top, 0.0, m_pagePoints[page].height()) : 0.0;
    // A new entry in the reading history first, so that the scroll below
    // updates it rather than the entry of the page we leave.
    m_updatingNavigator = true;
    m_navigator->jump(page, QPointF(0, top), m_zoom);
    m_updatingNavigator = false;
    // Example: with top 0, page 3's top less the 12-pixel margin is scrolled to, so the gap above
    // shows; with top 100 at 1.333 pixels a point, the page top plus 133 is scrolled to.
    verticalScrollBar()->setValue(m_pageTops[page] + int(top * pixelsPerPoint()) - (top > 0 ? 0 : kMargin));
    // The scroll may already have set m_currentPage from the line a third of the way down. It is
    // set to the asked page anyway, and the signal fires only on a change.
    if (m_currentPage != page) {
        m_currentPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void PdfPageView::setZoomMode(ZoomMode mode)
{
    // Custom only records the mode and keeps the present zoom.
    m_zoomMode = mode;
    if (mode != ZoomMode::Custom) {
        applyFitZoom();
        relayout();
        viewport()->update();
    }
}

void PdfPageView::setZoomFactor(qreal zoom, QPoint anchor)
{
    m_zoomMode = ZoomMode::Custom;
    // Clamping comes first, so a request beyond the limits that lands on the current zoom changes
    // and emits nothing.
    zoom = std::clamp(zoom, MinimumZoom, MaximumZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    // relayout keeps the document point under anchor in the same place at the new zoom.
    relayout(anchor);
    viewport()->update();
    Q_EMIT zoomFactorChanged(m_zoom);
}

void PdfPageView::zoomBy(qreal factor, QPoint anchor)
{
    // A zero, negative, NaN or infinite factor is ignored.
    if (factor > 0 && std::isfinite(factor))
        setZoomFactor(m_zoom * factor, anchor);
}

void PdfPageView::setSearchModel(PdfSearchModel *model)
{
    if (m_search)
        disconnect(m_search, nullptr, this, nullptr);
    m_search = model;
    m_currentResult = -1;
    if (model) {
        const auto repaint = [this] { viewport()->update(); };
        connect(model, &QAbstractItemModel::rowsInserted, this, repaint);
        connect(model, &QAbstractItemModel::rowsRemoved, this, repaint);
        // A reset also forgets the current result, since its row no longer names the same hit;
        // other changes only repaint.
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            m_currentResult = -1;
            viewport()->update();
        });
        connect(model, &QAbstractItemModel::dataChanged, this, repaint);
    }
    viewport()->update();
}

void PdfPageView::setCurrentSearchResult(int row)
{
    // No model, or a row out of range, clears the current result.
    if (!m_search || row < 0 || row >= m_search->rowCount({})) {
        m_currentResult = -1;
        viewport()->update();
        return;
    }
    m_currentResult = row;
    const QPdfLink link = m_search->resultAtIndex(row);
    if (link.page() >= 0 && link.page() < pageCount()) {
        const QList<QRectF> rects = link.rectangles();
        const QRect page = pageRectInContent(link.page());
        // The hit's first rectangle is put a third of the way down the viewport; a hit without
        // rectangles puts its page's top there.
        const int y = page.top() + (rects.isEmpty() ? 0 : int(rects.first().top() * pixelsPerPoint()));
        verticalScrollBar()->setValue(y - viewport()->height() / 3);
        if (!rects.isEmpty()) {
            const int x = page.left() + int(rects.first().left() * pixelsPerPoint());
            // The view scrolls sideways only when the hit's left edge lies left of the visible
            // part or within 40 pixels of its right edge, and then puts it a third of the way in.
            if (x < horizontalScrollBar()->value() || x > horizontalScrollBar()->value() + viewport()->width() - 40)
                horizontalScrollBar()->setValue(x - viewport()->width() / 3);
        }
    }
    viewport()->update();
}

QRect PdfPageView::pageRect(int page) const
{
    // Content coordinates less the scroll offsets give viewport coordinates.
    return pageRectInContent(page).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QList<QRect> PdfPageView::highlightRects(int page) const
{
    QList<QRect> rects;
    if (!m_search || page < 0 || page >= pageCount())
        return rects;
    const QRect where = pageRect(page);
    for (const QPdfLink &hit : m_search->resultsOnPage(page))
        for (const QRectF &r : hit.rectangles())
            rects << resultRect(r, page).translated(where.topLeft());
    return rects;
}

bool PdfPageView::isPageRendered(int page) const
{
    if (!m_renderer || page < 0 || page >= pageCount())
        return false;
    const QImage image = m_renderer->image(page);
    // A page counts as rendered only at the size paintEvent asks for: its pixel size times the
    // device pixel ratio, passed through boundedSize.
    return !image.isNull() &&
           image.size() == PdfRenderQueue::boundedSize(pageSize(page) * viewport()->devicePixelRatioF());
}

int PdfPageView::pendingRenders() const { return m_renderer ? m_renderer->queuedCount() : 0; }

bool PdfPageView::isDrawn() const
{
    // A file being loaded is never drawn. With no pages or no queue there is nothing to wait for.
    if (m_opening)
        return false;
    if (pageCount() == 0 || !m_renderer)
        return true;
    if (!isVisible())
        return false; // nothing is asked for until the view paints
    const int top = verticalScrollBar()->value();
    // Each page from the one at the viewport's top to the one at its bottom must have its image
    // for the view to count as drawn.
    for (int page = pageAt(top), last = pageAt(top + viewport()->height()); page <= last; ++page)
        if (pageRect(page).intersects(viewport()->rect()) && !isPageRendered(page))
            return false;
    return true;
}

// Example: 96 DPI at zoom 1 gives 96/72 = 1.333 pixels a point, so a 612-point page is 816 pixels
// wide.
qreal PdfPageView::pixelsPerPoint() const { return m_zoom * logicalDpiY() / 72.0; }

QSize PdfPageView::pageSize(int page) const
{
    const QSizeF s = m_pagePoints[page] * pixelsPerPoint();
    // Rounded to whole pixels, and never below 1×1 at any zoom.
    return QSize(std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height()))));
}

void PdfPageView::applyFitZoom()
{
    if (pageCount() == 0 || m_maxPageWidthPoints <= 0)
        return;
    // Pixels per point at zoom 1.
    const qreal dpi = logicalDpiY() / 72.0;
    // Space for the page leaves the margin on each side and never drops below 40 pixels, so a tiny
    // viewport still gives a positive zoom.
    const qreal width = std::max(40, viewport()->width() - 2 * kMargin);
    const qreal height = std::max(40, viewport()->height() - 2 * kMargin);
    // Fit width uses the widest page. Example: an 800-pixel viewport leaves 776, and a 612-point
    // page at 96 DPI gives 776 / 816 ≈ 0.95.
    qreal zoom = width / (m_maxPageWidthPoints * dpi);
    if (m_zoomMode == ZoomMode::FitPage) {
        // Fit page fits the current page both ways and takes the smaller zoom.
        const QSizeF page = m_pagePoints[std::clamp(m_currentPage, 0, pageCount() - 1)];
        zoom = std::min(width / (page.width() * dpi), height / (page.height() * dpi));
    }
    zoom = std::clamp(zoom, MinimumZoom, MaximumZoom);
    // Only a real change emits zoomFactorChanged; relayout is left to the caller.
    if (!qFuzzyCompare(zoom, m_zoom)) {
        m_zoom = zoom;
        Q_EMIT zoomFactorChanged(m_zoom);
    }
}

void PdfPageView::relayout(QPoint anchor)
{
    // A negative anchor stands for the viewport's centre.
    if (anchor.x() < 0 || anchor.y() < 0)
        anchor = QPoint(viewport()->width() / 2, viewport()->height() / 2);
    // Where the anchor is in the document, as fractions of its size.
    const qreal oldHeight = std::max(1, m_contentHeight);
    const qreal oldWidth = std::max(1, m_contentWidth);
    // fy and fx place the anchor as fractions of the old content. Example: content 2000 high,
    // scroll 500 and anchor y 300 give fy 0.4; doubled to 4000, the scroll becomes 1600 − 300 =
    // 1300.
    const qreal fy = (verticalScrollBar()->value() + anchor.y()) / oldHeight;
    const qreal fx = (horizontalScrollBar()->value() + anchor.x()) / oldWidth;
    // Without an earlier layout the scroll position is left as it is.
    const bool hadLayout = m_contentHeight > 0;

    m_pageTops.resize(m_pagePoints.size());
    // Pages stack from the top margin with kSpacing between them. Example: two 1056-pixel pages
    // get tops 12 and 1080, and the content is 2148 high once the last spacing is swapped for the
    // bottom margin.
    int y = kMargin;
    int maxWidth = 0;
    for (int i = 0; i < pageCount(); ++i) {
        const QSize size = pageSize(i);
        m_pageTops[i] = y;
        y += size.height() + kSpacing;
        maxWidth = std::max(maxWidth, size.width());
    }
    m_contentHeight = pageCount() ? y - kSpacing + kMargin : 0;
    m_contentWidth = pageCount() ? maxWidth + 2 * kMargin : 0;
    // The ranges are set before the scroll is restored, or setValue would be clamped to the old
    // range.
    updateScrollBars();
    if (hadLayout && m_contentHeight > 0) {
        verticalScrollBar()->setValue(int(fy * m_contentHeight) - anchor.y());
        horizontalScrollBar()->setValue(int(fx * m_contentWidth) - anchor.x());
    }
    updateCurrentPage();
}

void PdfPageView::updateScrollBars()
{
    const QSize area = viewport()->size();
    // Each range falls to 0 when the content fits; a page step is one viewport.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
}

int PdfPageView::pageAt(int contentY) const
{
    if (m_pageTops.empty())
        return -1;
    // upper_bound finds the first page starting below contentY, and the page before it holds
    // contentY or the gap under it. A position above the first page gives page 0, and one past the
    // end gives the last page.
    const auto it = std::upper_bound(m_pageTops.begin(), m_pageTops.end(), contentY);
    return std::clamp(int(it - m_pageTops.begin()) - 1, 0, pageCount() - 1);
}

int PdfPageView::contentX(int page) const
{
    // Content narrower than the viewport is centred, and each page is centred within the widest
    // page's width.
    const int offset = std::max(0, (viewport()->width() - m_contentWidth) / 2);
    return offset + kMargin + (m_contentWidth - 2 * kMargin - pageSize(page).width()) / 2;
}

QRect PdfPageView::pageRectInContent(int page) const
{
    // A page out of range, or a view not yet laid out, gives an empty rect.
    if (page < 0 || page >= int(m_pageTops.size()))
        return {};
    return QRect(QPoint(contentX(page), m_pageTops[page]), pageSize(page));
}

QRect PdfPageView::resultRect(const QRectF &points, int page) const
{
    Q_UNUSED(page);
    // Hit rectangles are in page points from the page's top left, scaled by zoom only;
    // toAlignedRect grows them to cover whole pixels.
    const qreal s = pixelsPerPoint();
    return QRectF(points.x() * s, points.y() * s, points.width() * s, points.height() * s).toAlignedRect();
}

void PdfPageView::updateCurrentPage()
{
    if (pageCount() == 0)
        return;
    // The current page is the one a third of the way down the viewport, the same line search hits
    // are scrolled to.
    const int page = pageAt(verticalScrollBar()->value() + viewport()->height() / 3);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    m_updatingNavigator = true;
    // The navigator's current entry is updated rather than a new one added, with the flag raised
    // so follow returns early.
    m_navigator->update(page, QPointF(), m_zoom);
    m_updatingNavigator = false;
    Q_EMIT currentPageChanged(page);
}

void PdfPageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const Theme &theme = Theme::current();
    painter.fillRect(event->rect(), theme.color(Theme::Color::SecondaryBackground));
    if (pageCount() == 0 || !m_renderer)
        return;
    const int top = verticalScrollBar()->value();
    const int first = pageAt(top);
    const int last = pageAt(top + viewport()->height());
    const qreal dpr = viewport()->devicePixelRatioF();
    QList<int> wanted;
    // The pages in sight first (the queue takes the newest request first),
    // then one page either side, so the next page is ready when it scrolls in.
    for (int page : {first - 1, last + 1})
        if (page >= 0 && page < pageCount()) {
            wanted << page;
            m_renderer->request(page, pageSize(page) * dpr);
        }
    const QColor edge = theme.color(Theme::Color::Separator);
    const QColor hitColor = theme.color(Theme::Color::Selection);
    QColor currentColor = theme.color(Theme::Color::Warning);
    currentColor.setAlpha(110);
    const QPdfLink current =
        (m_search && m_currentResult >= 0) ? m_search->resultAtIndex(m_currentResult) : QPdfLink();
    // Visible pages are walked bottom to top, so the top page is requested last and, by the
    // queue's newest-first order, rendered first.
    for (int page = last; page >= first; --page) {
        wanted << page;
        const QRect r = pageRect(page);
        if (!r.intersects(event->rect()))
            continue;
        const QImage image = m_renderer->image(page);
        const QSize want = PdfRenderQueue::boundedSize(r.size() * dpr);
        // The edge of the sheet, then the page (paper until its image comes).
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        // The outline comes before the page, so the part of it inside r is covered by the page
        // drawn next.
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
        if (image.isNull())
            painter.fillRect(r, kPaper);
        else
            painter.drawImage(r, image);
        // An image of another size, say after a zoom, is shown stretched while one of the wanted
        // size is requested.
        if (image.size() != want)
            m_renderer->request(page, want);
        if (m_search) {
            for (const QPdfLink &hit : m_search->resultsOnPage(page)) {
                // A hit matches the current result by page and rectangles.
                const bool isCurrent = current.isValid() && hit.page() == current.page() &&
                                       hit.rectangles() == current.rectangles();
                for (const QRectF &rect : hit.rectangles())
                    painter.fillRect(resultRect(rect, page).translated(r.topLeft()),
                                     isCurrent ? currentColor : hitColor);
            }
        }
        paintSelection(painter, page, r);
    }
    // wanted holds the two neighbours and every visible page; prune receives this list.
    m_renderer->prune(wanted);
}

void PdfPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_zoomMode != ZoomMode::Custom)
        applyFitZoom();
    // The line at the top stays at the top: the middle of a viewport that
    // changed size is not a point of the old layout (a first resize from a
    // small default size would otherwise land on the last page).
    relayout(QPoint(0, 0));
}

void PdfPageView::scrollContentsBy(int, int)
{
    // Any scroll repaints the whole viewport and may change the current page; the offsets go
    // unused.
    viewport()->update();
    updateCurrentPage();
}

void PdfPageView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllOnPage(m_currentPage);
        return;
    }
    // Home and End, alone or with Ctrl, jump to the first or last page. With no pages, goToPage
    // returns at once.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_Home) {
            goToPage(0);
            return;
        }
        if (event->key() == Qt::Key_End) {
            goToPage(pageCount() - 1);
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfPageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        // Each 120-unit wheel notch zooms by 2^(1/4) ≈ 1.19 about the pointer, so four notches
        // double the zoom.
        if (delta != 0)
            zoomBy(std::pow(2.0, delta / 480.0), event->position().toPoint());
        // Ctrl+wheel is consumed even without a vertical delta, so it never scrolls.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PdfPageView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The native zoom gesture's value is relative to 1 (0.1 zooms by 1.1), anchored where
            // the gesture is.
            zoomBy(1.0 + gesture->value(), viewport()->mapFromGlobal(gesture->globalPosition().toPoint()));
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // Only a change of scale zooms, but the pinch is accepted either way.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint().toPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}
