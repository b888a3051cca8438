/*
 * Drives the whole shell from launch: the side menu around the two-tab screen, the centre button,
 * the theme, the edge pan, the passcode lock at launch and after a trip away, fitting the window
 * to the screen's free area, quitting with saved preferences, recording recent files, and
 * activation handling. Tests here call launch themselves, so preferences or a passcode can be set
 * first. Two tests run the built binary as a separate offscreen process with its own home and
 * inspect the screenshot it writes. Application-state changes are fed in through the window-system
 * interface, and a quit is observed by running the real event loop.
 */
#include "ShellFixture.h"
#include "components/pdfviewer/PdfFixtures.h"

#include "browser/BVTableViewController.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"

#include "vocabulary/BVTableSender.h"
#include "vocabulary/PreferenceKeys.h"
#include "components/passcode/PasscodeLock.h"
#include "components/passcode/PasscodeViewController.h"
#include "components/sidemenu/SideMenuController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "transfer/TransferServers.h"
#include "transfer/WebServer.h"

#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

using namespace platform;

TEST_F(ShellTest, StartUpBuildsTheWindowWithTheSideMenuAroundTheTabScreen)
{
    launch();
    // The window's root is the side menu, with the tab screen as its content and the settings
    // screen as its menu.
    auto *menu = qobject_cast<SideMenuController *>(app->window()->rootViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->contentViewController(), tab);
    EXPECT_EQ(menu->menuViewController(), app->settingsController());
    EXPECT_FALSE(menu->isMenuVisible());
    EXPECT_TRUE(app->window()->isKeyWindow());
    EXPECT_TRUE(tab->isOnScreen());

    // Two tabs, with the second selected at start.
    ASSERT_EQ(tab->viewControllers().size(), 2);
    EXPECT_EQ(tab->selectedIndex(), 1) << "iCloud is selected at start";
    struct Tab {
        QString label;
        QString hint;
        int offset;
    };
    // Per tab: the bar item's accessibility label, its hint and its title offset. The hint also
    // becomes the tab bar button's accessible description.
    const Tab expected[2] = {
        {"Brevane", "Brevane Tab, shows the Local Documents in Brevane.", -10},
        {"iCloud Drive", "iCloud Drive Tab, shows the Documents in iCloud Drive for Brevane.", 10}};
    for (int i = 0; i < 2; ++i) {
        auto *nav = qobject_cast<NavigationController *>(tab->viewControllers().at(i));
        ASSERT_TRUE(nav);
        // Both tabs' browsers are loaded at launch, not on first selection.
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
    // Exactly one centre button exists in the tab view.
    EXPECT_EQ(tab->view()->findChildren<QPushButton *>(QStringLiteral("centerButton")).size(), 1);
    EXPECT_EQ(bv->controller(), tab);
    EXPECT_EQ(bv->activityItem(), tab->button());

    auto &d = UserDefaults::standard();
    EXPECT_TRUE(d.boolForKey(Pref::HasLaunchedOnce));
    EXPECT_FALSE(d.boolForKey(Pref::Passcode));
    // The launch above has already set HasLaunchedOnce and asked the first-run question.
    EXPECT_FALSE(BVTabViewController::appIsRunningForFirstTime()) << "only the very first question answers yes";
}

TEST_F(ShellTest, CentreButtonSwapsBetweenGlyphAndImageWithoutASecondButton)
{
    launch();
    // Looked up by object name each time, so a second button created on a change would show up as
    // a count above one.
    auto buttons = [&] { return tab->view()->findChildren<QPushButton *>(QStringLiteral("centerButton")); };
    const int barCentreY = tab->getTabBarFrame().center().y();
    // Glyph, image, then glyph again, to check the swap in both directions.
    for (bool image : {false, true, false}) {
        setBool(Pref::BrevaneButton, image);
        // updateSettings must restyle the existing button rather than add another.
        tab->updateSettings();
        ASSERT_EQ(buttons().size(), 1);
        QPushButton *b = buttons().first();
        EXPECT_EQ(b, tab->button());
        EXPECT_EQ(b->property("glyph").toBool(), !image);
        const int bar = TabBar::barHeight();
        if (image) {
            // The product image is taller than the bar: raised by half the difference.
            ASSERT_GT(b->height(), bar);
            // If the button is 20 pixels taller than the bar, its centre sits 10 above the bar's
            // centre.
            EXPECT_NEAR(b->geometry().center().y(), barCentreY - (b->height() - bar) / 2, 1);
        } else {
            // The glyph button is 4 pixels wider than the bar is high, and it is centred on the
            // bar.
            EXPECT_EQ(b->size(), QSize(bar + 4, bar));
            EXPECT_NEAR(b->geometry().center().y(), barCentreY, 1);
        }
        EXPECT_NEAR(b->geometry().center().x(), tab->view()->width() / 2, 1);
    }
    // Hiding the tab bar hides the centre button with it.
    tab->showTabBar(false);
    EXPECT_FALSE(tab->button()->isVisible());
    tab->showTabBar(true);
    EXPECT_TRUE(tab->button()->isVisible());
}

TEST_F(ShellTest, ThemeFollowsThePreferenceAndIsAppliedAgainOnResign)
{
    // Set before launch, so the launch applies the orange theme.
    setBool(Pref::OrangeTheme, true);
    launch();
    auto &ui = Application::shared();
    EXPECT_EQ(ui.tintColor(), BVAppDelegate::orangeColor());
    EXPECT_EQ(ui.switchOnTintColor(), BVAppDelegate::orangeColor());
    EXPECT_EQ(ui.actionSheetTintColor(), BVAppDelegate::orangeColor());
    EXPECT_TRUE(ui.navigationBarTranslucent());
    setBool(Pref::OrangeTheme, false);
    // Resigning active applies the theme again from the preference, which is now off.
    app->applicationWillResignActive();
    EXPECT_EQ(ui.tintColor(), app->defaultColor());
    EXPECT_EQ(ui.navigationBarTintColor(), app->defaultColor());

    // A change in the settings takes effect at once through the tab screen's
    // settings refresh, and the bar buttons on screen take the new colour.
    auto *nav = qobject_cast<NavigationController *>(tab->viewControllers().at(0));
    ASSERT_TRUE(nav);
    // True when the first right bar button's style sheet holds the colour's #rrggbb name.
    auto barColoured = [&](const QColor &colour) {
        const auto buttons = nav->navigationBar()->rightButtons();
        return !buttons.isEmpty() && buttons.first()->styleSheet().contains(colour.name());
    };
    EXPECT_TRUE(barColoured(app->defaultColor()));
    setBool(Pref::OrangeTheme, true);
    tab->updateSettings();
    EXPECT_EQ(ui.tintColor(), BVAppDelegate::orangeColor());
    // The bar buttons take the new colour later, so this polls.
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
    // showLeft opens the menu and brings the settings screen on screen.
    app->showLeft();
    EXPECT_TRUE(menu->isMenuVisible());
    EXPECT_TRUE(app->settingsController()->isOnScreen());
    app->dismissMenu();
    EXPECT_FALSE(menu->isMenuVisible());

    QWidget *v = tab->view();
    // Press 3 pixels from the left edge and drag right in 6-pixel steps to x 297, with 20 ms
    // between moves and 40 ms before the release.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(3, 300));
    for (int x = 3; x < 300; x += 6)
        QTest::mouseMove(v, QPoint(x, 300), 20);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(297, 300), 40);
    EXPECT_TRUE(menu->isMenuVisible());
}

