#pragma once

#include "activities/SaveTableViewController.h"

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class WebArchiveSchemeHandler;
class WebBrowserView;
namespace platform {
class NavigationController;
}

/*
 * The in-app web browser screen: the web browser component configured for
 * the program. It shows web addresses as requests, local HTML files by their
 * own address (so their relative references resolve; the engine reads them
 * in the charset they declare, else UTF-8), and web archives, which it copies
 * into "www" under the app's temporary folder (a copy already there is used
 * as it is) and serves offline through its own URL scheme. An address with an
 * empty path, or a web address while no network is up, shows the start page
 * "brevane.html". Leaving stores the address under "webBrowserUrl".
 *
 * Its page lives on a profile of its own whose storage and cache are under
 * the app home. Main thread only.
 */
class BrowserViewController : public platform::ViewController, private SaveTableViewDelegate {
    Q_OBJECT
public:
    static inline const QString ActivitySaveAsPDF = QStringLiteral("com.brevane.browser.activity.SaveAsPDF");
    static inline const QString ActivitySaveAsWebloc = QStringLiteral("com.brevane.browser.activity.SaveAsWebloc");

    // Registers the browser as the program's web browser (BVWebBrowser).
    // The web engine must have been prepared before the QApplication was
    // made (WebEngineSetup::prepare()).
    static void install();
    // The browser the program keeps (made on first use), and showing it in a
    // navigation screen over `presenter` with `url` loaded (none: the page
    // it showed last).
    static BrowserViewController *shared();
    static bool open(const QUrl &url, platform::ViewController *presenter);

    explicit BrowserViewController(QObject *parent = nullptr);
    ~BrowserViewController() override;

    QUrl URL() const { return m_URL; }
    // Sets the address and, once the screen is on, loads it.
    void setURL(const QUrl &url);
    // Loads `url` with its parent folder as base.
    void loadURL(const QUrl &url);
    QString homePagePath() const { return m_homePagePath; }
    bool homePage() const { return m_homePage; }
    QString saveMode() const { return m_saveMode; }

    // The address of what is shown: a web archive's original address, a
    // local file's URL; empty on the start page and before any page.
    QUrl currentAddress() const;
    bool showsStartPage() const;

    WebBrowserView *browserView();
    QWebEnginePage *page();
    // Drawn once a page has finished loading (or failed) and none is on its
    // way; a screen that is not on the window counts as drawn.
    bool isContentDrawn() const override;
    WebArchiveSchemeHandler *archiveHandler() const { return m_archives; }
    // The save screen being shown, if any.
    SaveTableViewController *saveScreen() const;

    void saveAsPDF();
    void saveAsWebloc();

    // What the share button offers.
    struct ShareEntry {
        QString title;
        QString activityType;
        char32_t glyph = 0;
        std::function<void()> perform;
    };
    QList<ShareEntry> shareEntries();
    // The share button: the share sheet with shareEntries() and the desktop's targets.
    void share();
    void reload();

Q_SIGNALS:
    // A PDF or web location file was written (or failed to be) at `path`.
    void saved(const QString &path, bool ok);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) override;
    void refreshPage();
    void startSave(const QString &mode);
    void writePdf(const QString &path);
    void writeWebloc(const QString &path);
    void loadArchive(const QString &path);
    void showError(const QString &message);
    void updateTitle();
    QString evaluate(const QString &script);
    QUrl addressToStore() const;

    QUrl m_URL;
    QString m_homePagePath;
    bool m_homePage = false;
    QString m_saveMode;
    QWebEngineProfile *m_profile = nullptr;
    WebArchiveSchemeHandler *m_archives = nullptr;
    QPointer<WebBrowserView> m_browser;
    QPointer<platform::NavigationController> m_saveNavigation;
    int m_loadsFinished = 0; // pages loaded (or failed) since the view was made
    QUrl m_archiveAddress;   // the archive page's address under our scheme
    QUrl m_archiveOriginal;  // ... and the web address it was saved from
};
