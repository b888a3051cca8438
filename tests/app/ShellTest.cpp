#include "ShellFixture.h"

#include "app/PreferenceKeys.h"
#include "components/passcode/PasscodeLock.h"
#include "components/passcode/PasscodeViewController.h"
#include "components/sidemenu/SideMenuController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace platform;

TEST_F(ShellTest, StartUpBuildsTheWindowWithTheSideMenuAroundTheTabScreen)
{
    launch();
    auto *menu = qobject_cast<SideMenuController *>(app->window()->rootViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->contentViewController(), tab);
    EXPECT_EQ(menu->menuViewController(), app->settingsController());
    EXPECT_FALSE(menu->isMenuVisible());
    EXPECT_TRUE(app->window()->isKeyWindow());
    EXPECT_TRUE(tab->isOnScreen());

    ASSERT_EQ(tab->viewControllers().size(), 2);
    EXPECT_EQ(tab->selectedIndex(), 1) << "iCloud is selected at start";
    struct Tab { QString label; QString hint; int offset; };
    const Tab expected[2] = {{"Brevane", "Brevane Tab, shows the Local Documents in Brevane.", -10},
                             {"iCloud Drive", "iCloud Drive Tab, shows the Documents in iCloud Drive for Brevane.", 10}};
    for (int i = 0; i < 2; ++i) {
        auto *nav = qobject_cast<NavigationController *>(tab->viewControllers().at(i));
        ASSERT_TRUE(nav);
        EXPECT_TRUE(nav->topViewController()->isViewLoaded()) << "both browsers exist from the start";
        EXPECT_EQ(tab->getViewControllerAtIndex(i), nav->topViewController());
        TabBarItem *item = nav->tabBarItem();
        EXPECT_EQ(item->accessibilityLabel(), expected[i].label);
        EXPECT_EQ(item->accessibilityHint(), expected[i].hint);
        EXPECT_EQ(item->titleOffset(), expected[i].offset);
        EXPECT_FALSE(item->image().isNull());
        EXPECT_EQ(tab->tabBar()->buttons().at(i)->accessibleDescription(), expected[i].hint);
    }
    EXPECT_FALSE(tab->tabBar()->isTranslucent());
    EXPECT_EQ(tab->getCurrentViewController(), tab->getViewControllerAtIndex(1));
    EXPECT_EQ(tab->view()->findChildren<QPushButton *>(QStringLiteral("centerButton")).size(), 1);
    EXPECT_EQ(bv->controller(), tab);
    EXPECT_EQ(bv->activityItem(), tab->button());

    auto &d = UserDefaults::standard();
    EXPECT_TRUE(d.boolForKey(Pref::HasLaunchedOnce));
    EXPECT_FALSE(d.boolForKey(Pref::Passcode));
    EXPECT_FALSE(BVTabViewController::appIsRunningForFirstTime()) << "only the very first question answers yes";
}

TEST_F(ShellTest, CentreButtonSwapsBetweenGlyphAndImageWithoutASecondButton)
{
    launch();
    auto buttons = [&] { return tab->view()->findChildren<QPushButton *>(QStringLiteral("centerButton")); };
    const int barCentreY = tab->getTabBarFrame().center().y();
    for (bool image : {false, true, false}) {
        setBool(Pref::BrevaneButton, image);
        tab->updateSettings();
        ASSERT_EQ(buttons().size(), 1);
        QPushButton *b = buttons().first();
        EXPECT_EQ(b, tab->button());
        EXPECT_EQ(b->property("glyph").toBool(), !image);
        const int bar = TabBar::barHeight();
        if (image) {
            // The product image is taller than the bar: raised by half the difference.
            ASSERT_GT(b->height(), bar);
            EXPECT_NEAR(b->geometry().center().y(), barCentreY - (b->height() - bar) / 2, 1);
        } else {
            EXPECT_EQ(b->size(), QSize(bar + 4, bar));
            EXPECT_NEAR(b->geometry().center().y(), barCentreY, 1);
        }
        EXPECT_NEAR(b->geometry().center().x(), tab->view()->width() / 2, 1);
    }
    tab->showTabBar(false);
    EXPECT_FALSE(tab->button()->isVisible());
    tab->showTabBar(true);
    EXPECT_TRUE(tab->button()->isVisible());
}