TEST_F(ShellTest, StoredPasscodeLocksAtLaunchUntilTheRightEntryContinuesTheStart)
{
    // The passcode is stored before launch, so the launch shows the lock.
    ASSERT_TRUE(PasscodeLock::shared().setPasscode(QStringLiteral("1234")));
    // Counts activatedFromHome: it stays at zero while the lock is up and fires once after the
    // unlock.
    QSignalSpy continued(BVDelegate::sharedBrevane(), &BVDelegate::activatedFromHome);
    launch();
    PasscodeViewController *lock = PasscodeLock::shared().currentScreen();
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->mode(), PasscodeViewController::Mode::Unlock);
    EXPECT_EQ(PasscodeLock::shared().securityMode(), 3);
    EXPECT_EQ(lock->view()->geometry(), app->window()->rect()) << "covers the window";
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::Passcode));
    EXPECT_EQ(continued.count(), 0);

    // A wrong entry is counted as one failure and the lock stays.
    lock->enterPasscode(QStringLiteral("4321"));
    EXPECT_EQ(tab->reportedFailures(), 1);
    EXPECT_EQ(lock->failureText(), QStringLiteral("1 Passcode Failed Attempt"));
    EXPECT_TRUE(PasscodeLock::shared().isLocked());
    EXPECT_EQ(continued.count(), 0);

    lock->enterPasscode(QStringLiteral("1234"));
    EXPECT_FALSE(PasscodeLock::shared().isLocked());
    EXPECT_EQ(continued.count(), 1) << "the start continues after the unlock";
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::Passcode));
    // After the unlock, nothing is left presented over the side menu.
    EXPECT_EQ(app->sideMenuController()->presentedViewController(), nullptr);
}

