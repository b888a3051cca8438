// The side menu on its own: a tab screen whose tabs record what they are asked
// to open, real transfer servers on 127.0.0.1 and the shared music player.
#include "HttpTestClient.h"
#include "support/TestHome.h"

#include "components/appsettings/AppSettingsViewController.h"
#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/passcode/PasscodeLock.h"
#include "components/passcode/PasscodeViewController.h"
#include "settings/BVSettingsTableViewController.h"
#include "settings/RecentFiles.h"
#include "transfer/TransferServers.h"
#include "transfer/WebServer.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>

using platform::AppHome;
using platform::UserDefaults;
using Menu = BVSettingsTableViewController;

namespace {

// Listening on port 0 lets the system pick an unused loopback port. The probe closes when it
// leaves scope, which leaves the number for WebServer to bind later. If listen fails, serverPort()
// gives 0.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A tab's top screen that records the files it is asked to open.
class RecordingBrowser : public platform::ViewController, public BVTableSender {
public:
    QUrl path() const override { return {}; }
    FileInfoPtr infoOfEntryWithFileURL(const QUrl &) const override { return nullptr; }
    // Records the local path and the preview flag instead of opening anything. Returning true
    // tells the caller that the open succeeded.
    bool editFile(const QUrl &url, int, bool preview) override
    {
        opened << url.toLocalFile();
        previews << preview;
        return true;
    }
    void deleteDocuments(const QList<QUrl> &) override {}
    platform::ViewController *senderScreen() override { return this; }
    // Local paths in the order editFile received them; the tests wait for this list to grow after
    // a tap.
    QStringList opened;
    // previews[i] is the preview flag that came with opened[i].
    QList<bool> previews;
};

// A play list of `count` silent tracks.
class Tracks : public MusicPlayerDataSource {
public:
    // Set before each appear() to change how many tracks the shared player reports.
    int count = 0;
    QString albumForTrack(MusicPlayerViewController *, int) override { return {}; }
    QString artistForTrack(MusicPlayerViewController *, int) override { return {}; }
    QString titleForTrack(MusicPlayerViewController *, int) override { return QStringLiteral("t"); }
    double lengthForTrack(MusicPlayerViewController *, int) override { return 1; }
    int numberOfTracks(MusicPlayerViewController *) override { return count; }
    void artworkForTrack(MusicPlayerViewController *, int, std::function<void(const QImage &)>) override {}
    double currentPlaybackPosition(MusicPlayerViewController *) override { return 0; }
    QString filePathForTrack(MusicPlayerViewController *, int) override { return {}; }
};

// Builds a tab bar whose two tabs are RecordingBrowsers, plus a menu whose host callbacks count
// dismissals and settings updates and forward the server switch to a real TransferServers.
class SideMenuTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // With animations off, presenting and dismissing screens needs no transition to run before
        // the test can check the result.
        platform::Application::shared().setAnimationsEnabled(false);
        WebServer::setListenAddress(QStringLiteral("127.0.0.1"));
        WebServer::setPorts(freePort(), freePort());
        servers = std::make_unique<TransferServers>();
        servers->setIdleHook(nullptr);
        // Extensions start out shown, so recent titles read "file5.txt"; the first test turns this
        // off to check "file5".
        UserDefaults::standard().setBool(Pref::ShowFileExtensions, true);

