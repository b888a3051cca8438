/*
 * Typed tests run each case on both ListView and GridView. The Source gives two sections, headers
 * and cells with detail, an accessory and a tagged badge, and logs select, deselect and long-press
 * events. The tests cover sections and rows, single selection, toggling during multi-selection
 * editing, right-click as a long press, and reloading. They also check that a press highlight ends
 * with the press and that mouse drags scroll with a pull-down past the top. Finally they check
 * that long names are elided in the middle, and that list rows share one height whatever the first
 * row shows.
 */
#include "UiTestSupport.h"

#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace platform;

namespace {

// Two sections of named rows, with a header and a tagged badge on each cell.
struct Source : CollectionDataSource, CollectionDelegate {
    // The sections are (a, b, c) and (d). Tests edit this directly and then call reloadData.
    QList<QStringList> sections{{"a", "b", "c"}, {"d"}};
    QStringList events;
    int numberOfSections(CollectionView *) override { return int(sections.size()); }
    int numberOfRows(CollectionView *, int s) override { return int(sections.at(s).size()); }
    void configureCell(CollectionView *, Cell *cell, const IndexPath &p) override
    {
        cell->setTitle(sections[p.section][p.row]);
        cell->setDetail(QStringLiteral("detail"));
        cell->setAccessory(Cell::Accessory::DisclosureIndicator);
        // Tag 7 is how the test finds the badge again through viewWithTag.
        cell->addTaggedSubview(7, new QLabel(QStringLiteral("badge")));
    }
    QWidget *headerView(CollectionView *, int s) override { return new QLabel(QStringLiteral("Section %1").arg(s)); }
    void didSelectRow(CollectionView *, const IndexPath &p) override
    {
        events << QStringLiteral("select %1.%2").arg(p.section).arg(p.row);
    }
    void didDeselectRow(CollectionView *, const IndexPath &p) override
    {
        events << QStringLiteral("deselect %1.%2").arg(p.section).arg(p.row);
    }
    void didLongPressRow(CollectionView *, const IndexPath &p, const QPoint &) override
    {
        events << QStringLiteral("long %1.%2").arg(p.section).arg(p.row);
    }
};

} // namespace

// An empty fixture whose only purpose is to carry the view type into the typed tests.
template <typename View> class CollectionTest : public ScreenTest {};
using Views = ::testing::Types<ListView, GridView>;
TYPED_TEST_SUITE(CollectionTest, Views);

TYPED_TEST(CollectionTest, RowsSectionsSelectionAndLongPress)
{
    Source source;
    TypeParam view(this->window.get());
    view.setDataSource(&source);
    view.setDelegate(&source);
    view.resize(400, 500);
    view.reloadData();
    this->window->makeKeyAndVisible();
    view.show();
    QCoreApplication::processEvents();

    ASSERT_EQ(view.numberOfSections(), 2);
    EXPECT_EQ(view.numberOfRows(0), 3);
    EXPECT_EQ(qobject_cast<QLabel *>(view.headerViewForSection(1))->text(), QStringLiteral("Section 1"));
    Cell *b = view.cellForRow({0, 1});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title(), QStringLiteral("b"));
    EXPECT_EQ(qobject_cast<QLabel *>(b->viewWithTag(7))->text(), QStringLiteral("badge"));

    // Single selection: a tap selects and replaces the previous selection.
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(view.cellForRow({1, 0}), Qt::LeftButton);
    EXPECT_EQ(source.events, QStringList({"select 0.1", "select 1.0"}));
    EXPECT_EQ(view.selectedIndexPaths(), QList<IndexPath>({{1, 0}}));

    // Editing with multiple selection: taps toggle.
    view.setAllowsMultipleSelectionDuringEditing(true);
    // Entering editing clears the earlier selection of 1.0. Clicking 0.0 twice then toggles it off
    // with a "deselect" event, leaving only 0.2.
    view.setEditing(true);
    EXPECT_TRUE(view.selectedIndexPaths().isEmpty()) << "entering editing keeps nothing selected from before";
    source.events.clear();
    QTest::mouseClick(view.cellForRow({0, 0}), Qt::LeftButton);
    QTest::mouseClick(view.cellForRow({0, 2}), Qt::LeftButton);
    QTest::mouseClick(view.cellForRow({0, 0}), Qt::LeftButton);
    EXPECT_EQ(source.events, QStringList({"select 0.0", "select 0.2", "deselect 0.0"}));
    EXPECT_EQ(view.selectedIndexPaths(), QList<IndexPath>({{0, 2}}));
    // Leaving editing also clears the multi-selection.
    view.setEditing(false);
    EXPECT_TRUE(view.selectedIndexPaths().isEmpty());

    // A right click is the long press; it does not select.
    source.events.clear();
    QTest::mouseClick(view.cellForRow({0, 2}), Qt::RightButton);
    EXPECT_EQ(source.events, QStringList({"long 0.2"}));

    // Reloading rebuilds from the source.
    source.sections[0].removeFirst();
    view.reloadData();
    EXPECT_EQ(view.numberOfRows(0), 2);
    EXPECT_EQ(view.cellForRow({0, 0})->title(), QStringLiteral("b"));
}

