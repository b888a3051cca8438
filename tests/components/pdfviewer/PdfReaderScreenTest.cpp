// The reader screen driven as a person would: the outline panel, the page
// field while scrolling, selecting and copying text.
#include "PdfFixtures.h"
#include "UiTestSupport.h"

#include "components/pdfviewer/PdfPageView.h"
#include "components/pdfviewer/PdfReaderViewController.h"

#include "platform/foundation/Device.h"
#include "platform/ui/PdfCheck.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <optional>

class PdfReaderScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        window->resize(1024, 768);
        makeFolder(QString());
        showRoot(&root);
    }
    void TearDown() override
    {
        platform::PdfCheck::clearCache();
        platform::Device::setIdiom(platform::Device::Idiom::Pad);
        ScreenTest::TearDown();
    }
    // Opens `path` in a reader presented over the root; null when it did not open.
    PdfReaderViewController *present(const QString &path)
    {
        auto *reader = new PdfReaderViewController;
        auto answer = std::make_shared<std::optional<PdfReaderViewController::OpenResult>>();
        reader->open(path, [answer](PdfReaderViewController::OpenResult result) { *answer = result; });
        if (!waitUntil([answer] { return answer->has_value(); }, 20000) ||
            **answer != PdfReaderViewController::OpenResult::Opened || !root.present(reader, false)) {
            delete reader;
            return nullptr;
        }
        QCoreApplication::processEvents();
        return reader;
    }
    template <typename T> static T *child(PdfReaderViewController *reader, const char *name)
    {
        return reader->view()->findChild<T *>(QLatin1String(name));
    }
    // Where a point of `page` (in points from its top left) is on the page view's viewport.
    static QPoint onScreen(PdfPageView *view, int page, QPointF points)
    {
        const QRect r = view->pageRect(page);
        return r.topLeft() + (points * r.width() / view->document()->pagePointSize(page).width()).toPoint();
    }
    RecordingScreen root;
};