        tabs = new platform::TabBarController;
        local = new RecordingBrowser;
        cloud = new RecordingBrowser;
        // Tab 0 holds local and tab 1 holds cloud; the recent-files test compares selectedIndex
        // against these indices.
        tabs->setViewControllers({new platform::NavigationController(local), new platform::NavigationController(cloud)});
        menu = new Menu;
        menu->setMainTabController(tabs);
        Menu::Host host;
        host.dismissMenu = [this] { ++menuDismissals; };
        // The menu reaches the app only through these callbacks; enableWebserver starts and stops
        // the real listeners, so the switch can be checked over HTTP.
        host.enableWebserver = [this](bool on) { return servers->enable(on); };
        host.updateSettings = [this] { ++settingsUpdates; };
        menu->setHost(host);
        window = std::make_unique<platform::Window>();
        window->resize(400, 900);
    }
    void TearDown() override
    {
        // The shared player outlives the test, so it is left with no pointer to a test's Tracks
        // object.
        MusicPlayerViewController::shared()->setDataSource(nullptr);
        // The window lets go of the menu before the menu is deleted.
        window->setRootViewController(nullptr);
        // The menu goes before tabs, since the menu was handed tabs as its main tab controller.
        delete menu;
        delete tabs;
        servers.reset();
        TestHome::TearDown();
    }
    // The menu appears (again): what opening the side menu does.
    void appear()
    {
        // Clearing the root first makes setting the menu a real change, so the appearance code
        // runs again even when the menu is already the root.
        window->setRootViewController(nullptr);
        window->setRootViewController(menu);
        window->show();
        // Lets queued work from the appearance finish before the test reads cells or labels.
        QCoreApplication::processEvents();
    }
    FileInfo entry(const QString &path) const
    {
        // Only the URL is set; this is all that addToRecentFiles is given in these tests.
        FileInfo e;
        e.URL = QUrl::fromLocalFile(path);
        return e;
    }
    QStringList recentTitles()
    {
        QStringList out;
        for (int row = 0; row < menu->numberOfRows(Menu::RecentSection); ++row)
            out << menu->cellAt(Menu::RecentSection, row)->title();
        return out;
    }
    // The two addresses of the info row.
    QStringList addresses() const
    {
        QStringList urls;
        for (const QString &line : menu->addressLabel()->text().split(QLatin1Char('\n'))) {
            const int at = line.indexOf(QLatin1String("http://"));
            if (at >= 0)
                urls << line.mid(at).section(QLatin1Char(' '), 0, 0);
        }
        return urls;
    }
    static QByteArray propfind(const QString &url)
    {
        // Depth 1 asks the WebDAV server for the folder and its direct children, so the names of
        // served files appear in the body.
        return httpRequest("PROPFIND", url, {}, {{"Depth", "1"}}).body;
    }

    std::unique_ptr<TransferServers> servers;
    platform::TabBarController *tabs = nullptr;
    RecordingBrowser *local = nullptr;
    RecordingBrowser *cloud = nullptr;
    Menu *menu = nullptr;
    std::unique_ptr<platform::Window> window;
    int menuDismissals = 0;
    int settingsUpdates = 0;
};

} // namespace

TEST_F(SideMenuTest, RecentFilesKeepTheTenNewestAndReopeningMovesToTheTop)
{
    appear();
    QStringList names;
    // file0 is added first and each name is prepended, so after the loop names runs file10 down to
    // file0, newest first like the menu.
    for (int i = 0; i < 11; ++i) {
        names.prepend(QStringLiteral("file%1.txt").arg(i));
        menu->addToRecentFiles(entry(makeFile(names.first(), "x")));
    }
    appear();
    names.removeLast(); // the first one opened fell off
    EXPECT_EQ(recentTitles(), names);
    // Eleven files were added, but only the ten newest remain.
    EXPECT_EQ(menu->recentFiles().size(), 10);

    // file5.txt is already in the list; adding it again moves it to the top instead of adding a
    // second entry, so the count stays 10.
    menu->addToRecentFiles(entry(docPath(QStringLiteral("file5.txt"))));
    appear();
    names.removeAll(QStringLiteral("file5.txt"));
    names.prepend(QStringLiteral("file5.txt"));
    EXPECT_EQ(recentTitles(), names);
    // Local files are stored relative to the home, as "/Documents/...", not as absolute paths.
    EXPECT_EQ(RecentFiles::storedPaths().first(), QStringLiteral("/Documents/file5.txt"));

    // Names follow "showfileextensions".
    UserDefaults::standard().setBool(Pref::ShowFileExtensions, false);
    appear();
    EXPECT_EQ(recentTitles().first(), QStringLiteral("file5"));
    EXPECT_EQ(menu->headerLabel(Menu::RecentSection)->text(), QStringLiteral("Recent"));
}

