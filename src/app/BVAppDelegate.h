#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class BVTabViewController;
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

    // A document handed in by another application (already in the Inbox).
    bool openURL(const QUrl &url);
    // Copies a file from anywhere into Documents/Inbox under a free name and
    // opens it; answers the Inbox URL, empty when the copy failed.
    QUrl receiveDocument(const QString &path);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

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

    // Draws the window (menu closed) into a PNG file; answers whether it was written.
    bool renderScreenshot(const QString &path);

private:
    void buildWindow();
    static void applyInterfaceFont();

    QUrl m_theUrl;
    std::unique_ptr<platform::Window> m_window;
    QPointer<BVTabViewController> m_mainTabController;
    QPointer<platform::ViewController> m_settingsController;
    QPointer<SideMenuController> m_sideMenuController;
    QColor m_defaultColor;
};
