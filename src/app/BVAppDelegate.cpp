/*
 * Starts the application and owns its window. Launch registers defaults from the settings plists,
 * applies the remote-server preferences, registers every storyboard screen, wires callbacks and
 * builds the window. Only then does a background sweep of leftover work folders start. The
 * window's root is first the tab controller and then the side menu that wraps it with the settings
 * screen. Activity changes arrive through setApplicationActive, which runs the resign and
 * become-active handlers only on a real change. Callbacks that outlive a call capture a QPointer
 * to this object and do nothing once it is gone.
 */
#include "BVAppDelegate.h"

#include "BVDelegate.h"
#include "BVTabViewController.h"
#include "FileNaming.h"
#include "PlaceholderScreen.h"
#include "PreviewPlugins.h"
#include "components/progresshud/ProgressHUD.h"
#include "settings/BVSettingsTableViewController.h"
#include "settings/RecentFiles.h"
#include "vocabulary/BVWebBrowser.h"
#include "vocabulary/PreferenceKeys.h"

#include "activities/BrowseDestinationTableViewTableViewController.h"
#include "activities/SaveTableViewController.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/BViCloudTableViewController.h"
#include "browser/BVUbiqueResultsTableViewContoller.h"
#include "components/passcode/PasscodeLock.h"
#include "icloud/ConflictViewController.h"
#include "components/rating/RatingPrompt.h"
#include "components/sidemenu/SideMenuController.h"
#include "components/zip/ZipLeftovers.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Plist.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QDebug>
#include "platform/foundation/UserDefaults.h"

#include <QApplication>

#include <algorithm>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>
#include <QShortcut>

using platform::UserDefaults;

BVAppDelegate::BVAppDelegate(QObject *parent) : QObject(parent)
{
    // The rating prompt may ask in any version, after 5 days and 10 uses.
    RatingPrompt &rating = RatingPrompt::shared();
    rating.setOnlyPromptIfLatestVersion(false);
    rating.setDaysUntilPrompt(5);
    rating.setUsesUntilPrompt(10);
}

BVAppDelegate::~BVAppDelegate()
{
    // Copies still running stop and take their half copies away.
    for (const auto &cancelled : std::as_const(m_receiving))
        *cancelled = true;
    // The root is detached before the side menu is deleted, so the window holds no pointer to it.
    if (m_window)
        m_window->setRootViewController(nullptr);
    delete m_sideMenuController.data();
}

namespace {
// How long a screenshot waits for the screens to draw their documents.
constexpr double kScreenshotDrawSeconds = 20.0;

// Gathers each specifier's Key and DefaultValue from one settings plist and recurses into child
// panes. Entries are inserted in reading order, so a later specifier or child pane with the same
// key overwrites an earlier one.
QVariantMap loadPage(const QString &page, const QString &bundlePath, QSet<QString> &visiting)
{
    QVariantMap result;
    const QString path = bundlePath + QLatin1Char('/') + page;
    // A pane that (directly or not) includes itself would never end.
    if (visiting.contains(path))
        return result;
    // The path is removed again on return, so the set holds only the current chain of panes. A
    // pane reached on two separate branches is read both times; only a true cycle is cut.
    visiting.insert(path);
    const auto plist = platform::Plist::readFile(path);
    // An unreadable file, or one whose root is not a dictionary, adds nothing.
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        visiting.remove(path);
        return result;
    }
    const QVariant specifiers = plist->toMap().value(QStringLiteral("PreferenceSpecifiers"));
    for (const QVariant &item : specifiers.toList()) {
        const QVariantMap specifier = item.toMap();
        // A child-pane specifier contributes only its file's defaults and no entry of its own.
        if (specifier.value(QStringLiteral("Type")).toString() == QLatin1String("PSChildPaneSpecifier")) {
            const QString file = specifier.value(QStringLiteral("File")).toString();
            if (!file.isEmpty()) {
                const QVariantMap child = loadPage(file, bundlePath, visiting);
                for (auto it = child.cbegin(); it != child.cend(); ++it)
                    result.insert(it.key(), it.value());
            }
            continue;
        }
        const QString key = specifier.value(QStringLiteral("Key")).toString();
        const QVariant value = specifier.value(QStringLiteral("DefaultValue"));
        // Specifiers without a key or without a default, such as group titles, are skipped.
        if (!key.isEmpty() && value.isValid())
            result.insert(key, value);
    }
    visiting.remove(path);
    return result;
}

} // namespace

