/*
 * Checks the view-controller layer inside ScreenTest's window: lazy view loading, modal
 * presentation and its placement for each device idiom, navigation stacks with their bar, tab
 * bars, storyboard factories and icon-font drawing. RecordingScreen logs its lifecycle calls, and
 * most tests compare that log with an exact list, so any change in when or in what order
 * appearance callbacks fire shows up as a failed list. Tests that install a controller living on
 * the stack clear the window's root with setRootViewController(nullptr) at their end, while that
 * controller still exists. Device idiom is global state, and the placement test sets it back to
 * Pad before returning.
 */
#include "UiTestSupport.h"

#include "platform/foundation/Device.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

#include <QAbstractButton>
#include <QTest>

using namespace platform;

// Construction alone does not create the view; showRoot causes the load and then the two
// appearance calls, in that order.
TEST_F(ScreenTest, ViewLoadsOnFirstUseAndAppearsWithTheWindow)
{
    auto root = std::make_unique<RecordingScreen>();
    EXPECT_FALSE(root->isViewLoaded());
    showRoot(root.get());
    EXPECT_EQ(root->calls, QStringList({"load", "willAppear", "didAppear"}));
    EXPECT_TRUE(root->isOnScreen());
    EXPECT_EQ(root->window(), window.get());
}

TEST_F(ScreenTest, FullScreenPresentationCoversThePresenterAndDismissRunsCompletion)
{
    auto root = std::make_unique<RecordingScreen>();
    showRoot(root.get());
    root->calls.clear();
    // A QPointer lets the test see the sheet being deleted after dismissal without holding a
    // dangling pointer.
    QPointer<RecordingScreen> sheet = new RecordingScreen;
    bool presented = false;
    // Although animated is true, the completion has already run when present returns, as the next
    // check requires.
    ASSERT_TRUE(root->present(sheet, true, [&] { presented = true; }));
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), root.get());
    // A full-screen presentation takes the presenter off screen, so the root receives both
    // disappear callbacks.
    EXPECT_EQ(root->calls, QStringList({"willDisappear", "didDisappear"}));
    EXPECT_EQ(sheet->calls, QStringList({"load", "willAppear", "didAppear"}));
    EXPECT_EQ(sheet->view()->geometry(), window->rect());

    // A second presentation from the same screen is refused.
    auto *other = new RecordingScreen;
    // Refused because root is already presenting sheet; the test still owns other and deletes it
    // itself.
    EXPECT_FALSE(root->present(other, false));
    delete other;

    bool dismissed = false;
    // The presented screen dismisses itself here rather than being dismissed by its presenter; the
    // completion still runs.
    sheet->dismiss(true, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(root->isOnScreen());
    // mid(3) skips the load, willAppear and didAppear entries logged during presentation.
    EXPECT_EQ(sheet->calls.mid(3), QStringList({"willDisappear", "didDisappear"}));
    // A presented screen without a parent goes once dismissed.
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull(); }, 2000));
}

