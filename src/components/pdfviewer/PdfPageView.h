#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSizeF>

#include "PdfTextSelector.h"

#include <memory>
#include <vector>

class PdfFormFields;
class PdfRenderQueue;
class PdfSearchModel;
#include <QPdfDocument>
class QMenu;
class QPdfPageNavigator;

/*
 * The pages of a PDF, one below the other on a grey ground, each on white.
 * Pages are drawn from images a PdfRenderQueue renders on its worker thread;
 * until a page's image arrives the view shows the blank page (or the last
 * image of it at another zoom, scaled), so painting never waits for the
 * engine. Page sizes are read once when the document is set, so scrolling
 * does not touch the document at all.
 *
 * Zoom: a factor (1.0 = the page's natural size at the screen's resolution),
 * or a fit mode that follows the view's size. Ctrl+wheel, a pinch on a
 * touch screen or a touchpad's zoom gesture zoom around the pointer. The
 * keyboard scrolls (arrows, Page Up/Down) and Home/End go to the first and
 * last page.
 *
 * With a search model set, the hits on each page are painted over it and the
 * current hit stands out.
 *
 * Text: a drag with the left button selects the text of the page it starts
 * on (found on a worker, painted over the page as it comes); Ctrl+C or the
 * context menu's Copy puts it on the clipboard, Ctrl+A selects the text of
 * the current page.
 */
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
    // Read by screens that show the view without knowing it (the preview).
    Q_PROPERTY(bool drawn READ isDrawn NOTIFY drawn)
public:
    enum class ZoomMode {
        Custom,
        FitWidth,
        FitPage
    };
    static constexpr qreal MinimumZoom = 0.1;
    static constexpr qreal MaximumZoom = 8.0;

    explicit PdfPageView(QWidget *parent = nullptr);
    ~PdfPageView() override;

    // The document is not owned; set nullptr before deleting or closing it.
    // Without `pageSizes` (each page's size in points) they are read from
    // the document here, one engine call per page: a long document should
    // come with them, read on a worker (see loadPdfInBackground()).
    // With `forms` (read apart, see loadPdfInBackground()) the pages show
    // their form fields filled in.
    void setDocument(QPdfDocument *document);
    void setDocument(QPdfDocument *document, const QList<QSizeF> &pageSizes,
                     std::shared_ptr<const PdfFormFields> forms = {});
    // Shows the file at `path` in a document the view owns, once it is
    // checked and loaded in the background; opened() or openFailed() (with
    // a text for the person) follows. A password-protected file counts as
    // one that cannot be opened.
    void openFile(const QString &path);
    QPdfDocument *document() const { return m_document; }
    // Keeps the reading history (jumps) and the current page.
    QPdfPageNavigator *pageNavigator() const { return m_navigator; }
    int pageCount() const { return int(m_pagePoints.size()); }
    int currentPage() const { return m_currentPage; }
    // Scrolls so that the top of `page` (or the line `top` points below
    // it) is at the top of the view.
    void goToPage(int page, qreal top = 0);

    ZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomMode(ZoomMode mode);
    qreal zoomFactor() const { return m_zoom; }
    // Sets a custom zoom (clamped), keeping the point under `anchor`
    // (viewport coordinates; default: the centre) in place.
    void setZoomFactor(qreal zoom, QPoint anchor = QPoint(-1, -1));
    void zoomBy(qreal factor, QPoint anchor = QPoint(-1, -1));

    void setSearchModel(PdfSearchModel *model);
    // The hit (row of the search model) that stands out; -1 for none.
    // Scrolls it into view.
    void setCurrentSearchResult(int row);
    int currentSearchResult() const { return m_currentResult; }

    // Where `page` is, in viewport coordinates at the current scroll offset.
    QRect pageRect(int page) const;
    // The highlighted hits of `page`, in viewport coordinates.
    QList<QRect> highlightRects(int page) const;
    // Whether the page's image at the current zoom has arrived.
    bool isPageRendered(int page) const;
    // Renders still queued or in progress.
    int pendingRenders() const;
    // Every page in sight shows its image at the current zoom (or there is
    // nothing to show; a file being opened counts as something to show);
    // drawn() is emitted when a render makes it so.
    bool isDrawn() const;

    // The selected text, and where it is painted (viewport coordinates).
    PdfTextSelection selection() const { return m_selection; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QList<QRect> selectionRects() const;
    // The text of the drag is still being found.
    bool isSelecting() const { return m_selector->isBusy(); }
    void selectAllOnPage(int page);
    void clearSelection();
    // Puts the selected text on the clipboard; while the text of a drag is
    // still being found, as soon as it is.
    void copySelection();
    // The context menu shown last, while it is up.
    QMenu *contextMenu() const;

Q_SIGNALS:
    void opened();
    void openFailed(const QString &errorText);
    void currentPageChanged(int page);
    void zoomFactorChanged(qreal zoom);
    void drawn();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The page under `point` (viewport coordinates), or -1; `onPage` is the
    // point in the page's points, kept inside the page.
    int pageUnder(QPoint point, QPointF *onPage = nullptr) const;
    QPointF toPagePoints(int page, QPoint point) const;
    void takeSelection(const PdfTextSelection &selection);
    void paintSelection(QPainter &painter, int page, QRect where);
    qreal pixelsPerPoint() const;
    QSize pageSize(int page) const;
    // Lays the pages out at the current zoom; keeps the scroll position on
    // the same spot of the document.
    void relayout(QPoint anchor = QPoint(-1, -1));
    void applyFitZoom();
    void updateScrollBars();
    void updateCurrentPage();
    int pageAt(int contentY) const;
    int contentX(int page) const;
    QRect pageRectInContent(int page) const;
    QRect resultRect(const QRectF &pointsRect, int page) const;

    QPointer<QPdfDocument> m_document;
    QPdfDocument *m_ownDocument = nullptr; // made by openFile()
    int m_openSerial = 0;                  // the openFile() whose answer counts
    bool m_opening = false;                // an openFile() has not been answered yet
    QPdfPageNavigator *m_navigator = nullptr;
    QPointer<PdfSearchModel> m_search;
    std::shared_ptr<const PdfFormFields> m_forms;
    PdfTextSelector *m_selector = nullptr;
    PdfTextSelection m_selection;
    int m_dragPage = -1;   // the page a left-button drag started on
    QPoint m_dragStart;    // where (viewport coordinates)
    QPointF m_dragFrom;    // where on the page (points)
    bool m_dragging = false;
    bool m_copyWhenFound = false;
    QPointer<QMenu> m_menu;
    std::unique_ptr<PdfRenderQueue> m_renderer;
    std::vector<QSizeF> m_pagePoints; // each page's size in points
    std::vector<int> m_pageTops;      // each page's top in content pixels
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    qreal m_maxPageWidthPoints = 0;
    ZoomMode m_zoomMode = ZoomMode::FitWidth;
    qreal m_zoom = 1.0;
    int m_currentPage = 0;
    int m_currentResult = -1;
    bool m_updatingNavigator = false;
};