TEST_F(ShellTest, ScreenshotShowsTheTabBarWithItsCentreButton)
{
    struct Case {
        const char *idiom;
        QSize size;
    };
    // Pad and phone idioms, each with the logical window size its screenshot must have.
    for (const Case &c : {Case{"pad", {1024, 768}}, Case{"phone", {375, 667}}}) {
        const QString shot = home() + QStringLiteral("/shot-%1.png").arg(QLatin1String(c.idiom));
        QProcess brevane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        brevane.setProcessEnvironment(env);
        // A separate home per run keeps the child's preferences and files apart from the test's
        // own.
        brevane.start(QStringLiteral(BREVANE_BINARY),
                      {QStringLiteral("--home"), home() + QStringLiteral("/shot-home"), QStringLiteral("--idiom"),
                       QLatin1String(c.idiom), QStringLiteral("--screenshot"), shot});
        ASSERT_TRUE(brevane.waitForFinished(30000));
        // On failure the child's standard error is printed.
        ASSERT_EQ(brevane.exitCode(), 0) << brevane.readAllStandardError().constData();
        QImage image(shot);
        ASSERT_FALSE(image.isNull());
        // Dividing by the device pixel ratio compares logical sizes.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), c.size);
        // The centre button fills the middle of the tab bar with the tint
        // colour; the tab bar itself is light.
        const QColor centre = image.pixelColor(image.width() / 2 - 20, image.height() - 28);
        // 20 pixels left of centre and 28 above the bottom lands on the centre button; a quarter
        // across plus 40, and 10 above the bottom, lands on bare tab bar.
        const QColor bar = image.pixelColor(image.width() / 4 + 40, image.height() - 10);
        EXPECT_GT(centre.saturation(), 150) << c.idiom;
        EXPECT_LT(bar.saturation(), 30) << c.idiom;
        EXPECT_GT(bar.lightness(), 200) << c.idiom;
    }
}

TEST_F(ShellTest, AScreenshotOfAnOpenedPdfWaitsUntilItsPagesAreDrawn)
{
    // The document is checked and loaded in the background and its pages
    // render on a worker: the picture is taken once they are on screen, in
    // the reader and in the preview (the reader switched off in the settings).
    const QString pdf = makeFile(home() + QStringLiteral("/outside/form.pdf"), formAndOutlinePdf());
    struct Case {
        const char *name;
        bool reader;
    };
    // The reader case, then the preview case, each in its own home.
    for (const Case &c : {Case{"reader", true}, Case{"preview", false}}) {
        SCOPED_TRACE(c.name);
        const QString shotHome = home() + QStringLiteral("/shot-") + QLatin1String(c.name);
        // The reader preference is written into the preferences file the child reads at start:
        // true for the reader, false for the preview.
        makeFile(shotHome + QStringLiteral("/Library/Preferences/org.brevane.app.plist"),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>advPDFReader</key>") +
                     (c.reader ? "<true/>" : "<false/>") + "</dict></plist>\n");
        const QString shot = shotHome + QStringLiteral("/pdf.png");
        QProcess brevane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        brevane.setProcessEnvironment(env);
        brevane.start(QStringLiteral(BREVANE_BINARY), {QStringLiteral("--home"), shotHome, QStringLiteral("--open"), pdf,
                                                       QStringLiteral("--screenshot"), shot});
        // Allowed 60 s, twice the plain screenshot's limit, because the child waits for pages to
        // render.
        ASSERT_TRUE(brevane.waitForFinished(60000));
        ASSERT_EQ(brevane.exitCode(), 0) << brevane.readAllStandardError().constData();
        // Converted to RGB32, so the pixel reads below work the same whatever format the file
        // loads in.
        const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        // The text field's yellow ground, drawn over the first page: a page
        // drawn from its rendered image, with the form filled in.
        qint64 yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // A pixel counts when red and green are above 235 and blue lies between 120 and
                // 180; the bool adds 0 or 1.
                yellow += colour.red() > 235 && colour.green() > 235 && colour.blue() > 120 && colour.blue() < 180;
            }
        // More than 5000 matching pixels shows the filled text field was drawn on the page.
        EXPECT_GT(yellow, 5000);
    }
}

