#pragma once

#include "platform/foundation/Error.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <memory>

class BVTabViewController;
class FileInfo;
class SideMenuController;
namespace platform {
class PanGestureRecognizer;
class ViewController;
class Window;
} // namespace platform

/*
 * The application delegate: runs start-up (registers the defaults of the
 * settings bundle, records the version), receives documents handed in by
 * other applications and follows the application's activation changes.
 * Documents arrive through openURL(); a document given on the command line or
 * passed by a second launch is first copied into Documents/Inbox.
 *
 * Activation follows the window system's application state: becoming active
 * runs applicationDidBecomeActive(), leaving it applicationWillResignActive(),
 * each once per change. Quitting (Ctrl+Q, closing the window, SIGTERM) runs
 * applicationWillTerminate(), which saves the defaults.
 *
 * Start-up also builds the window: the tab screen inside the side menu
 * container, whose menu is the settings screen (made through the storyboard
 * "BVSettings"; a stand-in while none is registered), and applies the theme.
 */
class BVAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit BVAppDelegate(QObject *parent = nullptr);
    ~BVAppDelegate() override;

    // Start-up; answers true.
    bool didFinishLaunching();

    // The defaults of a settings page and its child panes, later entries
    // overriding earlier ones. An unreadable page contributes nothing.
    static QVariantMap loadDefaultsFromSettingsPage(const QString &page, const QString &bundlePath);

    // Puts the cloud drive on the server the preferences name (a WebDAV share,
    // or the built-in server for an empty address). Preferences never set
    // leave the home's choice alone (brevane-cloud --server may have made it).
    // A drive already running on another server is stopped; the next use makes
    // one on the new server. The password is not a preference: the settings
    // screen hands it to the drive's credentials store.
    static platform::Error applyCloudServerPreferences();

    // A document handed in by another application (already in the Inbox).
    bool openURL(const QUrl &url);
    // Copies a file from anywhere (a link: the file it names) into
    // Documents/Inbox under a free name and opens it; answers the Inbox URL,
    // or says why nothing was received and answers an empty URL. A file
    // larger than ReceiveAtOnceBytes is copied on a worker under the
    // progress overlay (a tap cancels), keeping its holes, and opens when
    // the copy is done: the window and the hand-over socket keep answering.
    // A file that needs more space than is free is refused with a message.
    QUrl receiveDocument(const QString &path);
    // The same for a path as the file system's bytes: a name that is not
    // valid UTF-8 is received under a repaired name (U+FFFD for each bad byte).
    QUrl receiveDocument(const QByteArray &nativePath);
    static constexpr qint64 ReceiveAtOnceBytes = qint64(1) << 20;
    // Copies still running on workers.
    int receivesInProgress() const { return int(m_receiving.size()); }
    // Opens a file (a path, or one relative to the Documents folder) in the
    // viewer its type asks for, from the local tab. False when there is no
    // such file.
    bool openInViewer(const QString &path);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // The activation state as this delegate follows it; a change runs the
    // matching hook above. On by default; a run without a window turns it off.
    void setApplicationActive(bool active);
    bool isApplicationActive() const { return m_active; }
    void setFollowsApplicationState(bool follow) { m_followsState = follow; }
    // Shows the window above the others (a later launch asked for it).
    void bringWindowToFront();

    // Records a file that was opened in the recent files.
    void addToRecentFiles(const FileInfo &entry);

    QUrl theUrl() const { return m_theUrl; }

    // The window and its screens (made by didFinishLaunching()).
    platform::Window *window() const { return m_window.get(); }
    BVTabViewController *mainTabController() const;
    platform::ViewController *settingsController() const;
    SideMenuController *sideMenuController() const;
    QColor defaultColor() const { return m_defaultColor; }

    // Tint colour by "orangeTheme", for the window, bars, sheets and switches.
    void setTheme();
    static QColor orangeColor() { return QColor(255, 149, 0); }
    void showLeft();
    void dismissMenu();
    // A screen-edge pan on the tab screen; ignored while a browser searches.
    void panGestureRecognized(platform::PanGestureRecognizer *pan);

    // Draws the window (the side menu open or closed) into a PNG file once
    // the screens on it have drawn their documents (with `waitForViewer`,
    // once a viewer being opened is up too), within a time limit; answers
    // whether it was written.
    bool renderScreenshot(const QString &path, bool menuOpen = false, bool waitForViewer = false);

private:
    void buildWindow();
    static void applyInterfaceFont();
    void receiveInBackground(const QByteArray &source, const QString &target, const QString &name);
    void finishReceiving(const QString &target, const QString &name, const platform::Error &error);

    QUrl m_theUrl;
    std::unique_ptr<platform::Window> m_window;
    QPointer<BVTabViewController> m_mainTabController;
    QPointer<platform::ViewController> m_settingsController;
    QPointer<SideMenuController> m_sideMenuController;
    QColor m_defaultColor;
    bool m_active = false;
    bool m_followsState = true;
    // Each running copy's cancel flag, by the Inbox file it makes.
    QHash<QString, std::shared_ptr<std::atomic<bool>>> m_receiving;
};