TEST_F(ScreenTest, FormSheetAndPopoverPlacement)
{
    Device::setIdiom(Device::Idiom::Pad);
    auto root = std::make_unique<RecordingScreen>();
    showRoot(root.get());
    auto *anchor = new QWidget(root->view());
    // The anchor covers y from 20 to 49, since a QRect's bottom is top + height − 1. A popover
    // below it must therefore start at 50 or lower.
    anchor->setGeometry(700, 20, 40, 30);
    anchor->show();

    auto *popover = new RecordingScreen;
    popover->setModalPresentationStyle(ViewController::PresentationStyle::Popover);
    popover->setPopoverSource(anchor);
    popover->setPreferredContentSize(QSize(200, 150));
    ASSERT_TRUE(root->present(popover, false));
    const QRect r = popover->view()->geometry();
    EXPECT_EQ(r.size(), QSize(200, 150));
    EXPECT_GE(r.top(), 50) << "below its anchor";
    // The anchor sits near the right edge, so the 200-wide popover has to be kept inside the
    // window's width.
    EXPECT_LE(r.right(), window->width());
    root->dismiss(false);
    EXPECT_FALSE(root->presentedViewController());

    auto *form = new RecordingScreen;
    form->setModalPresentationStyle(ViewController::PresentationStyle::FormSheet);
    form->setPreferredContentSize(QSize(300, 200));
    ASSERT_TRUE(root->present(form, false));
    // The form sheet keeps its preferred size at a fixed origin; this expected rect is tied to the
    // window's size and must change if the window does.
    EXPECT_EQ(form->view()->geometry(), QRect(250, 200, 300, 200));
    // Unlike a full-screen presentation, a form sheet does not send the presenter its disappear
    // calls.
    EXPECT_TRUE(root->isOnScreen()) << "a form sheet leaves its presenter on screen";
    root->dismiss(false);

    // On a phone a form sheet covers the window.
    Device::setIdiom(Device::Idiom::Phone);
    // No preferred size is set here; on a phone the form sheet fills the window whatever its size.
    auto *phoneForm = new RecordingScreen;
    phoneForm->setModalPresentationStyle(ViewController::PresentationStyle::FormSheet);
    ASSERT_TRUE(root->present(phoneForm, false));
    EXPECT_EQ(phoneForm->view()->geometry(), window->rect());
    root->dismiss(false);
    // Sets the global idiom back for later tests. A failing ASSERT above returns early and skips
    // this line.
    Device::setIdiom(Device::Idiom::Pad);
}