namespace {

// The application state as the window system reports it (focus moving to
// another application and back).
void setApplicationState(Qt::ApplicationState state)
{
    // Flushing delivers the queued change at once, so the new state has taken effect when this
    // returns.
    QWindowSystemInterface::handleApplicationStateChanged(state);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// Runs the application's event loop after `action` until the application
// quits; answers false when it had not quit after `timeoutMs`.
bool quitsAfter(const std::function<void()> &action, int timeoutMs = 10000)
{
    bool timedOut = false;
    // Queued, so the action runs inside exec below, after the loop has started.
    QTimer::singleShot(0, action);
    QTimer guard;
    guard.setSingleShot(true);
    // If the application has not quit in time, the guard ends the loop with code 1 so the test
    // does not hang.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(timeoutMs);
    // Returns once QCoreApplication::exit is called, either by the application quitting or by the
    // guard.
    QApplication::exec();
    return !timedOut;
}

} // namespace

TEST_F(ShellTest, ActivationFollowsTheApplicationState)
{
    // Loopback address and ports of 0 for the transfer servers this test starts later.
    WebServer::setListenAddress(QStringLiteral("127.0.0.1"));
    WebServer::setPorts(0, 0);
    launch();
    // Starts from active, so each later change is a real transition.
    setApplicationState(Qt::ApplicationActive);
    auto &ui = Application::shared();

    // Another application comes to the front: the theme is applied again.
    setBool(Pref::OrangeTheme, true);
    // Going inactive applies the theme again, so the preference set just before takes effect at
    // once.
    setApplicationState(Qt::ApplicationInactive);
    EXPECT_EQ(ui.tintColor(), BVAppDelegate::orangeColor());
    EXPECT_FALSE(app->isApplicationActive());

    // A document handed in meanwhile is passed on again at the next activation,
    // which also starts the transfer servers the user left on.
    const QUrl handed =
        app->receiveDocument(makeFile(QStringLiteral("/") + home() + QStringLiteral("/../memo.txt"), "m"));
    ASSERT_FALSE(handed.isEmpty());
    // Received while inactive, the document has not yet reached the coordinator.
    EXPECT_TRUE(bv->sendURL().isEmpty());
    setBool(Pref::WebServerState, true);
    setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(bv->sendURL(), handed);
    // Passing it on clears the delegate's pending URL.
    EXPECT_TRUE(app->theUrl().isEmpty());
    ASSERT_TRUE(bv->transferServers());
    EXPECT_TRUE(bv->transferServers()->isOn());

    // Every activation applies the switch again; only changes count.
    setBool(Pref::WebServerState, false);
    setApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(bv->transferServers()->isOn()) << "no change, no activation";
    // Hidden and back is a change, so the switch, now off, is applied and the servers stop.
    setApplicationState(Qt::ApplicationHidden);
    setApplicationState(Qt::ApplicationActive);
    EXPECT_FALSE(bv->transferServers()->isOn());
    // Clears the handed URL from the coordinator.
    bv->setSendURL({});
}

TEST_F(ShellTest, CtrlQAndClosingTheWindowQuitAndSaveThePreferences)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> quit;
    };
    // Two ways to quit: Ctrl+Q on the window, and closing the window.
    const Case cases[] = {
        {"Ctrl+Q", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier); }},
        {"closing the window", [](QWidget *w) { w->close(); }},
    };
    for (const Case &c : cases) {
        // A fresh launch per case; app is reset at the end of each.
        launch();
        Window *window = app->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << c.name;
        auto &d = UserDefaults::standard();
        d.setBool(Pref::ShowPicker, true); // changed, not yet written
        // A second UserDefaults on the same file reads what is on disk; the change is not there
        // yet.
        ASSERT_FALSE(UserDefaults(d.path()).boolForKey(Pref::ShowPicker));
        // Runs the real event loop, since quitting goes through it.
        EXPECT_TRUE(quitsAfter([&] { c.quit(window); })) << c.name;
        // Read from disk again after the quit: the change has been written.
        EXPECT_TRUE(UserDefaults(d.path()).boolForKey(Pref::ShowPicker)) << c.name << ": saved on the way out";
        // Resets the preference for the next case and for later tests.
        setBool(Pref::ShowPicker, false);
        app.reset();
    }
}

