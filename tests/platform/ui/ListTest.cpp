#include "UiTestSupport.h"

#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"

#include <QLabel>
#include <QTest>

using namespace platform;

namespace {

// Two sections of named rows, with a header and a tagged badge on each cell.
struct Source : CollectionDataSource, CollectionDelegate {
    QList<QStringList> sections{{"a", "b", "c"}, {"d"}};
    QStringList events;
    int numberOfSections(CollectionView *) override { return int(sections.size()); }
    int numberOfRows(CollectionView *, int s) override { return int(sections.at(s).size()); }
    void configureCell(CollectionView *, Cell *cell, const IndexPath &p) override
    {
        cell->setTitle(sections[p.section][p.row]);
        cell->setDetail(QStringLiteral("detail"));
        cell->setAccessory(Cell::Accessory::DisclosureIndicator);
        cell->addTaggedSubview(7, new QLabel(QStringLiteral("badge")));
    }
    QWidget *headerView(CollectionView *, int s) override { return new QLabel(QStringLiteral("Section %1").arg(s)); }
    void didSelectRow(CollectionView *, const IndexPath &p) override { events << QStringLiteral("select %1.%2").arg(p.section).arg(p.row); }
    void didDeselectRow(CollectionView *, const IndexPath &p) override { events << QStringLiteral("deselect %1.%2").arg(p.section).arg(p.row); }
    void didLongPressRow(CollectionView *, const IndexPath &p, const QPoint &) override { events << QStringLiteral("long %1.%2").arg(p.section).arg(p.row); }
};

} // namespace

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
    view.setEditing(true);
    EXPECT_TRUE(view.selectedIndexPaths().isEmpty()) << "entering editing keeps nothing selected from before";
    source.events.clear();
    QTest::mouseClick(view.cellForRow({0, 0}), Qt::LeftButton);
    QTest::mouseClick(view.cellForRow({0, 2}), Qt::LeftButton);
    QTest::mouseClick(view.cellForRow({0, 0}), Qt::LeftButton);
    EXPECT_EQ(source.events, QStringList({"select 0.0", "select 0.2", "deselect 0.0"}));
    EXPECT_EQ(view.selectedIndexPaths(), QList<IndexPath>({{0, 2}}));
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

TYPED_TEST(CollectionTest, HeldPressIsALongPress)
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
    Cell *a = view.cellForRow({0, 0});
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(waitUntil([&] { return !source.events.isEmpty(); }, 3000));
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(source.events, QStringList({"long 0.0"})) << "the release after a long press is no tap";
}