TEST_F(ShellTest, ThemeFollowsThePreferenceAndIsAppliedAgainOnResign)
{
    setBool(Pref::OrangeTheme, true);
    launch();
    auto &ui = Application::shared();
    EXPECT_EQ(ui.tintColor(), BVAppDelegate::orangeColor());
    EXPECT_EQ(ui.switchOnTintColor(), BVAppDelegate::orangeColor());
    EXPECT_EQ(ui.actionSheetTintColor(), BVAppDelegate::orangeColor());
    EXPECT_TRUE(ui.navigationBarTranslucent());
    setBool(Pref::OrangeTheme, false);
    app->applicationWillResignActive();
    EXPECT_EQ(ui.tintColor(), app->defaultColor());
    EXPECT_EQ(ui.navigationBarTintColor(), app->defaultColor());

    // A change in the settings takes effect at once through the tab screen's
    // settings refresh, and the bar buttons on screen take the new colour.
    auto *nav = qobject_cast<NavigationController *>(tab->viewControllers().at(0));
    ASSERT_TRUE(nav);
    auto barColoured = [&](const QColor &colour) {
        const auto buttons = nav->navigationBar()->rightButtons();
        return !buttons.isEmpty() && buttons.first()->styleSheet().contains(colour.name());
    };
    EXPECT_TRUE(barColoured(app->defaultColor()));
    setBool(Pref::OrangeTheme, true);
    tab->updateSettings();
    EXPECT_EQ(ui.tintColor(), BVAppDelegate::orangeColor());
    EXPECT_TRUE(waitUntil([&] { return barColoured(BVAppDelegate::orangeColor()); }));
    setBool(Pref::OrangeTheme, false);
    tab->updateSettings();
    EXPECT_EQ(ui.tintColor(), app->defaultColor());
    EXPECT_TRUE(waitUntil([&] { return barColoured(app->defaultColor()); }));
}

TEST_F(ShellTest, SideMenuOpensByShowLeftAndTheEdgePan)
{
    launch();
    SideMenuController *menu = app->sideMenuController();
    app->showLeft();
    EXPECT_TRUE(menu->isMenuVisible());
    EXPECT_TRUE(app->settingsController()->isOnScreen());
    app->dismissMenu();
    EXPECT_FALSE(menu->isMenuVisible());

    QWidget *v = tab->view();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(3, 300));
    for (int x = 3; x < 300; x += 6)
        QTest::mouseMove(v, QPoint(x, 300), 20);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(297, 300), 40);
    EXPECT_TRUE(menu->isMenuVisible());
}

TEST_F(ShellTest, StoredPasscodeLocksEveryAppearanceUntilTheRightEntryContinuesTheStart)
{
    ASSERT_TRUE(PasscodeLock::shared().setPasscode(QStringLiteral("1234")));
    QSignalSpy continued(BVDelegate::sharedBrevane(), &BVDelegate::activatedFromHome);
    launch();
    PasscodeViewController *lock = PasscodeLock::shared().currentScreen();
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->mode(), PasscodeViewController::Mode::Unlock);
    EXPECT_EQ(PasscodeLock::shared().securityMode(), 3);
    EXPECT_EQ(lock->view()->geometry(), app->window()->rect()) << "covers the window";
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::Passcode));
    EXPECT_EQ(continued.count(), 0);

    lock->enterPasscode(QStringLiteral("4321"));
    EXPECT_EQ(tab->reportedFailures(), 1);
    EXPECT_EQ(lock->failureText(), QStringLiteral("1 Passcode Failed Attempt"));
    EXPECT_TRUE(PasscodeLock::shared().isLocked());
    EXPECT_EQ(continued.count(), 0);

    lock->enterPasscode(QStringLiteral("1234"));
    EXPECT_FALSE(PasscodeLock::shared().isLocked());
    EXPECT_EQ(continued.count(), 1) << "the start continues after the unlock";
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::Passcode));
    EXPECT_EQ(app->sideMenuController()->presentedViewController(), nullptr);
}

TEST_F(ShellTest, ScreenshotShowsTheTabBarWithItsCentreButton)
{
    struct Case { const char *idiom; QSize size; };
    for (const Case &c : {Case{"pad", {1024, 768}}, Case{"phone", {375, 667}}}) {
        const QString shot = home() + QStringLiteral("/shot-%1.png").arg(QLatin1String(c.idiom));
        QProcess brevane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        brevane.setProcessEnvironment(env);
        brevane.start(QStringLiteral(BREVANE_BINARY), {QStringLiteral("--home"), home() + QStringLiteral("/shot-home"),
                                                       QStringLiteral("--idiom"), QLatin1String(c.idiom),
                                                       QStringLiteral("--screenshot"), shot});
        ASSERT_TRUE(brevane.waitForFinished(30000));
        ASSERT_EQ(brevane.exitCode(), 0) << brevane.readAllStandardError().constData();
        QImage image(shot);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size() / image.devicePixelRatio(), c.size);
        // The centre button fills the middle of the tab bar with the tint
        // colour; the tab bar itself is light.
        const QColor centre = image.pixelColor(image.width() / 2 - 20, image.height() - 28);
        const QColor bar = image.pixelColor(image.width() / 4 + 40, image.height() - 10);
        EXPECT_GT(centre.saturation(), 150) << c.idiom;
        EXPECT_LT(bar.saturation(), 30) << c.idiom;
        EXPECT_GT(bar.lightness(), 200) << c.idiom;
    }
}
