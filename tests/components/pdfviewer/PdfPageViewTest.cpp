/*
 * Drives a shown PdfPageView over a generated twelve-page PDF and checks what reaches the screen
 * by grabbing the viewport and counting dark or white pixels. It covers rendered page content,
 * fit-width and fit-page layout, paging by call, history and keys, wheel and pinch zoom with their
 * limits, and search highlights. Two standalone tests cover the page list model's thumbnails and
 * the render queue's pixel cap on an oversized page. The fixture builds and loads the document
 * before each test and detaches it from the view afterwards.
 */
#include "PdfFixtures.h"
#include "TestHome.h"

#include "components/pdfviewer/PdfPageListModel.h"
#include "components/pdfviewer/PdfPageView.h"
#include "components/pdfviewer/PdfRenderQueue.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include "components/pdfviewer/PdfSearchModel.h"
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace {
// The share of clearly dark pixels inside `rect` of `image`.
double darkShare(const QImage &image, const QRect &rect)
{
    // Converting first lets qGray read every pixel as 32-bit RGB, whatever format the grab or
    // thumbnail came in.
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    // Only the part of the probe rectangle that lies inside the image is counted, so a probe
    // hanging off an edge still measures what is visible.
    const QRect r = rect.intersected(img.rect());
    qint64 dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(img.pixel(x, y)) < 100;
    // An empty intersection gives 0 instead of dividing by zero; otherwise, for example, 95 dark
    // pixels in a 10 x 10 area give 0.95.
    return r.isEmpty() ? 0 : double(dark) / (qint64(r.width()) * r.height());
}
} // namespace

class PdfPageViewTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        makeFolder(QString());
        // Each test gets a fresh twelve-page file; ASSERT stops the test when the file cannot be
        // written or loaded.
        ASSERT_TRUE(writeTestPdf(docPath(QStringLiteral("pages.pdf")), 12));
        ASSERT_EQ(document.load(docPath(QStringLiteral("pages.pdf"))), QPdfDocument::Error::None);
        view.resize(500, 700);
        view.setDocument(&document);
        view.show();
        // Lets the show and the first layout take effect, so pageRect reports real geometry before
        // any test measures it.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Detaches the document before the base teardown runs, so the view holds no pointer into
        // it afterwards.
        view.setDocument(nullptr);
        TestHome::TearDown();
    }
    QImage grabViewport() { return view.viewport()->grab().toImage(); }
    QPdfDocument document;
    PdfPageView view;
};

TEST_F(PdfPageViewTest, PagesArriveFromTheWorkerAndShowTheirContent)
{
    // Pages are rendered off the main thread, so the test waits until page 0 has arrived before
    // grabbing the viewport.
    ASSERT_TRUE(waitUntil([&] { return view.isPageRendered(0); }));
    const QRect page = view.pageRect(0);
    // The black bar drawn at 60..260 x 60..72 points shows at the page's
    // top left; the rest of the page's top is white paper.
    const qreal s = page.width() / 595.0;
    const QImage shot = grabViewport();
    // The probe spans 70..240 x 62..70 points, inset from the 60..260 x 60..72 bar, so the bar's
    // soft edges stay out of the count.
    const QRect bar = QRectF(page.left() + 70 * s, page.top() + 62 * s, 170 * s, 8 * s).toRect();
    EXPECT_GT(darkShare(shot, bar), 0.9);
    // A 200-point square at 300..500 x 200..400 points, where nothing is drawn, must be almost
    // free of dark pixels.
    const QRect blank = QRectF(page.left() + 300 * s, page.top() + 200 * s, 200 * s, 200 * s).toRect();
    EXPECT_LT(darkShare(shot, blank), 0.01);
    EXPECT_EQ(qGray(shot.pixel(blank.center())), 255);
}

TEST_F(PdfPageViewTest, FitWidthAndFitPageFollowTheViewAndGoToPageScrollsThere)
{
    view.setZoomMode(PdfPageView::ZoomMode::FitWidth);
    // In fit-width mode the page is 24 pixels narrower than the viewport; the tolerance of 2
    // absorbs rounding.
    EXPECT_NEAR(view.pageRect(0).width(), view.viewport()->width() - 24, 2);
    // After the resize the page width must follow the new viewport width without another call.
    view.resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_NEAR(view.pageRect(0).width(), view.viewport()->width() - 24, 2);

    view.setZoomMode(PdfPageView::ZoomMode::FitPage);
    // The extra pixel allows for rounding when the height is derived from the fitted width.
    EXPECT_LE(view.pageRect(0).height(), view.viewport()->height() - 24 + 1);
    EXPECT_TRUE(view.viewport()->rect().contains(view.pageRect(0)));

    QList<int> pages;
    QObject::connect(&view, &PdfPageView::currentPageChanged, [&](int p) { pages << p; });
    view.goToPage(7);
    EXPECT_EQ(view.currentPage(), 7);
    EXPECT_EQ(view.pageNavigator()->currentPage(), 7);
    // goToPage scrolls so that the page's top edge sits 12 pixels below the viewport's top.
    EXPECT_EQ(view.pageRect(7).top(), 12);
    view.goToPage(100); // past the end: the last page
    EXPECT_EQ(view.currentPage(), 11);
    // The signal fires once per change: 7, then 11 for the clamped request, and no more.
    EXPECT_EQ(pages, (QList<int>{7, 11}));
    // Back through the reading history.
    view.pageNavigator()->back();
    EXPECT_EQ(view.pageRect(7).top(), 12);
    // Home and End on the view itself jump to the first and last pages.
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.currentPage(), 0);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentPage(), 11);
}