TEST_F(SideMenuTest, RecentFilesOpenInTheirTabAndDropOutWhenGone)
{
    const QString kept = makeFile(QStringLiteral("kept.txt"), "x");
    const QString doomed = makeFile(QStringLiteral("doomed.txt"), "x");
    const QString target = makeFile(QStringLiteral("Folder/target.txt"), "x");
    const QString link = docPath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString dangling = docPath(QStringLiteral("dangling.txt"));
    ASSERT_TRUE(QFile::link(docPath(QStringLiteral("nowhere.txt")), dangling));
    // A file under the mobile documents folder is stored by its absolute path; the check below
    // shows it unchanged beside the "/Documents/" entries.
    const QString inCloud =
        makeFile(AppHome::mobileDocuments() + QStringLiteral("/iCloud~com~brevane~app/Documents/c.txt"), "x");
    appear();
    // Added in this order, the list is newest first: c.txt, link.txt, doomed.txt, kept.txt.
    for (const QString &p : {kept, doomed, link, inCloud})
        menu->addToRecentFiles(entry(p));
    // A dangling link in the stored list (its target went away earlier).
    QVariantList stored = UserDefaults::standard().arrayForKey(Pref::RecentFiles);
    stored.append(QStringLiteral("/Documents/dangling.txt"));
    UserDefaults::standard().setObject(Pref::RecentFiles, stored);
    // doomed.txt is deleted and a dangling link is appended without the menu knowing. The next
    // appearance drops both from the rows and from the stored list.
    ASSERT_TRUE(QFile::remove(doomed));
    appear();
    EXPECT_EQ(recentTitles(), (QStringList{QStringLiteral("c.txt"), QStringLiteral("link.txt"), QStringLiteral("kept.txt")}));
    EXPECT_EQ(RecentFiles::storedPaths(),
              (QStringList{inCloud, QStringLiteral("/Documents/link.txt"), QStringLiteral("/Documents/kept.txt")}));

    // The link stands for its target: that is what opens, in the local tab.
    const FileInfoPtr linked = menu->recentFileInfos().at(1);
    EXPECT_TRUE(linked->external);
    EXPECT_EQ(linked->localURL.toLocalFile(), link);
    const struct {
        int row;
        int tab;
        QString opened;
    } taps[] = {{1, 0, QFileInfo(target).canonicalFilePath()}, {1, 1, inCloud}};
    // Opening the link moves it to the top; the cloud file is then row 1.
    for (const auto &t : taps) {
        const int before = menuDismissals;
        RecordingBrowser *browser = t.tab == 0 ? local : cloud;
        const qsizetype count = browser->opened.size();
        menu->tapRow(Menu::RecentSection, t.row);
        // The open can finish after tapRow returns, so the test waits for the browser's list to
        // grow.
        ASSERT_TRUE(waitUntil([&] { return browser->opened.size() > count; }));
        EXPECT_EQ(browser->opened.last(), t.opened);
        // Recent files open as previews.
        EXPECT_TRUE(browser->previews.last());
        EXPECT_EQ(tabs->selectedIndex(), t.tab);
        // Each tap dismisses the menu exactly once through the host callback.
        EXPECT_EQ(menuDismissals, before + 1);
    }
}

TEST_F(SideMenuTest, ALocalRecentFileStillOpensAfterTheHomeMoves)
{
    appear();
    menu->addToRecentFiles(entry(makeFile(QStringLiteral("a.txt"), "x")));
    // The path is stored relative to the home, and this is what lets it survive the move below.
    EXPECT_EQ(RecentFiles::storedPaths(), QStringList{QStringLiteral("/Documents/a.txt")});
    window->setRootViewController(nullptr);
    delete menu;
    const QString moved = QFileInfo(home()).absolutePath() + QStringLiteral("/moved-home");
    // The whole home folder is renamed. AppHome is then pointed at the new place, and the defaults
    // are reread from there.
    ASSERT_TRUE(QDir().rename(home(), moved));
    AppHome::setRoot(moved);
    UserDefaults::resetStandard();
    // A new menu reads the stored list under the new root; no host is set because none is needed
    // here.
    menu = new Menu;
    menu->setMainTabController(tabs);
    appear();
    ASSERT_EQ(recentTitles(), QStringList{QStringLiteral("a.txt")});
    menu->tapRow(Menu::RecentSection, 0);
    ASSERT_TRUE(waitUntil([&] { return !local->opened.isEmpty(); }));
    // "/Documents/a.txt" resolves against the moved root, not the old one.
    EXPECT_EQ(local->opened.last(), moved + QStringLiteral("/Documents/a.txt"));
    // The home is put back where TestHome made it, for the teardown.
    QDir().rename(moved, home());
    AppHome::setRoot(home());
    UserDefaults::resetStandard();
}