QVariantMap BVAppDelegate::loadDefaultsFromSettingsPage(const QString &page, const QString &bundlePath)
{
    // Each call starts with an empty visiting set.
    QSet<QString> visiting;
    return loadPage(page, bundlePath, visiting);
}

platform::Error BVAppDelegate::applyCloudServerPreferences()
{
    UserDefaults &defaults = UserDefaults::standard();
    // The poll interval defaults to 5 seconds when nothing is stored.
    defaults.registerDefaults({{Pref::CloudServerPollSeconds, qint64(5)}});
    // With no stored server URL at all, the drive's setting is left alone. A stored empty string
    // leaves wanted at its default, which clears the server when it differs from the current one.
    if (!defaults.objectForKey(Pref::CloudServerURL).isValid())
        return {};
    platform::CloudDrive::RemoteServer wanted;
    const QString address = defaults.stringForKey(Pref::CloudServerURL).trimmed();
    if (!address.isEmpty()) {
        wanted.url = QUrl(address, QUrl::StrictMode);
        wanted.user = defaults.stringForKey(Pref::CloudServerUser);
        // Seconds are clamped to 1–3600 before conversion: 0 gives 1000 ms and 7200 gives
        // 3,600,000 ms.
        wanted.pollIntervalMs = int(std::clamp<qint64>(defaults.integerForKey(Pref::CloudServerPollSeconds), 1, 3600)) * 1000;
    }
    const QString home = platform::AppHome::root();
    const platform::CloudDrive::RemoteServer now = platform::CloudDrive::remoteServer(home);
    // An unchanged server writes nothing.
    if (now.url == wanted.url && now.user == wanted.user && now.pollIntervalMs == wanted.pollIntervalMs)
        return {};
    // A non-empty address that does not produce a set server, for example one rejected by QUrl's
    // strict mode, is reported as an error and nothing is written.
    if (!address.isEmpty() && !wanted.isSet())
        return platform::Error::make(platform::Error::CocoaDomain, platform::Error::FileWriteUnknown,
                                     QStringLiteral("\"%1\" is not the address of a WebDAV share.").arg(address));
    if (platform::Error e = platform::CloudDrive::setRemoteServer(home, wanted))
        return e;
    // Once the new server is stored, a running shared drive is shut down.
    if (platform::CloudDrive::current())
        platform::CloudDrive::shutdownShared();
    return {};
}