TEST_F(PdfPageViewTest, AViewThatGetsItsSizeAfterItsDocumentStartsAtTheFirstPage)
{
    // As in a screen: the document is set while the view still has Qt's
    // small default size, and the layout gives it its size afterwards.
    PdfPageView fresh;
    // Fit-width is set while the view still has its default size, so the fit is first computed for
    // that small width.
    fresh.setZoomMode(PdfPageView::ZoomMode::FitWidth);
    fresh.setDocument(&document);
    fresh.show();
    QCoreApplication::processEvents();
    // The late resize re-fits the pages; the scroll position must stay on the first page rather
    // than drift.
    fresh.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(fresh.currentPage(), 0);
    EXPECT_EQ(fresh.verticalScrollBar()->value(), 0);
    // The local view is detached here, before it goes out of scope.
    fresh.setDocument(nullptr);
}

TEST_F(PdfPageViewTest, CtrlWheelZoomsAroundThePointerWithinLimits)
{
    view.setZoomMode(PdfPageView::ZoomMode::FitWidth);
    view.goToPage(3);
    const qreal before = view.zoomFactor();
    const QPoint pointer = view.pageRect(3).center();
    // The pointer's place is taken as a fraction of the page width, so it can be compared before
    // and after the zoom changes the page's size.
    const QPointF pointerOnPage = QPointF(pointer - view.pageRect(3).topLeft()) / view.pageRect(3).width();
    // An angle delta of 240 is two standard wheel notches of 120 upwards, sent with Ctrl held.
    QWheelEvent in(pointer, view.viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &in);
    EXPECT_EQ(view.zoomMode(), PdfPageView::ZoomMode::Custom);
    // The test expects those two notches together to multiply the zoom by the square root of two.
    EXPECT_NEAR(view.zoomFactor(), before * std::sqrt(2.0), 0.01);
    // The spot under the pointer stays under it.
    const QPointF after = QPointF(pointer - view.pageRect(3).topLeft()) / view.pageRect(3).width();
    EXPECT_NEAR(after.x(), pointerOnPage.x(), 0.02);
    EXPECT_NEAR(after.y(), pointerOnPage.y(), 0.02);

    // A plain wheel scrolls instead.
    const int scroll = view.verticalScrollBar()->value();
    // A negative vertical delta is a turn of the wheel towards the user, which must move the
    // scroll bar forward.
    QWheelEvent down(pointer, view.viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &down);
    EXPECT_GT(view.verticalScrollBar()->value(), scroll);

    // A touchpad's pinch.
    const qreal beforePinch = view.zoomFactor();
    const QPointF global = view.viewport()->mapToGlobal(QPointF(pointer));
    // A pinch of value 0.5 is expected to multiply the zoom by 1.5, that is by one plus the
    // gesture's value.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(pointer),
                              QPointF(pointer), global, 0.5, QPointF());
    QCoreApplication::sendEvent(view.viewport(), &pinch);
    EXPECT_NEAR(view.zoomFactor(), beforePinch * 1.5, 0.01);

    // Out-of-range requests are clamped to the view's limits instead of being refused.
    view.setZoomFactor(1000);
    EXPECT_EQ(view.zoomFactor(), PdfPageView::MaximumZoom);
    view.setZoomFactor(0);
    EXPECT_EQ(view.zoomFactor(), PdfPageView::MinimumZoom);
}