TEST_F(PdfReaderScreenTest, TheOutlineShowsItsTreeAndATapGoesToTheEntrysPlace)
{
    PdfReaderViewController *reader = present(makeFile(QStringLiteral("book.pdf"), formAndOutlinePdf()));
    ASSERT_TRUE(reader);
    QPdfBookmarkModel *outline = reader->outline();
    ASSERT_TRUE(outline);
    QStringList titles;
    for (int row = 0; row < outline->rowCount(); ++row)
        titles << outline->index(row, 0).data().toString();
    EXPECT_EQ(titles, (QStringList{"Introduction", "Chapter Two", "Appendix"}));
    const QModelIndex chapter = outline->index(1, 0);
    ASSERT_EQ(outline->rowCount(chapter), 1);
    EXPECT_EQ(outline->index(0, 0, chapter).data().toString(), QStringLiteral("Section 2.1"));

    // On a pad the outline is open beside the pages; the Outline button closes and opens it.
    auto *tree = child<QTreeView>(reader, "pdfOutline");
    auto *button = child<QToolButton>(reader, "pdfOutlineButton");
    ASSERT_TRUE(tree && button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(tree->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(tree->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(tree->isVisible());
    // One side panel at a time.
    reader->setPageListVisible(true);
    EXPECT_FALSE(reader->isOutlineVisible());
    reader->setOutlineVisible(true);
    EXPECT_FALSE(reader->isPageListVisible());

    PdfPageView *pages = reader->pageView();
    auto *field = child<QLineEdit>(reader, "pdfPageField");
    const auto tap = [&](const QModelIndex &index) {
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    };
    tap(outline->index(2, 0));
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    EXPECT_NEAR(pages->pageRect(2).top(), 12, 1);

    // A nested entry, half way down its page: that line comes to the top.
    tree->expandAll();
    tap(outline->index(0, 0, chapter));
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    const int line = onScreen(pages, 1, QPointF(0, 792 - 400)).y();
    EXPECT_NEAR(line, 0, 2);

    tap(outline->index(0, 0));
    EXPECT_EQ(pages->currentPage(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    root.dismiss(false);
}

TEST_F(PdfReaderScreenTest, DocumentsWithoutAnOutlineOrWithOneThatLoopsOpenWithoutThePanel)
{
    const QString plain = docPath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(writeTestPdf(plain, 2));
    struct Case {
        const char *name;
        QString path;
        int pages;
    };
    // The looping outline crashes the engine that reads it: the checker
    // takes that crash, and the document opens without its outline.
    for (const Case &c : {Case{"no outline", plain, 2},
                          Case{"looping outline", makeFile(QStringLiteral("loop.pdf"), formAndOutlinePdf(true)), 3}}) {
        SCOPED_TRACE(c.name);
        PdfReaderViewController *reader = present(c.path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->document()->pageCount(), c.pages);
        EXPECT_FALSE(reader->outline());
        EXPECT_FALSE(child<QToolButton>(reader, "pdfOutlineButton")->isVisible());
        reader->setOutlineVisible(true);
        EXPECT_FALSE(reader->isOutlineVisible());
        root.dismiss(false);
        QCoreApplication::processEvents();
    }
}

TEST_F(PdfReaderScreenTest, ThePageFieldFollowsScrollingEvenWhenItHasTheFocus)
{
    const QString path = docPath(QStringLiteral("three.pdf"));
    ASSERT_TRUE(writeTestPdf(path, 3));
    PdfReaderViewController *reader = present(path);
    ASSERT_TRUE(reader);
    PdfPageView *pages = reader->pageView();
    auto *field = child<QLineEdit>(reader, "pdfPageField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    // The screen may hand the focus to the field when it is presented.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    // Scrolled with the scroll bar until page 2 fills the view.
    QScrollBar *bar = pages->verticalScrollBar();
    bar->setValue(bar->value() + pages->pageRect(1).top());
    ASSERT_TRUE(pages->pageRect(1).contains(pages->viewport()->rect().center()));
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    // And with the wheel, on to page 3.
    for (int i = 0; i < 200 && pages->currentPage() < 2; ++i) {
        const QPoint centre = pages->viewport()->rect().center();
        QWheelEvent wheel(centre, pages->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pages->viewport(), &wheel);
    }
    EXPECT_EQ(field->text(), QStringLiteral("3"));

    // A number being typed is left alone until Return takes the reader there.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1"));
    bar->setValue(bar->value() - 200);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pages->currentPage(), 0);
    bar->setValue(bar->value() + pages->pageRect(1).top());
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    root.dismiss(false);
}

TEST_F(PdfReaderScreenTest, ADragSelectsTextWhichCtrlCAndTheContextMenuCopy)
{
    const QString path = docPath(QStringLiteral("words.pdf"));
    ASSERT_TRUE(writeTestPdf(path, 2));
    PdfReaderViewController *reader = present(path);
    ASSERT_TRUE(reader);
    PdfPageView *pages = reader->pageView();
    QWidget *viewport = pages->viewport();
    pages->setFocus();
    // "haystack straw hay" sits on the baseline 700 points down page 1.
    pages->goToPage(0, 600);
    const QPoint from = onScreen(pages, 0, QPointF(76, 690)); // on the "h"

    const QPoint to = onScreen(pages, 0, QPointF(180, 690));
    ASSERT_TRUE(viewport->rect().contains(from) && viewport->rect().contains(to));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    ASSERT_TRUE(waitUntil([&] { return pages->hasSelection() && !pages->isSelecting(); }));
    const QString selected = pages->selection().text;
    // From the first letter to about where the drag ended, on that line only.
    EXPECT_GE(selected.size(), 5) << selected.toStdString();
    EXPECT_TRUE(QStringLiteral("haystack straw hay").startsWith(selected)) << selected.toStdString();
    EXPECT_EQ(pages->selection().page, 0);
    // Painted over the words: the paper around the letters is tinted.
    const QList<QRect> rects = pages->selectionRects();
    ASSERT_FALSE(rects.isEmpty());
    QRect area;
    for (const QRect &r : rects)
        area |= r;
    EXPECT_TRUE(pages->pageRect(0).contains(area));
    EXPECT_NEAR(area.center().y(), onScreen(pages, 0, QPointF(0, 692)).y(), area.height());
    ASSERT_TRUE(waitUntil([&] { return pages->isPageRendered(0); }));
    const QImage shot = viewport->grab().toImage();
    int white = 0;
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x)
            white += shot.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_EQ(white, 0);

    EXPECT_EQ(clipboard->text(), QStringLiteral("before")); // nothing copied yet
    QTest::keyClick(pages, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), selected);

    // The context menu's Copy.
    clipboard->setText(QStringLiteral("before"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, to, viewport->mapToGlobal(to));
    QCoreApplication::sendEvent(viewport, &menuEvent);
    QMenu *menu = pages->contextMenu();
    ASSERT_TRUE(menu);
    auto *copy = menu->findChild<QAction *>(QStringLiteral("pdfCopyAction"));
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();
    menu->close();
    EXPECT_EQ(clipboard->text(), selected);

    // Ctrl+A takes the page's text, and a copy right away waits for it.
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(pages, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pages, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() != QStringLiteral("before"); }));
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("Page 1")));
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("haystack straw hay")));

    // A click without a drag leaves nothing selected, and Copy nothing to copy.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    EXPECT_FALSE(pages->hasSelection());
    EXPECT_TRUE(pages->selectionRects().isEmpty());
    root.dismiss(false);
}

TEST_F(PdfReaderScreenTest, ADocumentArrivingAfterTheScreenIsShownWholeAndTheScreenSaysWhenItIsDrawn)
{
    // The screen is up before its document has been checked and loaded.
    PdfReaderViewController *reader = new PdfReaderViewController;
    int drawnSignals = 0;
    QObject::connect(reader, &platform::ViewController::contentDrawn, [&] { ++drawnSignals; });
    ASSERT_TRUE(root.present(reader, false));
    bool opened = false;
    reader->open(makeFile(QStringLiteral("form.pdf"), formAndOutlinePdf()),
                 [&](PdfReaderViewController::OpenResult) { opened = true; });
    EXPECT_FALSE(reader->isContentDrawn()); // still opening
    EXPECT_FALSE(root.isContentDrawnWithPresented());
    ASSERT_TRUE(waitUntil([&] { return opened; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return root.isContentDrawnWithPresented(); }, 20000));
    EXPECT_TRUE(reader->pageView()->isPageRendered(0));
    EXPECT_GE(drawnSignals, 1);
    EXPECT_EQ(reader->pageView()->pageCount(), 3);
    EXPECT_TRUE(reader->isOutlineVisible());
    EXPECT_EQ(child<QLineEdit>(reader, "pdfPageField")->text(), QStringLiteral("1"));
    EXPECT_EQ(child<QLabel>(reader, "pdfPageCount")->text(), QStringLiteral("of 3"));
    // A screen that failed to open has nothing more to draw.
    PdfReaderViewController broken;
    bool answered = false;
    broken.open(makeFile(QStringLiteral("broken.pdf"), "not a pdf"), [&](PdfReaderViewController::OpenResult) {
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 20000));
    EXPECT_TRUE(broken.isContentDrawn());
    root.dismiss(false);
}
