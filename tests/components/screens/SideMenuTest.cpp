/*
 * Tests the side menu container on the fixture's window. Presenting slides the menu in flush with
 * the left edge and narrower than the window. A tap on the overlay or Esc closes it. A pan from
 * the left edge opens the menu only when dragged past half its width. The overlay's backdrop
 * picture still shows the content's rows. Each test hands new content and menu screens to a
 * container on the stack and clears the window's root controller before that container is
 * destroyed.
 */
#include "UiTestSupport.h"

#include "components/sidemenu/SideMenuController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ListView.h"

#include <QLabel>

#include <QTest>

using namespace platform;

TEST_F(ScreenTest, SideMenuSlidesInFromTheLeftAndCloses)
{
    auto *content = new RecordingScreen(QStringLiteral("content"));
    auto *menu = new RecordingScreen(QStringLiteral("menu"));
    SideMenuController container(content, menu);
    QStringList reports;
    container.willShowMenu = [&] { reports << QStringLiteral("willShow"); };
    container.didShowMenu = [&] { reports << QStringLiteral("didShow"); };
    container.didHideMenu = [&] { reports << QStringLiteral("didHide"); };
    showRoot(&container);
    EXPECT_TRUE(content->isOnScreen());
    EXPECT_FALSE(menu->isOnScreen());
    EXPECT_FALSE(container.isMenuVisible());

    container.presentMenu(true);
    EXPECT_TRUE(container.isMenuVisible());
    EXPECT_TRUE(menu->isOnScreen());
    EXPECT_DOUBLE_EQ(container.reveal(), 1.0);
    // If the menu's top-left in window coordinates is not at x = 0, the rectangle stays empty,
    // with width 0, so the width check below fails.
    const QRect menuRect = menu->view()->mapTo(window.get(), QPoint(0, 0)).x() == 0
        ? QRect(menu->view()->mapTo(window.get(), QPoint(0, 0)), menu->view()->size())
        : QRect();
    EXPECT_EQ(menuRect.left(), 0) << "flush with the left edge";
    EXPECT_EQ(menuRect.width(), container.menuWidth());
    EXPECT_LT(container.menuWidth(), window->width());

    // A tap on the blurred part closes it.
    QWidget *overlay = container.view()->findChild<QWidget *>(QStringLiteral("sideMenuOverlay"));
    ASSERT_TRUE(overlay);
    // Clicks the overlay child 20 px from the window's right edge, the part the menu does not
    // cover.
    QTest::mouseClick(overlay->childAt(window->width() - 20, 300), Qt::LeftButton);
    EXPECT_FALSE(container.isMenuVisible());
    EXPECT_FALSE(menu->isOnScreen());
    EXPECT_FALSE(overlay->isVisible());
    // Only the three callbacks assigned above report, each once and in this order.
    EXPECT_EQ(reports, QStringList({"willShow", "didShow", "didHide"}));
    window->setRootViewController(nullptr);
}

TEST_F(ScreenTest, EdgePanOpensTheMenuPastHalfwayOnly)
{
    auto *content = new RecordingScreen;
    auto *menu = new RecordingScreen;
    SideMenuController container(content, menu);
    showRoot(&container);
    // Attached to the content view; its callback forwards each pan, cast to a pan recognizer, to
    // the container.
    new ScreenEdgePanGestureRecognizer(
        content->view(), [&](GestureRecognizer *g) { container.handlePan(static_cast<PanGestureRecognizer *>(g)); });
    auto drag = [&](int distance) {
        QWidget *v = content->view();
        QTest::mousePress(v, Qt::LeftButton, {}, QPoint(4, 200));
        // Presses 4 px from the left edge and moves in 8 px steps, each with a 30 ms delay.
        for (int x = 4; x <= 4 + distance; x += 8) {
            // Slow steps, so the release is no flick.
            QTest::mouseMove(v, QPoint(x, 200), 30);
        }
        QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(4 + distance, 200), 60);
    };
    // A quarter of the menu width falls short of halfway, so the menu springs back to a reveal of
    // 0; three quarters passes it and the menu opens fully.
    drag(container.menuWidth() / 4);
    EXPECT_FALSE(container.isMenuVisible());
    EXPECT_DOUBLE_EQ(container.reveal(), 0.0);
    drag(container.menuWidth() * 3 / 4);
    EXPECT_TRUE(container.isMenuVisible());
    EXPECT_DOUBLE_EQ(container.reveal(), 1.0);

    container.setPanGestureEnabled(false);
    // Closed without animation so the next drag starts from a reveal of 0; with panning off, even
    // a full-width drag leaves it closed.
    container.hideMenu(false);
    drag(container.menuWidth());
    EXPECT_FALSE(container.isMenuVisible());
    window->setRootViewController(nullptr);
}

