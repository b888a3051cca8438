// Large lists and grids: cells exist only around the viewport and are
// reused as it scrolls.

#include "UiTestSupport.h"

#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"

#include <QScrollBar>
#include <QTest>

using namespace platform;

namespace {

// Rows named "row N"; counts what it is asked to configure.
struct BigSource : CollectionDataSource, CollectionDelegate {
    // Ten thousand rows by default; tests lower this and reload to shrink the list.
    int rows = 10000;
    // Number of configureCell calls, used to prove that rows out of sight were never asked for.
    int configured = 0;
    QString prefix = QStringLiteral("row");
    QList<IndexPath> selected;
    int numberOfRows(CollectionView *, int) override { return rows; }
    // Titles come from prefix and row, so a cell that shows the wrong row or missed a reload shows
    // it in its title.
    void configureCell(CollectionView *, Cell *cell, const IndexPath &p) override
    {
        ++configured;
        cell->setTitle(QStringLiteral("%1 %2").arg(prefix).arg(p.row));
    }
    void didSelectRow(CollectionView *, const IndexPath &p) override { selected << p; }
};

// Every live cell shows its own row and the view's selection of it.
::testing::AssertionResult cellsMatchRows(const CollectionView &view)
{
    // Checks only rows in view. The check fails, naming the row, if a cell is missing, carries
    // another row's index or title, or has a selection mark that differs from the view's own list.
    const QList<IndexPath> selection = view.selectedIndexPaths();
    for (const IndexPath &p : view.indexPathsForVisibleRows()) {
        Cell *cell = view.cellForRow(p);
        if (!cell)
            return ::testing::AssertionFailure() << "no cell for visible row " << p.row;
        if (cell->indexPath() != p || cell->title() != QStringLiteral("row %1").arg(p.row))
            return ::testing::AssertionFailure() << "row " << p.row << " shows " << cell->title().toStdString();
        if (cell->isSelected() != selection.contains(p))
            return ::testing::AssertionFailure() << "row " << p.row << " has a stale selection";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Each test runs once on ListView and once on GridView.
template <typename View> class VirtualCollectionTest : public ScreenTest {
protected:
    void show(View &view, BigSource &source)
    {
        view.setDataSource(&source);
        view.setDelegate(&source);
        view.resize(400, 500);
        this->window->makeKeyAndVisible();
        view.show();
        view.reloadData();
        QCoreApplication::processEvents();
    }
    // Counts every Cell child, whether laid out or held for reuse, so the count bounds the whole
    // pool. The template keyword is needed because View is a dependent type.
    static int cellCount(const View &view) { return int(view.template findChildren<Cell *>().size()); }
};
using Views = ::testing::Types<ListView, GridView>;
TYPED_TEST_SUITE(VirtualCollectionTest, Views);

TYPED_TEST(VirtualCollectionTest, OnlyAScreenfulOfCellsExistsWhileScrollingToTheEnd)
{
    BigSource source;
    TypeParam view(this->window.get());
    this->show(view, source);

    EXPECT_EQ(view.numberOfRows(0), 10000);
    EXPECT_GT(this->cellCount(view), 0);
    EXPECT_LE(this->cellCount(view), 200);
    EXPECT_LE(source.configured, 200) << "rows out of sight are not configured";
    EXPECT_FALSE(view.cellForRow({0, 9999}));
    ASSERT_FALSE(view.indexPathsForVisibleRows().isEmpty());
    EXPECT_EQ(view.indexPathsForVisibleRows().first(), IndexPath({0, 0}));
    EXPECT_TRUE(cellsMatchRows(view));

    // Step through the whole content: cells are handed on, never piled up.
    QScrollBar *bar = view.verticalScrollBar();
    // 10000 / 4 * 100 is 250000, a lower bound the scroll range must pass if every row counts in
    // the content height.
    EXPECT_GT(bar->maximum(), 10000 / 4 * 100) << "the content is as tall as all rows";
    // Steps of a seventh of the range visit seven or eight positions, and at each one the cells
    // must still show their own rows.
    for (int value = 0; value < bar->maximum(); value += bar->maximum() / 7) {
        bar->setValue(value);
        EXPECT_TRUE(cellsMatchRows(view)) << "at " << value;
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_LE(this->cellCount(view), 200);
    ASSERT_FALSE(view.indexPathsForVisibleRows().isEmpty());
    EXPECT_EQ(view.indexPathsForVisibleRows().last(), IndexPath({0, 9999}));
    EXPECT_TRUE(cellsMatchRows(view));
    // Row 0 has no cell once the end is in view, because its cell was handed on to later rows.
    EXPECT_FALSE(view.cellForRow({0, 0}));

    // A recycled cell reports taps for the row it shows now.
    Cell *last = view.cellForRow({0, 9999});
    ASSERT_TRUE(last);
    // Clicking the cell that now shows row 9999 must report row 9999, not the row that cell showed
    // first.
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(source.selected, QList<IndexPath>({{0, 9999}}));

    // Back to the top by row, from far away.
    view.scrollToRow({0, 3});
    EXPECT_TRUE(view.indexPathsForVisibleRows().contains(IndexPath({0, 3})));
    EXPECT_TRUE(cellsMatchRows(view));
}

TYPED_TEST(VirtualCollectionTest, SelectionLivesInTheViewNotInRecycledCells)
{
    BigSource source;
    TypeParam view(this->window.get());
    // Multiple selection while editing lets both rows be selected at once; tapRow then toggles a
    // row.
    view.setAllowsMultipleSelectionDuringEditing(true);
    this->show(view, source);
    view.setEditing(true);

    view.tapRow({0, 1});
    // Selected while far from the viewport, so no cell holds its mark and the view itself must
    // remember it.
    view.selectRow({0, 9000}); // out of sight
    ASSERT_TRUE(view.cellForRow({0, 1}));
    EXPECT_TRUE(view.cellForRow({0, 1})->isSelected());

    view.scrollToRow({0, 9000});
    EXPECT_FALSE(view.cellForRow({0, 1})) << "row 1's cell went to other rows";
    ASSERT_TRUE(view.cellForRow({0, 9000}));
    EXPECT_TRUE(view.cellForRow({0, 9000})->isSelected());
    EXPECT_TRUE(cellsMatchRows(view)) << "the cell that showed row 1 does not carry its selection along";

    view.tapRow({0, 9000}); // toggles off
    // Back at the top, the reused cell for row 1 must show its selection again from the view's
    // record.
    view.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(view.cellForRow({0, 1}));
    EXPECT_TRUE(view.cellForRow({0, 1})->isSelected());
    EXPECT_EQ(view.selectedIndexPaths(), QList<IndexPath>({{0, 1}}));
    EXPECT_TRUE(cellsMatchRows(view));

    // A reload that drops rows drops their selection; one that keeps them keeps it.
    source.rows = 100;
    // With 100 rows, row 1 still exists and stays selected. With one row only row 0 is left, so
    // the selection empties.
    view.reloadData();
    EXPECT_EQ(view.selectedIndexPaths(), QList<IndexPath>({{0, 1}}));
    EXPECT_TRUE(view.cellForRow({0, 1})->isSelected());
    source.rows = 1;
    view.reloadData();
    EXPECT_TRUE(view.selectedIndexPaths().isEmpty());
}

TYPED_TEST(VirtualCollectionTest, ReloadingRowsTouchesOnlyCellsInSight)
{
    BigSource source;
    TypeParam view(this->window.get());
    this->show(view, source);

    source.prefix = QStringLiteral("new");
    const int before = source.configured;
    // Row 5000 is out of sight, row 10000 is one past the last row 9999, and section 3 does not
    // exist, so none of them may be configured.
    view.reloadRows({{0, 5000}, {0, 10000}, {3, 0}});
    EXPECT_EQ(source.configured, before) << "rows out of sight and rows that do not exist are skipped";
    view.reloadRows({{0, 0}});
    EXPECT_EQ(view.cellForRow({0, 0})->title(), QStringLiteral("new 0"));

    // Scrolled near the end, a reload with fewer rows leaves no cell past them.
    view.scrollToRow({0, 9999});
    source.prefix = QStringLiteral("row");
    source.rows = 50;
    // The list drops from 10000 rows to 50 while scrolled to the end. The scroll value must fall
    // within the new range, and no cell for row 50 or later may remain.
    view.reloadData();
    QCoreApplication::processEvents();
    EXPECT_LE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_FALSE(view.cellForRow({0, 50}));
    ASSERT_FALSE(view.indexPathsForVisibleRows().isEmpty());
    EXPECT_LT(view.indexPathsForVisibleRows().last().row, 50);
    EXPECT_TRUE(cellsMatchRows(view));
}