TEST_F(SideMenuTest, TheServerSwitchShowsTheAddressesOfServersThatAnswer)
{
    makeFile(QStringLiteral("served.txt"), "x");
    appear();
    EXPECT_FALSE(menu->webserverSwitch()->isOn());
    // While the servers are off, the info row has zero height and is hidden.
    EXPECT_EQ(menu->rowHeight(Menu::ServerSection, Menu::ServerInfoRow), 0);
    EXPECT_FALSE(menu->cellAt(Menu::ServerSection, Menu::ServerInfoRow)->isVisible());
    // With nothing chosen, the served folder is Documents in the Local store.
    EXPECT_EQ(menu->folderNameLabel()->text(), QStringLiteral("Documents"));
    EXPECT_EQ(menu->storeNameLabel()->text(), QStringLiteral("Local"));

    // The tap stores WebServerState and calls the host's enableWebserver, which starts both
    // servers.
    menu->webserverSwitch()->tap();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::WebServerState));
    EXPECT_EQ(menu->rowHeight(Menu::ServerSection, Menu::ServerInfoRow), Menu::RowHeight);
    platform::Cell *info = menu->cellAt(Menu::ServerSection, Menu::ServerInfoRow);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->height(), Menu::RowHeight);
    const QStringList lines = menu->addressLabel()->text().split(QLatin1Char('\n'));
    // The label has one line per server: the web server first, then WebDAV.
    ASSERT_EQ(lines.size(), 2) << menu->addressLabel()->text().toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QLatin1String("Web Server: http://127.0.0.1:")));
    EXPECT_TRUE(lines.at(1).startsWith(QLatin1String("WebDAV: http://127.0.0.1:")));
    const QStringList urls = addresses();
    ASSERT_EQ(urls.size(), 2);
    // "%2F" is "/" percent-encoded, so this lists the root of the served folder.
    EXPECT_TRUE(httpRequest("GET", urls.at(0) + QStringLiteral("api/list?path=%2F")).body.contains("served.txt"));
    EXPECT_TRUE(propfind(urls.at(1)).contains("served.txt"));

    // Off: both stop and the row folds away.
    menu->webserverSwitch()->tap();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(Pref::WebServerState));
    EXPECT_EQ(menu->rowHeight(Menu::ServerSection, Menu::ServerInfoRow), 0);
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(httpRequest("GET", urls.at(0)).status, 0);
    EXPECT_EQ(httpRequest("PROPFIND", urls.at(1)).status, 0);

    // The switch follows the stored state whenever the menu appears.
    UserDefaults::standard().setBool(Pref::WebServerState, true);
    appear();
    EXPECT_TRUE(menu->webserverSwitch()->isOn());
    EXPECT_EQ(addresses().size(), 2);
    EXPECT_TRUE(servers->isOn());
}

TEST_F(SideMenuTest, ANewServedFolderRestartsTheServersThereAndAGoneOneFallsBack)
{
    makeFile(QStringLiteral("in-documents.txt"), "x");
    const QString chosen = makeFolder(QStringLiteral("Chosen"));
    makeFile(QStringLiteral("Chosen/in-chosen.txt"), "x");
    appear();
    menu->webserverSwitch()->tap();
    ASSERT_TRUE(servers->isOn());
    // value(1) is the WebDAV address, the second line of the label.
    ASSERT_TRUE(propfind(addresses().value(1)).contains("in-documents.txt"));

    // Choosing a folder updates the label and the stored URL, and restarts both servers on that
    // folder.
    menu->directorySelected(QUrl::fromLocalFile(chosen));
    EXPECT_EQ(menu->folderNameLabel()->text(), QStringLiteral("Chosen"));
    EXPECT_EQ(UserDefaults::standard().urlForKey(Pref::WebServerDirectory), QUrl::fromLocalFile(chosen));
    // The addresses are read again after the restart instead of reusing the old ones.
    const QByteArray listing = propfind(addresses().value(1));
    EXPECT_TRUE(listing.contains("in-chosen.txt")) << listing.constData();
    EXPECT_FALSE(listing.contains("in-documents.txt"));
    EXPECT_TRUE(httpRequest("GET", addresses().value(0) + QStringLiteral("api/list?path=%2F")).body.contains("in-chosen.txt"));

    // The chosen folder goes away: the next appearance serves Documents again.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    appear();
    EXPECT_EQ(menu->folderNameLabel()->text(), QStringLiteral("Documents"));
    EXPECT_EQ(UserDefaults::standard().urlForKey(Pref::WebServerDirectory), QUrl::fromLocalFile(documents()));
    EXPECT_EQ(servers->folder(), documents());
    const QByteArray after = propfind(addresses().value(1));
    EXPECT_TRUE(after.contains("in-documents.txt")) << after.constData();
}