TEST_F(ScreenTest, BlurredBackdropShowsTheRowsOfAListBehindTheMenu)
{
    // A list whose rows carry a line of dark text on their right, where the
    // menu leaves the backdrop in sight.
    struct Rows : CollectionDataSource {
        int numberOfRows(CollectionView *, int) override { return 30; }
        // Each cell gets one tagged label; the tag check keeps a reused cell from gaining a second
        // one.
        void configureCell(CollectionView *, Cell *cell, const IndexPath &p) override
        {
            cell->setTitle(QStringLiteral("row %1").arg(p.row));
            if (!cell->viewWithTag(5)) {
                auto *label = new QLabel(QStringLiteral("Quarterly figures"));
                QFont f = label->font();
                f.setPixelSize(16);
                label->setFont(f);
                label->setStyleSheet(QStringLiteral("color:black;"));
                cell->addTaggedSubview(5, label);
            }
        }
    };
    Rows rows;
    struct ListScreen : RecordingScreen {
        CollectionDataSource *source = nullptr;
        QWidget *loadView() override
        {
            auto *list = new ListView;
            list->setDataSource(source);
            list->reloadData();
            return list;
        }
    };
    auto *content = new ListScreen;
    content->source = &rows;
    auto *menu = new RecordingScreen;
    SideMenuController container(content, menu);
    showRoot(&container);
    // Lets the list lay out its rows before presenting, so the backdrop is taken from drawn
    // content.
    QCoreApplication::processEvents();
    container.presentMenu(false);
    QWidget *overlay = container.view()->findChild<QWidget *>(QStringLiteral("sideMenuOverlay"));
    ASSERT_TRUE(overlay);
    QLabel *backdrop = nullptr;
    // Keeps the last direct QLabel child of the overlay, used as the backdrop picture.
    for (QLabel *label : overlay->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        backdrop = label;
    ASSERT_TRUE(backdrop);
    // Scaled to the container's size so positions in container coordinates index straight into the
    // image.
    const QImage picture = backdrop->pixmap().toImage().scaled(container.view()->size());
    // Along the first row, through its text: the strokes stay darker than
    // the ground around them.
    QLabel *label = nullptr;
    for (QLabel *l : content->view()->findChildren<QLabel *>())
        if (!label && l->text() == QStringLiteral("Quarterly figures") && l->isVisible())
            label = l;
    ASSERT_TRUE(label);
    const QRect textRect(label->mapTo(container.view(), QPoint(0, 0)), label->size());
    int darkest = 255, lightest = 0;
    // Scans one row of pixels through the label's vertical centre, from 20 px before it to 20 px
    // past it; a grey spread above 40 means the dark text still shows through.
    for (int x = textRect.left() - 20; x < textRect.right() + 20; ++x) {
        const int grey = qGray(picture.pixel(x, textRect.center().y()));
        darkest = qMin(darkest, grey);
        lightest = qMax(lightest, grey);
    }
    EXPECT_GT(lightest - darkest, 40) << "the rows show through the blur";
    container.hideMenu(false);
    window->setRootViewController(nullptr);
}

TEST_F(ScreenTest, EscClosesTheOpenMenuAndTheKeyboardGoesBack)
{
    auto *content = new RecordingScreen(QStringLiteral("content"));
    auto *menu = new RecordingScreen(QStringLiteral("menu"));
    SideMenuController container(content, menu);
    showRoot(&container);
    auto *list = new ListView(content->view());
    list->setGeometry(0, 0, 300, 300);
    list->show();
    // Focus starts in the list so the test can check that it comes back there.
    list->setFocus();
    container.presentMenu(false);
    ASSERT_TRUE(container.isMenuVisible());
    QWidget *focus = window->focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_NE(focus, list) << "the keyboard went into the menu";
    // Esc goes to whichever widget in the menu took focus; it closes the menu and focus returns to
    // the list.
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(container.isMenuVisible());
    EXPECT_EQ(window->focusWidget(), list);
    window->setRootViewController(nullptr);
}