bool BVAppDelegate::didFinishLaunching()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString bundle = platform::Bundle::pathForResource(QStringLiteral("Settings.bundle"));
    // Defaults from the settings bundle are registered only when the bundle is found.
    if (!bundle.isEmpty())
        defaults.registerDefaults(loadDefaultsFromSettingsPage(QStringLiteral("Root.plist"), bundle));
    defaults.setString(Pref::BVVersion, platform::Bundle::shortVersionString());
    defaults.synchronize();
    // A cloud-server error is only logged; launch continues.
    if (const platform::Error e = applyCloudServerPreferences())
        qWarning() << "[cloud]" << e.description;
    m_theUrl.clear();
    m_defaultColor = platform::Application::systemTintColor();
    applyInterfaceFont();
    setTheme();
    // Every screen factory is registered before buildWindow, which instantiates the settings
    // screen from its storyboard.
    BVLocalTableViewController::registerScreens();
    BViCloudTableViewController::registerScreens();
    BVUbiqueResultsTableViewContoller::registerScreens();
    plugViewersIntoPreview();
    ConflictViewController::registerScreens();
    BrowseDestinationTableViewTableViewController::registerScreens();
    SaveTableViewController::registerScreens();
    // The host callbacks capture a QPointer, so after the app delegate is destroyed they do
    // nothing.
    BVSettingsTableViewController::registerScreens([self = QPointer<BVAppDelegate>(this)](BVSettingsTableViewController *menu) {
        BVSettingsTableViewController::Host host;
        host.dismissMenu = [self] {
            if (self)
                self->dismissMenu();
        };
        host.updateSettings = [self] {
            if (self && self->m_mainTabController)
                self->m_mainTabController->updateSettings();
        };
        host.enableWebserver = [](bool on) { return BVDelegate::sharedBrevane()->enableWebserver(on); };
        host.openDocumentPicker = [] { BVDelegate::sharedBrevane()->openDocumentPicker(nullptr); };
        // The browser and help rows stay disabled in a build without the web engine.
        if (BVWebBrowser::available())
            host.openBrowser = [](const QUrl &url) { BVDelegate::sharedBrevane()->openBrowser(url); };
        menu->setHost(std::move(host));
    });
    // A handed-in document enters the recent files with only its URL filled in.
    connect(BVDelegate::sharedBrevane(), &BVDelegate::documentHandedIn, this, [this](const QUrl &url) {
        FileInfo entry;
        entry.URL = url;
        addToRecentFiles(entry);
    });
    BVTableViewController::setMenuAction([self = QPointer<BVAppDelegate>(this)] {
        if (self)
            self->showLeft();
    });
    BVTableViewController::setDriveAction([] { BVDelegate::sharedBrevane()->openDocumentPicker(nullptr); });
    BVTableViewController::setOpenedFileAction([self = QPointer<BVAppDelegate>(this)](const FileInfo &entry) {
        if (self)
            self->addToRecentFiles(entry);
    });
    buildWindow();
    // State changes reach setApplicationActive only while m_followsState is set.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_followsState)
            setApplicationActive(state == Qt::ApplicationActive);
    });
    // Quitting synchronizes the defaults through applicationWillTerminate.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &BVAppDelegate::applicationWillTerminate);
    RatingPrompt::shared().setAppVersion(platform::Bundle::shortVersionString());
    // Each launch counts as one use toward the rating prompt's 10.
    RatingPrompt::shared().logUse();
    // Work folders of extractions killed midway, hidden in the user's
    // folders, and what killed actions left in our own tmp/: whatever no live
    // process holds goes now.
    platform::Dispatch::global(
        [folders = QStringList{platform::AppHome::documents(), platform::AppHome::mobileDocuments()},
         tmp = platform::AppHome::temporaryDirectory()] {
            // Each folder is swept in turn, and the temporary folder is cleared after the sweep,
            // on a background queue.
            for (const QString &folder : folders)
                brevane::zip::ZipLeftovers::sweep(folder);
            BVDelegate::clearTemporaryFolder(tmp);
        },
        platform::QueuePriority::Background);
    // Launch always reports success.
    return true;
}

BVTabViewController *BVAppDelegate::mainTabController() const { return m_mainTabController; }
platform::ViewController *BVAppDelegate::settingsController() const { return m_settingsController; }
SideMenuController *BVAppDelegate::sideMenuController() const { return m_sideMenuController; }

void BVAppDelegate::applyInterfaceFont()
{
    // Inter when installed, else the desktop's font.
    if (QFontDatabase::families().contains(QStringLiteral("Inter"))) {
        QFont font(QStringLiteral("Inter"));
        // The font is set in pixels (14), not points.
        font.setPixelSize(14);
        QApplication::setFont(font);
    }
}