TEST_F(SideMenuTest, TheMusicRowIsThereOnlyWhileThePlayerHasTracks)
{
    Tracks tracks;
    MusicPlayerViewController::shared()->setDataSource(&tracks);
    // The counts 0, 2, 0 check that the row appears and then goes away again.
    for (int count : {0, 2, 0}) {
        tracks.count = count;
        appear();
        const bool shown = count > 0;
        // BrowserSection has one row without music and two with it.
        EXPECT_EQ(menu->numberOfRows(Menu::BrowserSection), shown ? 2 : 1) << count;
        platform::Cell *music = menu->cellAt(Menu::BrowserSection, Menu::MusicRow);
        // cellAt can return null once the row is gone, so null counts as not shown.
        EXPECT_EQ(music != nullptr && music->isVisible(), shown) << count;
    }
}

TEST_F(SideMenuTest, EveryToggleOfTheSettingsChangesItsKeyAndDoneAppliesThem)
{
    appear();
    // Row 0 of the settings section presents the app settings in a navigation controller, with a
    // Done button and a credits footer.
    menu->tapRow(Menu::SettingsSection, 0);
    AppSettingsViewController *settings = menu->appSettingsViewController();
    ASSERT_NE(settings->navigationController(), nullptr);
    ASSERT_NE(settings->navigationController()->presentingViewController(), nullptr);
    EXPECT_TRUE(settings->showDoneButton());
    EXPECT_TRUE(settings->showCreditsFooter());

    QList<platform::Notification> heard;
    // heard is captured by reference; the observer is removed at the end of the child-pane checks,
    // while heard is still alive.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        static_cast<const void *>(this), QStringLiteral("kAppSettingChanged"), QVariant(),
        [&heard](const platform::Notification &n) { heard << n; });
    int toggles = 0;
    for (const AppSettingsViewController::Row &row : settings->rows()) {
        // Rows that are not toggles are skipped, and so is the passcode toggle, which opens a
        // passcode screen instead (see the passcode test).
        if (row.type != AppSettingsViewController::RowType::Toggle || row.key == Pref::Passcode)
            continue;
        ++toggles;
        platform::Switch *toggle = settings->toggleFor(row.key);
        ASSERT_NE(toggle, nullptr) << row.key.toStdString();
        // Never set: the switch shows the page's default.
        const bool before = toggle->isOn();
        EXPECT_EQ(before, row.defaultValue.toBool()) << row.key.toStdString();
        heard.clear();
        toggle->tap();
        EXPECT_EQ(toggle->isOn(), !before) << row.key.toStdString();
        // A new UserDefaults read from the same path shows that the value reached the file and is
        // not only held in memory.
        EXPECT_EQ(UserDefaults(UserDefaults::standard().path()).boolForKey(row.key), !before) << row.key.toStdString();
        // Each tap posts exactly one kAppSettingChanged. Its object is the key, and its userInfo
        // maps the key to the new value.
        ASSERT_EQ(heard.size(), 1) << row.key.toStdString();
        EXPECT_EQ(heard.first().object.toString(), row.key);
        EXPECT_EQ(heard.first().userInfo.value(row.key).toBool(), !before) << row.key.toStdString();
    }
    EXPECT_GT(toggles, 0);

    // A child pane's list.
    AppSettingsViewController *transfer = settings->openChildPane(QStringLiteral("Wi-Fi Transfer"));
    ASSERT_NE(transfer, nullptr);
    // Choosing entry 1 stores -1: the stored value comes from the list's values, not from the
    // index, and the title shown is "Read Only".
    transfer->chooseValue(Pref::ServerMode, 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey(Pref::ServerMode), -1);
    EXPECT_EQ(transfer->valueTitleFor(Pref::ServerMode), QStringLiteral("Read Only"));
    transfer->enterText(Pref::TransferUser, QStringLiteral("me"));
    EXPECT_EQ(UserDefaults::standard().stringForKey(Pref::TransferUser), QStringLiteral("me"));
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // Done calls the host's updateSettings once and dismisses the presented settings.
    settings->pressDone();
    EXPECT_EQ(settingsUpdates, 1);
    EXPECT_EQ(settings->navigationController() ? settings->navigationController()->presentingViewController() : nullptr,
              nullptr);
}

