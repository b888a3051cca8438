// The side menu inside the started application: its settings screen changes
// what the tab screen shows once "Done" is pressed, and the files the
// application records appear in its list.
#include "app/ShellFixture.h"

#include "browser/BVTableViewController.h"
#include "settings/BVSettingsTableViewController.h"
#include "vocabulary/PreferenceKeys.h"

#include "components/sidemenu/SideMenuController.h"
#include "platform/ui/Cell.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"

using Menu = BVSettingsTableViewController;

namespace {

// The titles the local tab's list shows.
QStringList localTitles(BVTabViewController *tab)
{
    // Follows the tab's first screen as a navigation controller, then that controller's first
    // screen as a browser. Any other shape gives an empty list.
    auto *nav = qobject_cast<platform::NavigationController *>(tab->viewControllers().value(0));
    auto *browser = nav ? qobject_cast<BVTableViewController *>(nav->viewControllers().value(0)) : nullptr;
    QStringList out;
    if (!browser)
        return out;
    platform::CollectionView *view = browser->currentView();
    // Only rows with a live cell give a title, so rows out of view are left out.
    for (int row = 0; row < view->numberOfRows(0); ++row)
        if (platform::Cell *cell = view->cellForRow({0, row}))
            out << cell->title();
    return out;
}

} // namespace

TEST_F(ShellTest, SettingsFromTheSideMenuApplyToTheTabScreenOnDone)
{
    // A file whose title either shows or hides its .pdf extension.
    makeFile(QStringLiteral("Report.pdf"), "%PDF-1.4\n");
    // Starts with extensions shown and the orange theme off, so both toggles change something
    // visible.
    setBool(Pref::ShowFileExtensions, true);
    setBool(Pref::OrangeTheme, false);
    launch();
    auto *menu = qobject_cast<Menu *>(app->settingsController());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->mainTabController(), tab.data());
    tab->setSelectedIndex(0);
    // The listing loads after launch, so the test waits for the file to appear.
    ASSERT_TRUE(waitUntil([&] { return localTitles(tab).contains(QStringLiteral("Report.pdf")); }));

    app->showLeft();
    ASSERT_TRUE(app->sideMenuController()->isMenuVisible());
    menu->tapRow(Menu::SettingsSection, 0);
    AppSettingsViewController *settings = menu->appSettingsViewController();
    // Both switches are flipped here; the settings take effect only when Done is pressed.
    settings->toggleFor(Pref::ShowFileExtensions)->tap();
    settings->toggleFor(Pref::OrangeTheme)->tap();
    // Nothing changes on the tab screen before Done.
    EXPECT_TRUE(localTitles(tab).contains(QStringLiteral("Report.pdf")));
    settings->pressDone();
    // After Done the tint is the orange colour and titles lose their extension, so the file shows
    // as Report.
    EXPECT_EQ(platform::Application::shared().tintColor(), BVAppDelegate::orangeColor());
    EXPECT_TRUE(waitUntil([&] { return localTitles(tab).contains(QStringLiteral("Report")); }))
        << localTitles(tab).join(QLatin1Char(',')).toStdString();

    // Back again.
    menu->tapRow(Menu::SettingsSection, 0);
    settings->toggleFor(Pref::ShowFileExtensions)->tap();
    settings->toggleFor(Pref::OrangeTheme)->tap();
    settings->pressDone();
    EXPECT_EQ(platform::Application::shared().tintColor(), app->defaultColor());
    EXPECT_TRUE(waitUntil([&] { return localTitles(tab).contains(QStringLiteral("Report.pdf")); }));
}

TEST_F(ShellTest, FilesTheApplicationRecordsAppearInTheSideMenu)
{
    launch();
    auto *menu = qobject_cast<Menu *>(app->settingsController());
    ASSERT_NE(menu, nullptr);
    FileInfo opened;
    opened.URL = QUrl::fromLocalFile(makeFile(QStringLiteral("a.txt"), "x"));
    // Recorded first, so it ends up second in the list.
    app->addToRecentFiles(opened);
    // A document handed in by another application counts as opened.
    const QUrl inbox = app->receiveDocument(makeFile(home() + QStringLiteral("/outside/b.txt"), "y"));
    ASSERT_FALSE(inbox.isEmpty());
    app->showLeft();
    QCoreApplication::processEvents();
    ASSERT_EQ(menu->numberOfRows(Menu::RecentSection), 2);
    EXPECT_EQ(menu->cellAt(Menu::RecentSection, 0)->title(), QStringLiteral("b.txt"));
    EXPECT_EQ(menu->cellAt(Menu::RecentSection, 1)->title(), QStringLiteral("a.txt"));
    // The received document is listed under Documents/Inbox, so it is stored in the relative form
    // and not by its outside path.
    EXPECT_EQ(menu->recentFiles().first(), QStringLiteral("/Documents/Inbox/b.txt"));
}

TEST_F(ShellTest, AScreenshotCanShowTheSideMenuOpen)
{
    launch();
    const QString closed = home() + QStringLiteral("/closed.png");
    const QString open = home() + QStringLiteral("/open.png");
    // The second argument chooses whether the menu is open in the picture, and the menu stays in
    // that state afterwards.
    ASSERT_TRUE(app->renderScreenshot(closed, false));
    EXPECT_FALSE(app->sideMenuController()->isMenuVisible());
    ASSERT_TRUE(app->renderScreenshot(open, true));
    EXPECT_TRUE(app->sideMenuController()->isMenuVisible());
    const QImage a(closed), b(open);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    // The menu covers the left part of the picture and leaves it different.
    const int width = app->sideMenuController()->menuWidth();
    ASSERT_GT(width, 0);
    // Only the left strip, as wide as the menu, is compared, because that is where the open menu
    // must change the pixels.
    EXPECT_NE(a.copy(0, 0, width, a.height()), b.copy(0, 0, width, b.height()));
}
