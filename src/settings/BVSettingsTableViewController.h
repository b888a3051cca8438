#pragma once

#include "activities/BrowseDestinationTableViewTableViewController.h"
#include "components/appsettings/AppSettingsViewController.h"
#include "vocabulary/FileInfo.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace platform {
class Cell;
class Switch;
class TabBarController;
} // namespace platform

/*
 * The side menu: quick entries beside the main tab screen. In order, the
 * sections hold the detailed settings, the cloud drive, the in-app browser
 * and the music player (while it has tracks), the transfer servers (switch,
 * served folder and address, the last 0 points high while off), the recent
 * files and help. It also keeps the recent-files list (see RecentFiles): the
 * browsers and the application record each opened file through
 * addToRecentFiles().
 *
 * What lies outside the system folders (closing the menu, the tab screen's
 * settings refresh, the coordinator's browser, picker and servers) comes
 * through a Host of functions the application fills in; a missing function
 * leaves its row disabled.
 *
 * Main thread only.
 */
class BVSettingsTableViewController : public platform::ViewController,
                                      public BrowseDestinationTableViewTableViewControllerDelegate,
                                      public AppSettingsViewControllerDelegate {
    Q_OBJECT
    Q_PROPERTY(QObject *mainTabController READ mainTabControllerObject WRITE setMainTabControllerObject)
public:
    static inline const QString StoryboardName = QStringLiteral("BVSettings");
    static inline const QString Identifier = QStringLiteral("BVSettingsTableViewController");
    // Registers the screen under StoryboardName / Identifier; `configure`
    // runs on each new one (the application gives it its host).
    static void registerScreens(std::function<void(BVSettingsTableViewController *)> configure = {});

    enum Section {
        SettingsSection = 0,
        ICloudSection,
        BrowserSection,
        ServerSection,
        RecentSection,
        HelpSection,
        SectionCount
    };
    // Rows of the fixed sections.
    enum { BrowserRow = 0, MusicRow = 1 };
    enum { ServerSwitchRow = 0, ServerFolderRow = 1, ServerInfoRow = 2 };
    static constexpr int RowHeight = 44;
    static constexpr int HeaderHeight = 22;

    struct Host {
        std::function<void()> dismissMenu;
        // The tab screen re-reads every setting (and the theme).
        std::function<void()> updateSettings;
        std::function<void()> openDocumentPicker;
        // Opens the in-app web browser on an address.
        std::function<void(const QUrl &)> openBrowser;
        // Starts or stops the transfer servers; answers the address text.
        std::function<QString(bool on)> enableWebserver;
    };

    explicit BVSettingsTableViewController(QObject *parent = nullptr);
    ~BVSettingsTableViewController() override;

    void setHost(Host host);
    const Host &host() const { return m_host; }
    platform::TabBarController *mainTabController() const { return m_mainTabController; }
    void setMainTabController(platform::TabBarController *tabs) { m_mainTabController = tabs; }
    QObject *mainTabControllerObject() const;
    void setMainTabControllerObject(QObject *tabs);

    // The detailed settings screen, made on first use.
    AppSettingsViewController *appSettingsViewController();
    // The help page shipped with the application.
    static QUrl helpPageURL();

    // ---- recent files
    void addToRecentFiles(const FileInfo &entry);
    bool checkHistoryFilesExist();
    FileInfoPtr getFileInfo(const QString &storedPath);
    FileInfoPtr infoOfEntryWithPath(const QString &path) const;
    static QString resolveAlias(const QString &path);
    QStringList recentFiles() const { return m_recentFiles; }
    QList<FileInfoPtr> recentFileInfos() const { return m_recentFileInfos; }
    bool needReload() const { return m_needReload; }

    // ---- servers
    void tockleWebserver(QObject *sender);
    void updateWebserverInfo();
    void directorySelected(const QUrl &folder);
    void directorySelected(BrowseDestinationTableViewTableViewController *level) override;
    platform::Switch *webserverSwitch();
    QLabel *addressLabel();
    QLabel *folderNameLabel();
    QLabel *storeNameLabel();

    // ---- settings and players
    void settingDidChange(const platform::Notification &notification);
    void settingsViewControllerDidEnd(AppSettingsViewController *sender) override;
    void showMusicPlayer();
    void setImages();
    static QString applicationDocumentsDirectoryDocs();

    // ---- the table, as a person sees and touches it (load the view)
    int numberOfRows(int section) const;
    int rowHeight(int section, int row) const;
    // The cell of a row; none past the rows.
    platform::Cell *cellAt(int section, int row);
    QLabel *headerLabel(int section);
    bool isRowEnabled(int section, int row);
    void tapRow(int section, int row);
    void reloadData();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    platform::Cell *makeFixedCell(const QString &identifier);
    void openRecentFile(int row);
    void layoutServerRows(bool animated);
    void storeRecentFiles();
    void askToTurnPasscodeOff();
    void askForNewPasscode();
    void followPasscodeScreen();
    void syncPasscodeSwitch();

    Host m_host;
    QPointer<platform::TabBarController> m_mainTabController;
    QPointer<AppSettingsViewController> m_appSettings;
    QPointer<platform::ViewController> m_appSettingsNavigation;
    QStringList m_recentFiles;
    QList<FileInfoPtr> m_recentFileInfos;
    bool m_needReload = false;
    bool m_serverOn = false;

    QList<QVBoxLayout *> m_sections;
    QList<QLabel *> m_headers;
    QHash<QString, platform::Cell *> m_fixedCells;
    QList<platform::Cell *> m_recentCells;
    QPointer<platform::Switch> m_webserverSwitch;
    QLabel *m_addressLabel = nullptr;
    QLabel *m_folderName = nullptr;
    QLabel *m_storeName = nullptr;
    QLabel *m_disclosure = nullptr;
};