TYPED_TEST(CollectionTest, PressHighlightLastsOnlyAsLongAsThePress)
{
    Source source;
    TypeParam view(this->window.get());
    view.setDataSource(&source);
    view.setDelegate(&source);
    view.setAllowsMultipleSelectionDuringEditing(true);
    view.resize(400, 500);
    view.reloadData();
    this->window->makeKeyAndVisible();
    view.show();
    QCoreApplication::processEvents();
    // Collects the titles of all highlighted Cell children, not only the visible ones, so a stale
    // highlight anywhere is caught.
    auto highlighted = [&] {
        QStringList out;
        for (Cell *cell : view.template findChildren<Cell *>())
            if (cell->isHighlighted())
                out << cell->title();
        return out;
    };

    // A tap: highlighted while down, not after.
    Cell *b = view.cellForRow({0, 1});
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->isHighlighted());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(highlighted().isEmpty());
    // The tap above selected row 1. Clearing the selection and the events keeps the long-press
    // checks independent of it.
    view.deselectAll();
    source.events.clear();

    // A held press: the highlight ends when the long press is recognised,
    // and the release is no tap.
    Cell *a = view.cellForRow({0, 0});
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(a->isHighlighted());
    // Waits for up to 3000 ms for the long press to be reported while the button is still held
    // down.
    ASSERT_TRUE(waitUntil([&] { return !source.events.isEmpty(); }, 3000));
    EXPECT_FALSE(a->isHighlighted()) << "a recognised long press is no longer a press";
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(source.events, QStringList({"long 0.0"})) << "the release after a long press is no tap";
    EXPECT_TRUE(highlighted().isEmpty());

    // Nothing stays with the position: not after a reload with other
    // contents, not in editing mode (where a highlight would look selected).
    source.sections[0] = QStringList({"z", "y", "x"});
    view.reloadData();
    QCoreApplication::processEvents();
    EXPECT_TRUE(highlighted().isEmpty()) << highlighted().join(", ").toStdString();
    view.setEditing(true);
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_TRUE(view.selectedIndexPaths().isEmpty());
}