TEST_F(PdfPageViewTest, SearchHitsAreHighlightedWhereTheWordIs)
{
    PdfSearchModel search;
    search.setDocument(&document);
    view.setSearchModel(&search);
    search.setSearchString(kNeedle);
    ASSERT_TRUE(waitUntil([&] { return search.rowCount({}) > 0; }));
    view.setCurrentSearchResult(0);
    EXPECT_EQ(view.currentSearchResult(), 0);
    // The needle lies on the page with index 1 only, so page 0 has no highlight.
    EXPECT_TRUE(view.highlightRects(0).isEmpty());
    // One rectangle per line or glyph run of the word, as the engine gives them.
    QRect word;
    for (const QRect &r : view.highlightRects(1))
        word |= r;
    ASSERT_FALSE(word.isEmpty());
    const QRect page = view.pageRect(1);
    ASSERT_TRUE(view.viewport()->rect().intersects(word));
    // The word was drawn 72 points from the left, its baseline 170 points
    // from the top of an 842-point page.
    const qreal s = page.width() / 595.0;
    // The tolerances of 6 and 12 points allow for the engine's glyph boxes extending beyond the
    // drawn origin and baseline.
    EXPECT_NEAR((word.left() - page.left()) / s, 72, 6);
    EXPECT_NEAR((word.bottom() - page.top()) / s, 170, 12);
    // Over 40 points wide shows the union spans the whole word rather than just one glyph box.
    EXPECT_GT(word.width() / s, 40); // the whole word, not its first letter

    // The highlight is painted over the page.
    ASSERT_TRUE(waitUntil([&] { return view.isPageRendered(1); }));
    const QImage shot = grabViewport();
    // Around the letters the paper shows through: tinted, no longer white.
    const QRect hit = view.highlightRects(1).first().adjusted(1, 1, -1, -1);
    int white = 0;
    for (int y = hit.top(); y <= hit.bottom(); ++y)
        for (int x = hit.left(); x <= hit.right(); ++x)
            white += shot.pixelColor(x, y) == QColor(Qt::white);
    // With the highlight painted, fewer than a tenth of the pixels inside the hit may remain pure
    // white.
    EXPECT_LT(white, hit.width() * hit.height() / 10);
    // Removing the search model must drop the tint, so at least a third of the same area shows
    // white paper again.
    view.setSearchModel(nullptr);
    const QImage plain = grabViewport();
    int plainWhite = 0;
    for (int y = hit.top(); y <= hit.bottom(); ++y)
        for (int x = hit.left(); x <= hit.right(); ++x)
            plainWhite += plain.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_GT(plainWhite, hit.width() * hit.height() / 3);
}

TEST(PdfPageListModelTest, ListsEveryPageAndDeliversThumbnails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(writeTestPdf(path, 3));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    PdfPageListModel model;
    model.setDocument(&document);
    ASSERT_EQ(model.rowCount(), 3);
    // Rows show one-based page numbers, so index 2 reads "3".
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("3"));
    QList<int> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &) { changed << from.row(); });
    const auto thumbnail = [&] { return model.data(model.index(1), Qt::DecorationRole).value<QPixmap>().toImage(); };
    EXPECT_TRUE(thumbnail().allGray()); // blank until rendered
    // A thumbnail is announced through dataChanged once rendered; the test waits until row 1
    // reports one.
    ASSERT_TRUE(waitUntil([&] { return changed.contains(1); }));
    const QImage image = thumbnail();
    EXPECT_LE(image.width(), model.thumbnailSize().width());
    EXPECT_EQ(image.height(), model.thumbnailSize().height()); // A4 is taller than wide
    // Any dark content at all shows the page was really drawn rather than left as a blank
    // placeholder.
    EXPECT_GT(darkShare(image, image.rect()), 0.001);
    model.setDocument(nullptr);
    // Detaching the document empties the model.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(PdfRenderQueueTest, AHugePageIsRenderedAtABoundedSizeWithItsShapeKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.pdf"));
    {
        QPdfWriter writer(path);
        // The largest page a PDF allows: 200 x 100 inches.
        writer.setPageSize(QPageSize(QSizeF(14400, 7200), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 7200, 7200), Qt::black);
    }
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    // The queue works on the loaded document; its pageRendered signal reports each finished page.
    PdfRenderQueue queue(&document, qint64(256) << 20);
    QList<int> rendered;
    QObject::connect(&queue, &PdfRenderQueue::pageRendered, [&](int page) { rendered << page; });
    // At a zoom of 8 this page would be 153,600 x 76,800 pixels (47 GB).
    queue.request(0, QSize(153600, 76800));
    // Rendering a page this large may take a while, so the wait is raised to 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return !rendered.isEmpty(); }, 30000));
    const QImage image = queue.image(0);
    // The delivered image must stay within MaximumPixels yet use more than half of it, so it is
    // scaled down without needless loss of detail.
    EXPECT_LE(qint64(image.width()) * image.height(), PdfRenderQueue::MaximumPixels);
    EXPECT_GT(qint64(image.width()) * image.height(), PdfRenderQueue::MaximumPixels / 2);
    // A 14400 x 7200 point page keeps its 2:1 shape after the reduction.
    EXPECT_NEAR(double(image.width()) / image.height(), 2.0, 0.01);
    // Left half black, right half paper.
    EXPECT_EQ(qGray(image.pixel(image.width() / 4, image.height() / 2)), 0);
    EXPECT_EQ(qGray(image.pixel(image.width() * 3 / 4, image.height() / 2)), 255);
}