TEST_F(ScreenTest, NavigationStackPushPopAndBar)
{
    auto *first = new RecordingScreen(QStringLiteral("Documents"));
    // first becomes the root of the stack; nav lives on the stack, hence the reset at the end.
    NavigationController nav(first);
    showRoot(&nav);
    NavigationBar *bar = nav.navigationBar();
    EXPECT_EQ(bar->titleText(), QStringLiteral("Documents"));
    // The root screen has nothing to go back to, so the bar shows no back button.
    EXPECT_EQ(bar->backButton(), nullptr);

    int pressed = 0;
    auto *second = new RecordingScreen(QStringLiteral("Folder"));
    second->navigationItem()->setRightBarButtonItem(new BarButtonItem(
        QStringLiteral("Edit"), [&](BarButtonItem *) { ++pressed; }, second));
    first->calls.clear();
    nav.pushViewController(second, true);
    EXPECT_EQ(nav.topViewController(), second);
    EXPECT_EQ(second->navigationController(), &nav);
    EXPECT_EQ(first->calls, QStringList({"willDisappear", "didDisappear"}));
    EXPECT_EQ(second->calls, QStringList({"load", "willAppear", "didAppear"}));
    EXPECT_EQ(bar->titleText(), QStringLiteral("Folder"));
    ASSERT_NE(bar->backButton(), nullptr);
    // The back button's text includes the title of the screen below.
    EXPECT_TRUE(bar->backButton()->text().contains(QStringLiteral("Documents")));
    ASSERT_EQ(bar->rightButtons().size(), 1);
    QTest::mouseClick(bar->rightButtons().first(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    second->navigationItem()->rightBarButtonItems().first()->setEnabled(false);
    // A disabled item's trigger() returns false and does not run the handler, so pressed stays 1.
    EXPECT_FALSE(second->navigationItem()->rightBarButtonItems().first()->trigger());
    EXPECT_EQ(pressed, 1);

    auto *third = new RecordingScreen(QStringLiteral("Sub"));
    nav.pushViewController(third, false);
    // The back button pops one screen.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(nav.topViewController(), second);
    nav.pushViewController(new RecordingScreen(QStringLiteral("Again")), false);
    // The back button already popped third, so only "Again" and second are popped here, which
    // makes 2.
    const auto popped = nav.popToRootViewController(false);
    EXPECT_EQ(popped.size(), 2);
    EXPECT_EQ(nav.viewControllers(), QList<ViewController *>({first}));
    EXPECT_TRUE(first->isOnScreen());
    // Popping at the root returns nullptr and leaves the one-screen stack as it was.
    EXPECT_EQ(nav.popViewController(false), nullptr) << "the root stays";
    window->setRootViewController(nullptr);
}

TEST_F(ScreenTest, TabsShowTheSelectedChildWithItemsAndAccessibility)
{
    TabBarController tabs;
    auto *a = new RecordingScreen(QStringLiteral("A"));
    auto *b = new RecordingScreen(QStringLiteral("B"));
    a->tabBarItem()->setAccessibilityLabel(QStringLiteral("Local"));
    a->tabBarItem()->setAccessibilityHint(QStringLiteral("Shows local files."));
    tabs.setViewControllers({a, b});
    showRoot(&tabs);
    EXPECT_EQ(tabs.selectedIndex(), 0);
    EXPECT_TRUE(a->isOnScreen());
    EXPECT_FALSE(b->isOnScreen());
    // b's view may already be loaded, but b must not have been told it will appear while it is not
    // selected.
    EXPECT_FALSE(b->isViewLoaded() && b->calls.contains(QStringLiteral("willAppear")));

    const auto buttons = tabs.tabBar()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    // The tab item's accessibility label and hint become the button's accessibleName and
    // accessibleDescription.
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Local"));
    EXPECT_EQ(buttons[0]->accessibleDescription(), QStringLiteral("Shows local files."));
    // The items fill the bar in equal parts.
    EXPECT_EQ(buttons[0]->width() + buttons[1]->width(), tabs.tabBar()->width());

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(tabs.selectedIndex(), 1);
    EXPECT_TRUE(b->isOnScreen());
    // Only the last two entries are compared, because a's log also holds its earlier load and
    // appear calls.
    EXPECT_EQ(a->calls.mid(a->calls.size() - 2), QStringList({"willDisappear", "didDisappear"}));
    // A QRect's bottom is y + height − 1, so this means the tab bar sits flush with the bottom of
    // the view.
    EXPECT_EQ(tabs.tabBarFrame().bottom(), tabs.view()->height() - 1);
    window->setRootViewController(nullptr);
}

TEST_F(ScreenTest, StoryboardMakesScreensByIdentifier)
{
    // The factory is stored under the pair of storyboard name and identifier, and it runs again
    // for each instantiation.
    Storyboard::registerScreen(QStringLiteral("Test"), QStringLiteral("Screen"), [] {
        auto *vc = new RecordingScreen(QStringLiteral("made"));
        vc->setRestorationIdentifier(QStringLiteral("Screen"));
        return vc;
    });
    std::unique_ptr<ViewController> a(
        Storyboard(QStringLiteral("Test")).instantiateViewController(QStringLiteral("Screen")));
    std::unique_ptr<ViewController> b(
        Storyboard(QStringLiteral("Test")).instantiateViewController(QStringLiteral("Screen")));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get()) << "a new screen each time";
    EXPECT_EQ(a->title(), QStringLiteral("made"));
    // An unknown identifier gives nullptr, and so does a known identifier under another storyboard
    // name.
    EXPECT_EQ(Storyboard(QStringLiteral("Test")).instantiateViewController(QStringLiteral("Nope")), nullptr);
    EXPECT_EQ(Storyboard(QStringLiteral("Other")).instantiateViewController(QStringLiteral("Screen")), nullptr);
}

TEST(IconFontTest, DrawsTheGlyphOfACodePoint)
{
    // A missing font makes the test fail rather than be skipped.
    ASSERT_TRUE(IconFont::isAvailable()) << "run scripts/setup to install the icon font";
    EXPECT_TRUE(IconFont::fontPath().endsWith(QStringLiteral("ionicons.ttf")));
    const QImage folder = IconFont::image(0xF434, 32, Qt::black, QSize(44, 44)).toImage();
    const QImage cloud = IconFont::image(0xF409, 32, Qt::black, QSize(44, 44)).toImage();
    // Asking for 44 by 44 gives an 88 by 88 image.
    EXPECT_EQ(folder.size(), QSize(88, 88)) << "drawn at twice the size for sharpness";
    // Counts the pixels that are more than half opaque (alpha above 128).
    auto inked = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) > 128;
        return n;
    };
    // More than 200 of the 7744 pixels must be inked, so a blank or nearly blank image fails.
    EXPECT_GT(inked(folder), 200);
    EXPECT_GT(inked(cloud), 200);
    // Two different code points must give different images, so the code point is really used.
    EXPECT_NE(folder, cloud);
}