TYPED_TEST(CollectionTest, MouseDragScrollsAndPullsDownAtTheTop)
{
    Source source;
    source.sections = {QStringList()};
    for (int i = 0; i < 200; ++i)
        source.sections[0] << QStringLiteral("row %1").arg(i);
    TypeParam view(this->window.get());
    view.setDataSource(&source);
    view.setDelegate(&source);
    view.resize(400, 500);
    view.reloadData();
    this->window->makeKeyAndVisible();
    view.show();
    QCoreApplication::processEvents();
    QSignalSpy ended(&view, &CollectionView::didEndDragging);
    auto drag = [&](int dy) {
        // Takes the third visible row. The press goes to the cell, but the moves and the release
        // go to the viewport, because the row scrolls away from under the pointer.
        Cell *cell = view.cellForRow(view.indexPathsForVisibleRows().value(2));
        EXPECT_TRUE(cell);
        if (!cell)
            return;
        // The pointer moves over the screen; the row under it moves away.
        QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(20, 20));
        const QPoint start = cell->mapTo(view.viewport(), QPoint(20, 20));
        // Ten equal steps, for example -15 px each for -150.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view.viewport(), start + QPoint(0, dy * step / 10));
        EXPECT_FALSE(cell->isHighlighted()) << "a drag is no press on the row";
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, start + QPoint(0, dy));
    };

    // Up by 150 points: the content follows the finger.
    drag(-150);
    EXPECT_EQ(view.verticalScrollBar()->value(), 150);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.at(0).at(0).toInt(), 150);
    EXPECT_TRUE(source.events.isEmpty()) << "a drag selects nothing";

    // Down past the top: the content is pulled at half the distance, and the
    // drag ends above the top; at rest it is back.
    drag(250);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended.at(1).at(0).toInt(), -50);
    EXPECT_EQ(view.pullDistance(), 0);
    EXPECT_TRUE(source.events.isEmpty());
}

TYPED_TEST(CollectionTest, LongNamesAreElidedInTheMiddleKeepingTheExtension)
{
    const QString name = QStringLiteral("A report with a very long name that goes on and on and on, final version.pdf");
    Source source;
    source.sections = {QStringList({name})};
    TypeParam view(this->window.get());
    view.setDataSource(&source);
    // A 260 px width is too narrow for the name, which forces elision.
    view.resize(260, 400);
    view.reloadData();
    this->window->makeKeyAndVisible();
    view.show();
    QCoreApplication::processEvents();
    Cell *cell = view.cellForRow({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), name) << "the full name stays the cell's title";
    const QString shown = cell->titleLabel()->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf"))) << shown.toStdString();
    const QFontMetrics fm(cell->titleLabel()->font());
    // The shown text may wrap over several lines, and each line must fit within the label's
    // contents width.
    for (const QString &line : shown.split(QLatin1Char('\n')))
        EXPECT_LE(fm.horizontalAdvance(line), cell->titleLabel()->contentsRect().width()) << line.toStdString();
}

TEST_F(ScreenTest, ListRowsAreOneHeightWhateverTheFirstRowShows)
{
    // A row with a two-line detail first, or one without any detail: the
    // rows of the list are as high either way.
    struct Details : CollectionDataSource {
        QStringList details;
        int numberOfRows(CollectionView *, int) override { return int(details.size()); }
        void configureCell(CollectionView *, Cell *cell, const IndexPath &p) override
        {
            cell->setTitle(QStringLiteral("entry %1").arg(p.row));
            cell->setDetail(details.at(p.row));
            cell->detailLabel()->setWordWrap(true);
        }
    };
    // The first source starts with a two-line wrapping detail and the second with no detail. If
    // the first row set the height of every row, the two lists would differ.
    Details withLongDetail, withoutDetail;
    withLongDetail.details = {QStringLiteral("12 Items, updated 3 March 2024 at 14:05\nDownloaded, not current"),
                              QString()};
    withoutDetail.details = {QString(), QStringLiteral("3 KB")};
    ListView first(window.get()), second(window.get());
    first.setDataSource(&withLongDetail);
    second.setDataSource(&withoutDetail);
    for (ListView *list : {&first, &second}) {
        list->resize(400, 300);
        list->reloadData();
    }
    window->makeKeyAndVisible();
    EXPECT_EQ(first.effectiveRowHeight(), second.effectiveRowHeight());
    // Row 1 is compared as well, so the shared height covers later rows and not only the first.
    EXPECT_EQ(first.rectForRow({0, 1}).height(), second.rectForRow({0, 1}).height());
}