TEST_F(ShellTest, TappingAFileInTheBrowserRecordsItInTheRecentFiles)
{
    // Made before launch, so the local browser lists the Notes folder.
    const QString file = makeFile(QStringLiteral("Notes/plan.txt"), "p");
    launch();
    // Index 0 is the local tab.
    tab->setSelectedIndex(0);
    auto *local = qobject_cast<BVTableViewController *>(tab->getViewControllerAtIndex(0));
    ASSERT_TRUE(local);
    // The listing fills in after launch, so this waits for the Notes folder row.
    ASSERT_TRUE(waitUntil([&] { return local->indexOfEntryWithFileURL(QUrl::fromLocalFile(documents() + "/Notes")) >= 0; }, 5000));
    // Tapping the folder row pushes a new browser for it on the same navigation stack.
    local->mainTableView()->tapRow({0, int(local->indexOfEntryWithFileURL(QUrl::fromLocalFile(documents() + "/Notes")))});
    EXPECT_TRUE(UserDefaults::standard().arrayForKey(Pref::RecentFiles).isEmpty()) << "a folder is not recorded";
    auto *notes = qobject_cast<BVTableViewController *>(local->navigationController()->topViewController());
    ASSERT_TRUE(notes && notes != local);
    ASSERT_TRUE(waitUntil([&] { return notes->getFileList().size() == 1; }, 5000));
    notes->mainTableView()->tapRow({0, 0});
    // Read back from disk, so the tap on the file both recorded it and wrote the list out.
    const QStringList saved = UserDefaults(UserDefaults::standard().path()).stringArrayForKey(Pref::RecentFiles);
    EXPECT_EQ(saved.join(QLatin1Char(',')).toStdString(), "/Documents/Notes/plan.txt");
    // Opening through the coordinator (not a tap) records nothing more.
    local->editFile(QUrl::fromLocalFile(file), -1, true);
    // Opening through editFile keeps the list at the single entry the tap made.
    EXPECT_EQ(UserDefaults::standard().stringArrayForKey(Pref::RecentFiles).size(), 1);
}