void BVAppDelegate::buildWindow()
{
    // The window is built only once.
    if (m_window)
        return;
    m_window = std::make_unique<platform::Window>();
    m_window->setWindowTitle(QStringLiteral("Brevane"));
    // The device's size, as much of it as the screen's free area holds.
    m_window->resizeToFitScreen(QSize(int(platform::Device::screenWidth()), int(platform::Device::screenHeight())));
    // The tab controller is the root only until the side menu replaces it below; the passcode
    // lock's presenter moves with it.
    m_mainTabController = new BVTabViewController;
    m_window->setRootViewController(m_mainTabController);
    PasscodeLock::shared().setPresentingViewController(m_mainTabController);

    platform::Storyboard settings(QStringLiteral("BVSettings"));
    if (platform::Storyboard::hasScreen(settings.name(), QStringLiteral("BVSettingsTableViewController")))
        m_settingsController = settings.instantiateViewController(QStringLiteral("BVSettingsTableViewController"));
    // A placeholder stands in when the storyboard lacks the settings screen or instantiating it
    // fails.
    if (!m_settingsController)
        m_settingsController = new PlaceholderScreen(platform::L("Settings"), 0xF43C, QString());
    m_settingsController->setProperty("mainTabController", QVariant::fromValue<QObject *>(m_mainTabController));

    // The root is cleared first, so the tab controller leaves the window before SideMenuController
    // takes it.
    m_window->setRootViewController(nullptr);
    m_sideMenuController = new SideMenuController(m_mainTabController, m_settingsController);
    m_window->setRootViewController(m_sideMenuController);
    PasscodeLock::shared().setPresentingViewController(m_sideMenuController);
    platform::Theme::applyStyleSheet(m_window.get(), QStringLiteral("platform--Window{background:@background;}"));
    // A change in the settings (e.g. "orangeTheme") takes effect at once.
    connect(m_mainTabController, &BVTabViewBaseController::willUpdateSettings, this, &BVAppDelegate::setTheme);
    BVDelegate::sharedBrevane()->setMainWindow(m_window.get());
    m_window->makeKeyAndVisible();
    m_sideMenuController->setMenuViewController(m_settingsController);

    // Ctrl+Q quits from anywhere in the window; quitting saves the defaults.
    // While a file action runs, the person is asked first.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), m_window.get());
    // The shortcut works in any of the application's windows, not only when this one has focus.
    quit->setContext(Qt::ApplicationShortcut);
    connect(
        quit, &QShortcut::activated, this,
        [] {
            // Quitting is queued, so it runs after the current event has finished.
            BVDelegate::sharedBrevane()->requestQuit(
                [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
        },
        Qt::QueuedConnection);
    // Closing the window is quitting too: the same question while an action runs.
    m_window->setCloseRequestHandler([] {
        BVDelegate *bv = BVDelegate::sharedBrevane();
        // With no running action, the close goes ahead. Otherwise the close is refused, and
        // requestQuit's callback quits later.
        if (!bv->hasRunningAction())
            return true;
        bv->requestQuit([] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
        return false;
    });

    auto *edge = new platform::ScreenEdgePanGestureRecognizer(
        m_mainTabController->view(), [this](platform::GestureRecognizer *g) {
            panGestureRecognized(static_cast<platform::PanGestureRecognizer *>(g));
        });
    // A recognized edge pan cancels the touches on the tab controller's view.
    edge->setCancelsTouchesInView(true);
    m_sideMenuController->setPanGestureEnabled(true);
}

void BVAppDelegate::setTheme()
{
    const bool orange = UserDefaults::standard().boolForKey(Pref::OrangeTheme);
    // The tint is orangeColor for the orange theme; otherwise it is the tint captured at launch,
    // or the system tint if that is not valid.
    const QColor tint = orange     ? orangeColor()
        : m_defaultColor.isValid() ? m_defaultColor
                                   : platform::Application::systemTintColor();
    // The window, bars, sheets and switches take the tint; the orange theme
    // also makes the bars translucent (leaving it does not undo that).
    platform::Theme theme = platform::Theme::standard().withTint(tint);
    theme.setBarsTranslucent(orange || platform::Theme::current().barsTranslucent());
    platform::Theme::setCurrent(theme);
    QPointer<platform::Window> window(m_window.get());
    // The window is redrawn 0.005 s later, and only if it still exists.
    platform::Dispatch::after(0.005, [window] {
        if (window)
            window->setNeedsDisplay();
    });
}

void BVAppDelegate::showLeft()
{
    if (!m_sideMenuController)
        return;
    // The menu is presented first, and the settings screen is made lazily if it is still missing.
    m_sideMenuController->presentMenu(true);
    if (!m_settingsController) {
        platform::Storyboard settings(QStringLiteral("BVSettings"));
        m_settingsController = settings.instantiateViewController(QStringLiteral("BVSettingsTableViewController"));
        if (m_settingsController) {
            m_settingsController->setProperty("mainTabController", QVariant::fromValue<QObject *>(m_mainTabController));
            m_sideMenuController->setMenuViewController(m_settingsController);
        }
    }
}

void BVAppDelegate::dismissMenu()
{
    if (m_sideMenuController)
        m_sideMenuController->hideMenu(true);
}

void BVAppDelegate::panGestureRecognized(platform::PanGestureRecognizer *pan)
{
    // Pans are ignored while the tab controller is searching.
    if (m_mainTabController && m_mainTabController->isSearching())
        return;
    if (m_sideMenuController)
        m_sideMenuController->handlePan(pan);
}

bool BVAppDelegate::renderScreenshot(const QString &path, bool menuOpen, bool waitForViewer)
{
    // Without a window no screenshot is taken, and the call returns false.
    if (!m_window)
        return false;
    if (m_sideMenuController) {
        // The menu opens or closes without animation, so the picture does not catch it mid-slide.
        if (menuOpen)
            m_sideMenuController->presentMenu(false);
        else
            m_sideMenuController->hideMenu(false);
    }
    m_window->show();
    // Let layouts settle and the folder readings and thumbnails (background
    // work that reports back on the main queue) finish before drawing.
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        platform::Dispatch::waitForGlobalQueues(2000);
        QApplication::processEvents();
    }
    // A progress overlay still up (the cloud tab's first list is on its way)
    // is given a few seconds to finish and fade.
    const auto overlayUp = [this] {
        const QList<ProgressHUD *> huds = m_window->findChildren<ProgressHUD *>();
        return std::any_of(huds.cbegin(), huds.cend(), [](ProgressHUD *hud) { return hud->isVisible(); });
    };
    // The wait for the overlays is capped at 5 seconds.
    platform::RunLoop::runMainUntil([&] { return !overlayUp(); }, 5.0);
    // A viewer being opened (checked and loaded in the background) comes
    // over the window, and the screens on the window draw their documents
    // before the picture is taken: PDF pages rendered, a web page loaded. A
    // document that never comes or never finishes is taken as it is once the
    // time is up.
    const auto drawn = [this, &overlayUp, waitForViewer] {
        platform::ViewController *root = m_window->rootViewController();
        if (!root)
            return !overlayUp();
        // When waitForViewer is set, something must be presented over the root before the picture
        // counts as drawn.
        const bool viewerUp = !waitForViewer || root->topPresentedViewController() != root;
        return viewerUp && !overlayUp() && root->isContentDrawnWithPresented();
    };
    platform::RunLoop::runMainUntil(drawn, kScreenshotDrawSeconds);
    QApplication::processEvents();
    // The result is whether the PNG file was written.
    return m_window->grab().save(path, "PNG");
}

bool BVAppDelegate::openURL(const QUrl &url)
{
    // The URL is also kept in m_theUrl, which is passed on when the app becomes active and cleared
    // when it resigns.
    m_theUrl = url;
    BVDelegate *coordinator = BVDelegate::sharedBrevane();
    coordinator->setSendURL(url);
    coordinator->continueStart(this);
    return true;
}

bool BVAppDelegate::openInViewer(const QString &path)
{
    QFileInfo file(path);
    // A relative path missing from the working directory is tried under the documents folder, so
    // "a.pdf" becomes documents/a.pdf.
    if (file.isRelative() && !file.exists())
        file = QFileInfo(platform::AppHome::documents() + QLatin1Char('/') + path);
    if (!file.exists() || !m_mainTabController)
        return false;
    // The file opens in the first tab, through the first screen of that tab's navigation.
    m_mainTabController->setSelectedIndex(0);
    auto *nav = qobject_cast<platform::NavigationController *>(m_mainTabController->selectedViewController());
    auto *browser = nav && !nav->viewControllers().isEmpty()
                        ? qobject_cast<BVTableViewController *>(nav->viewControllers().first())
                        : nullptr;
    if (!browser)
        return false;
    browser->editFile(QUrl::fromLocalFile(file.absoluteFilePath()), -1, true);
    return true;
}

void BVAppDelegate::applicationWillResignActive()
{
    if (m_mainTabController)
        m_mainTabController->applicationWillResignActive();
    // On resign, the theme is reapplied and the pending URL is dropped.
    setTheme();
    m_theUrl.clear();
}

void BVAppDelegate::applicationDidBecomeActive()
{
    BVDelegate *coordinator = BVDelegate::sharedBrevane();
    // Only a URL stored by openURL since the last resign is passed on, and it is cleared at once.
    coordinator->setSendURL(m_theUrl);
    m_theUrl.clear();
    // The transfer servers follow the switch the user left.
    coordinator->enableWebserver(UserDefaults::standard().boolForKey(Pref::WebServerState));
}

void BVAppDelegate::setApplicationActive(bool active)
{
    // Repeated reports of the same state do nothing.
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        applicationDidBecomeActive();
    else
        applicationWillResignActive();
}

void BVAppDelegate::bringWindowToFront()
{
    if (!m_window)
        return;
    // Only the minimized bit is cleared; the other state flags, such as maximized, stay as they
    // are.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void BVAppDelegate::addToRecentFiles(const FileInfo &entry)
{
    // The side menu keeps the list; without it (a stand-in menu) the store
    // is written directly.
    if (auto *menu = qobject_cast<BVSettingsTableViewController *>(m_settingsController.data()))
        menu->addToRecentFiles(entry);
    else
        RecentFiles::add(entry);
}

void BVAppDelegate::applicationWillTerminate()
{
    // Defaults are written on quit even if nothing else synchronized them.
    UserDefaults::standard().synchronize();
    m_theUrl.clear();
}