TEST_F(SideMenuTest, TheTransferPasswordIsStoredAsAHashAndShownInTheAddressRow)
{
    appear();
    menu->webserverSwitch()->tap();
    ASSERT_EQ(addresses().size(), 2);
    menu->tapRow(Menu::SettingsSection, 0);
    AppSettingsViewController *transfer =
        menu->appSettingsViewController()->openChildPane(QStringLiteral("Wi-Fi Transfer"));
    ASSERT_NE(transfer, nullptr);
    // Only an Argon2id hash is stored, under TransferPasswordHash. The plain text appears neither
    // as a key nor in the defaults file, and the field is cleared.
    transfer->enterText(QStringLiteral("transferPassword"), QStringLiteral("open sesame"));
    const QString hash = UserDefaults::standard().stringForKey(Pref::TransferPasswordHash);
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$"))) << hash.toStdString();
    EXPECT_FALSE(UserDefaults::standard().objectForKey(QStringLiteral("transferPassword")).isValid());
    EXPECT_FALSE(QString::fromUtf8(readFile(UserDefaults::standard().path())).contains(QLatin1String("open sesame")));
    EXPECT_TRUE(transfer->textFieldFor(QStringLiteral("transferPassword"))->text().isEmpty());

    // The running servers ask for it at once, and the row says so.
    EXPECT_TRUE(menu->addressLabel()->text().contains(QLatin1String("password is set")));
    EXPECT_GT(menu->rowHeight(Menu::ServerSection, Menu::ServerInfoRow), Menu::RowHeight);
    const QStringList urls = addresses();
    ASSERT_EQ(urls.size(), 2);
    // Without credentials, both servers answer 401. Depth 0 asks only about the folder itself.
    EXPECT_EQ(httpRequest("PROPFIND", urls.at(1), {}, {{"Depth", "0"}}).status, 401);
    EXPECT_EQ(httpRequest("GET", urls.at(0)).status, 401);

    // An empty entry clears the hash, and WebDAV answers 207 Multi-Status again without
    // credentials.
    transfer->enterText(QStringLiteral("transferPassword"), QString());
    EXPECT_TRUE(UserDefaults::standard().stringForKey(Pref::TransferPasswordHash).isEmpty());
    EXPECT_FALSE(menu->addressLabel()->text().contains(QLatin1String("password")));
    EXPECT_EQ(httpRequest("PROPFIND", addresses().value(1), {}, {{"Depth", "0"}}).status, 207);
}

TEST_F(SideMenuTest, ThePasscodeSwitchSetsItTwiceAndAsksForItBeforeTurningItOff)
{
    PasscodeLock &lock = PasscodeLock::shared();
    // Starts with no passcode, so the first tap on the switch turns it on.
    lock.removePasscode();
    appear();
    // Taps the settings row each time to present the settings again, then returns the passcode
    // switch.
    auto openSettings = [&] {
        menu->tapRow(Menu::SettingsSection, 0);
        return menu->appSettingsViewController()->toggleFor(Pref::Passcode);
    };
    openSettings()->tap();
    PasscodeViewController *screen = lock.currentScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mode(), PasscodeViewController::Mode::Set);
    // In Set mode the code must be entered twice; it is stored only after the second, matching
    // entry.
    screen->enterPasscode(QStringLiteral("1234"));
    EXPECT_FALSE(lock.hasPasscode()); // asked twice
    screen->enterPasscode(QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return lock.hasPasscode() && !lock.currentScreen(); }));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::Passcode));

    // Off asks for the passcode first; a cancel leaves it set and the switch on.
    platform::Switch *toggle = openSettings();
    ASSERT_TRUE(toggle->isOn());
    toggle->tap();
    screen = lock.currentScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mode(), PasscodeViewController::Mode::Disable);
    EXPECT_TRUE(lock.hasPasscode());
    // Cancelling the Disable screen keeps the passcode, the stored flag and the switch all on.
    screen->cancel();
    ASSERT_TRUE(waitUntil([&] { return !lock.currentScreen(); }));
    EXPECT_TRUE(lock.hasPasscode());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Pref::Passcode));
    EXPECT_TRUE(toggle->isOn());

    // A wrong entry removes nothing; the right one clears it.
    toggle->tap();
    screen = lock.currentScreen();
    ASSERT_NE(screen, nullptr);
    // A wrong code leaves the screen open; only the right one removes the passcode and turns the
    // switch off.
    screen->enterPasscode(QStringLiteral("9999"));
    EXPECT_TRUE(lock.hasPasscode());
    screen->enterPasscode(QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return !lock.hasPasscode() && !lock.currentScreen(); }));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(Pref::Passcode));
    EXPECT_FALSE(toggle->isOn());
}