TEST_F(ShellTest, TheWindowKeepsInsideTheScreensFreeAreaAtAnyScaleFactor)
{
    struct Case {
        const char *name;
        QSize wanted;
        QRect area;
        QRect expected;
    };
    // Worked cases: 1024x768 in 640x450 is clamped to the area. In 1920x1050 it is centred at x
    // (1920-1024)/2 = 448 and y (1050-768)/2 = 141. 375x667 in a 640x420 area starting at y 30
    // keeps its width, is centred at x (640-375)/2 = 132, and is cut to a height of 420 at y 30.
    // With an empty area, the wanted size is kept at the origin.
    const Case cases[] = {
        {"pad on 1280x900 at scale 2 (640x450 free)", {1024, 768}, {0, 0, 640, 450}, {0, 0, 640, 450}},
        {"pad on a large screen, centred", {1024, 768}, {0, 0, 1920, 1050}, {448, 141, 1024, 768}},
        {"phone below a top panel", {375, 667}, {0, 30, 640, 420}, {132, 30, 375, 420}},
        {"no screen known", {1024, 768}, {}, {0, 0, 1024, 768}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Window::fittedGeometry(c.wanted, c.area), c.expected) << c.name;

    // The window a launch opens on such a screen, its smallest size included:
    // the tab bar at its foot is on the screen.
    const QRect area(0, 0, 640, 450);
    // The area is overridden only for the launch; the window keeps the geometry it was given.
    Window::setAvailableAreaForTesting(area);
    launch();
    Window::setAvailableAreaForTesting({});
    Window *window = app->window();
    // The whole window, the window system's frame included.
    EXPECT_TRUE(waitUntil([&] { return area.contains(window->frameGeometry()); }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    // The minimum size fits inside the area too, so it cannot force the window past the screen.
    EXPECT_LE(window->minimumHeight(), area.height());
    EXPECT_LE(window->minimumWidth(), area.width());
    // The tab bar's rectangle in window coordinates.
    const QRect bar(tab->tabBar()->mapTo(window, QPoint(0, 0)), tab->tabBar()->size());
    EXPECT_TRUE(window->rect().contains(bar)) << bar.y() << "+" << bar.height() << " in " << window->height();
}

TEST_F(ShellTest, PrintingAndOurOwnScreensDoNotBringThePasscodeBackButATripAwayDoes)
{
    // A stored passcode, so the lock shows at launch and after a trip away.
    ASSERT_TRUE(PasscodeLock::shared().setPasscode(QStringLiteral("1234")));
    launch();
    setApplicationState(Qt::ApplicationActive);
    // Enters the right code if a lock screen is up, then runs pending events.
    const auto unlock = [] {
        if (PasscodeViewController *screen = PasscodeLock::shared().currentScreen())
            screen->enterPasscode(QStringLiteral("1234"));
        QApplication::processEvents();
    };
    unlock();
    ASSERT_FALSE(PasscodeLock::shared().isLocked());

    struct Case {
        const char *name;
        std::function<void()> act;
        bool locks;
    };
    // Each case acts, then expects a lock state. The first two involve only the application's own
    // dialog or screen; the third is a trip away with nothing of the application's in front.
    const Case cases[] = {
        {"a modal dialog of ours (the print dialog) is in front while the window goes out of sight",
         [&] {
             // An application-modal dialog on the window. While it is open the application goes
             // inactive, then hidden, and it becomes active again after the dialog closes.
             QDialog dialog(app->window());
             dialog.setWindowModality(Qt::ApplicationModal);
             dialog.open();
             QApplication::processEvents();
             setApplicationState(Qt::ApplicationInactive);
             setApplicationState(Qt::ApplicationHidden);
             dialog.accept();
             QApplication::processEvents();
             setApplicationState(Qt::ApplicationActive);
         },
         false},
        {"a full-screen screen of ours closes and the tab screen appears again",
         [&] {
             // A screen presented over the tab screen and then dismissed, so the tab screen shows
             // again with no change of application state.
             auto *screen = new ViewController;
             ASSERT_TRUE(tab->present(screen, false));
             QApplication::processEvents();
             screen->dismiss(false);
             QApplication::processEvents();
         },
         false},
        {"the application goes out of sight with nothing of ours in front",
         [&] {
             // Hidden, then active again, with nothing of the application's in front: the only
             // case that locks.
             setApplicationState(Qt::ApplicationHidden);
             setApplicationState(Qt::ApplicationActive);
         },
         true},
    };
    for (const Case &c : cases) {
        c.act();
        // Lets a lock screen queued by the action come up before the check.
        QApplication::processEvents();
        EXPECT_EQ(PasscodeLock::shared().isLocked(), c.locks) << c.name;
        // Unlocked after every case, so each case starts from an unlocked shell.
        unlock();
        ASSERT_FALSE(PasscodeLock::shared().isLocked()) << c.name;
    }
}
