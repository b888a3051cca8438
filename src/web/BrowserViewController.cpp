// The browser screen's life cycle, loading rules, title and leaving.
#include "BrowserViewController.h"

#include "components/webbrowser/WebArchive.h"
#include "components/webbrowser/WebArchiveSchemeHandler.h"
#include "components/webbrowser/WebBrowserView.h"
#include "components/webbrowser/WebEngineSetup.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVWebBrowser.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Theme.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using platform::L;
using platform::UserDefaults;

namespace {

// The glyph in the icon font that is drawn on the close button.
constexpr char32_t GlyphClose = 0xf404;

// These are the one browser that shared() hands out and the navigation screen wrapping it.
// QPointer turns either to null once its object is deleted, and shared() checks for that to
// rebuild them.
QPointer<BrowserViewController> g_shared;
QPointer<platform::NavigationController> g_sharedNavigation;
int g_profiles = 0;

QString htmlEscaped(const QString &s) { return s.toHtmlEscaped(); }

} // namespace

void BrowserViewController::install()
{
    BVWebBrowser::setOpener([](const QUrl &url, platform::ViewController *presenter) { return open(url, presenter); });
}

BrowserViewController *BrowserViewController::shared()
{
    // If either the browser or its navigation screen is gone, both are remade together so the
    // browser stays the navigation screen's root.
    if (!g_shared || !g_sharedNavigation) {
        // A surviving navigation screen is deleted before the new pair is made; deleting null does
        // nothing when it is gone too.
        delete g_sharedNavigation.data();
        auto *browser = new BrowserViewController;
        // Kept for the life of the program: the navigation screen has a
        // parent, so a dismissal does not delete it.
        auto *nav = new platform::NavigationController(browser, qApp);
        nav->setModalPresentationStyle(platform::ViewController::PresentationStyle::FullScreen);
        g_shared = browser;
        g_sharedNavigation = nav;
    }
    return g_shared;
}

bool BrowserViewController::open(const QUrl &url, platform::ViewController *presenter)
{
    // Without a presenter nothing happens: the URL is not even stored.
    if (!presenter)
        return false;
    BrowserViewController *browser = shared();
    // An empty URL keeps the address the browser already held, so reopening shows the last page.
    if (!url.isEmpty())
        browser->setURL(url);
    // When the screen is already presented, setURL above has loaded the new address in place, and
    // no second presentation is attempted.
    if (browser->navigationController()->presentingViewController())
        return true; // already up
    return presenter->present(browser->navigationController(), true);
}

BrowserViewController::BrowserViewController(QObject *parent) : platform::ViewController(parent)
{
    if (!WebEngineSetup::prepared())
        qWarning("The web engine was not prepared before the application started.");
    // Each browser gets its own profile folder: the first is "Browser", the second "Browser2", the
    // third "Browser3", and so on.
    const QString name = ++g_profiles == 1 ? QStringLiteral("Browser") : QStringLiteral("Browser%1").arg(g_profiles);
    // Persistent storage goes under the app's library and the cache under its caches folder, both
    // in the per-browser folder named above.
    m_profile = WebEngineSetup::makeProfile(platform::AppHome::library() + QLatin1String("/WebBrowser/") + name,
                                            platform::AppHome::caches() + QLatin1String("/WebBrowser/") + name, this);
    m_archives = new WebArchiveSchemeHandler(m_profile);
    // Registering the handler on this profile lets archive pages added later load from the
    // handler's own scheme.
    m_profile->installUrlSchemeHandler(WebArchiveSchemeHandler::scheme(), m_archives);
}

BrowserViewController::~BrowserViewController()
{
    // Pages go before their profile.
    delete m_browser.data();
}

QWidget *BrowserViewController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view uses this controller's profile, so its cookies and cache land in the per-browser
    // folders.
    m_browser = new WebBrowserView(m_profile, view);
    layout->addWidget(m_browser);
    return view;
}

void BrowserViewController::viewDidLoad()
{
    m_homePagePath = platform::Bundle::pathForResource(QStringLiteral("brevane.html"));
    auto *close = new platform::BarButtonItem(
        platform::IconFont::image(GlyphClose, 28,
                                  platform::Theme::current().color(platform::Theme::Color::NavigationBarTint)),
        [this](platform::BarButtonItem *) {
            // Close dismisses only when this screen, or the navigation screen holding it, was
            // presented; otherwise the tap does nothing.
            if (presentingViewController() || (navigationController() && navigationController()->presentingViewController()))
                dismiss(true);
        },
        this);
    close->setAccessibilityLabel(QStringLiteral("Close"));
    navigationItem()->setLeftBarButtonItem(close);

    QWebEnginePage *p = m_browser->page();
    // Title and address changes both refresh the title and the address bar through updateTitle.
    connect(p, &QWebEnginePage::titleChanged, this, [this] { updateTitle(); });
    connect(p, &QWebEnginePage::urlChanged, this, [this] { updateTitle(); });
    connect(p, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // Only failed loads go on to the checks below; started and finished loads are ignored
        // here.
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        // Cancelled loads (a new load, Stop) and HTTP answers with a page of
        // their own are not errors to report.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain || info.errorCode() == -3 ||
            info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain)
            return;
        showError(info.errorString());
    });
    connect(m_browser, &WebBrowserView::addressEntered, this, [this](const QUrl &url) {
        // A typed address replaces m_URL, so a later refreshPage compares against it and does not
        // reload the earlier one.
        m_URL = url;
        loadURL(url);
    });
    connect(p, &QWebEnginePage::loadFinished, this, [this] {
        // The count lets isContentDrawn tell "nothing loaded yet" from "loaded and idle".
        ++m_loadsFinished;
        if (isContentDrawn())
            Q_EMIT contentDrawn();
    });
    connect(m_browser, &WebBrowserView::reloadRequested, this, &BrowserViewController::reload);
    connect(m_browser, &WebBrowserView::shareRequested, this, &BrowserViewController::share);
}

bool BrowserViewController::isContentDrawn() const
{
    // Without its view, or while not fully appeared, the screen reports drawn, so callers waiting
    // for content are not held up by a hidden browser.
    if (!m_browser || appearanceState() != Appearance::Appeared)
        return true;
    // Asked for and not yet started counts as on its way: no page has
    // finished yet.
    return m_loadsFinished > 0 && !m_browser->isLoading();
}

void BrowserViewController::setURL(const QUrl &url)
{
    m_URL = url;
    // Off screen only the address is kept; viewDidAppear's refreshPage loads it later. The
    // start-page flag is reset first so refreshPage decides it afresh.
    if (isViewLoaded() && appearanceState() == Appearance::Appeared) {
        m_homePage = false;
        refreshPage();
    }
}

void BrowserViewController::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    // Each appearance starts without the start-page flag; refreshPage sets it again when it is
    // needed.
    m_homePage = false;
    updateTitle();
}

void BrowserViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    refreshPage();
}

void BrowserViewController::refreshPage()
{
    QWebEnginePage *p = m_browser->page();
    const QUrl shown = p->url();
    // The page counts as already showing m_URL when its address matches. It also counts when m_URL
    // is a local file and the page shows the registered archive address, so an archive is not
    // copied and reloaded on every appearance.
    const bool showsURL = !shown.isEmpty() && (shown == m_URL || (!m_archiveAddress.isEmpty() && shown == m_archiveAddress &&
                                                                  m_URL.isLocalFile()));
    if (!m_URL.isEmpty() && !showsURL)
        loadURL(m_URL);
    // A web address with no network shows a message and falls back to the start page; local files
    // need no network.
    if (!m_URL.isEmpty() && !m_URL.isLocalFile() && !platform::Reachability::shared().status().networkAvailable) {
        BVCoordinator::shared()->showMessage(nullptr, L("No Internet Connection"),
                                             L("Cellular Data usage may be turned off."));
        m_homePage = true;
    }
    // An address without a path (and no page at all) shows the start page.
    const QUrl current = m_URL.isEmpty() ? p->url() : m_URL;
    if (current.path().isEmpty())
        m_homePage = true;
    // This load comes after any loadURL above, so the start page replaces it.
    if (m_homePage)
        p->load(QUrl::fromLocalFile(m_homePagePath));
}

void BrowserViewController::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated);
    if (!m_browser)
        return;
    // The progress bar is cleared so it does not show a stale value when the screen comes back.
    m_browser->clearProgress();
    UserDefaults &defaults = UserDefaults::standard();
    // The address is written and synchronized on each departure, using addressToStore so that
    // local and archive pages are stored as their file URL.
    defaults.setURL(Pref::WebBrowserUrl, addressToStore());
    defaults.synchronize();
}

void BrowserViewController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated);
    // Loads still running are stopped once the screen is off.
    if (m_browser)
        m_browser->page()->triggerAction(QWebEnginePage::Stop);
}

QUrl BrowserViewController::addressToStore() const
{
    const QUrl shown = m_browser ? m_browser->page()->url() : QUrl();
    // Empty pages, local files (the start page among them) and archive-scheme pages store m_URL.
    // For example, an archive shown at its scheme address stores the .webarchive file's URL. A web
    // page stores where navigation actually led, which after link clicks can differ from m_URL.
    if (shown.isEmpty() || shown.isLocalFile() || shown.scheme() == QLatin1String(WebArchiveSchemeHandler::scheme()))
        return m_URL;
    return shown;
}

void BrowserViewController::loadURL(const QUrl &url)
{
    // Touching view() makes the view load first, so m_browser exists before it is used.
    if (!isViewLoaded())
        view();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            return; // a missing file loads nothing
        // The suffix is compared in lower case, so "Page.WEBARCHIVE" also loads as an archive.
        if (QFileInfo(path).suffix().toLower() == QLatin1String("webarchive")) {
            loadArchive(path);
            return;
        }
        // The engine reads the file in the charset it declares (byte order
        // mark or meta element), else as UTF-8; its folder is the base.
        m_browser->page()->load(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        return;
    }
    // Anything that is not a local file is passed to the engine as it is.
    m_browser->page()->load(url);
}

void BrowserViewController::loadArchive(const QString &path)
{
    const QString www = platform::AppHome::temporaryDirectory() + QLatin1String("www");
    // If the folder cannot be made, only a warning is logged and nothing is loaded.
    if (!platform::AppHome::makePrivateFolder(www)) {
        qWarning().noquote() << QStringLiteral("Could not create www directory. Error: %1").arg(www);
        return;
    }
    // The copy is named by the file name alone, in the one www folder.
    const QString copy = www + QLatin1Char('/') + QFileInfo(path).fileName();
    // A copy already there is used as it is.
    if (!QFileInfo::exists(copy)) {
        QFile source(path);
        if (!source.copy(copy)) {
            qWarning().noquote() << QStringLiteral("Couldn't copy file to %1. Error: %2").arg(www, source.errorString());
            return;
        }
    }
    // The previous archive is unregistered and both addresses are cleared before reading. A failed
    // read therefore leaves no old archive address for refreshPage or currentAddress to match.
    if (!m_archiveAddress.isEmpty())
        m_archives->remove(m_archiveAddress);
    m_archiveAddress.clear();
    m_archiveOriginal.clear();
    platform::Error error;
    const auto archive = WebArchive::read(copy, &error);
    if (!archive) {
        // Both texts are HTML-escaped so an error description holding "<" or "&" shows as text and
        // not as markup.
        const QString html =
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                           "<body><h1>%1</h1><p>%2</p></body></html>")
                .arg(htmlEscaped(L("The web archive could not be opened")), htmlEscaped(error.description));
        m_browser->page()->setHtml(html);
        return;
    }
    // The address the handler returns is what refreshPage and currentAddress later compare
    // against; the original web address is kept for sharing and saving.
    m_archiveAddress = m_archives->add(*archive);
    m_archiveOriginal = archive->mainResource.url;
    m_browser->page()->load(m_archiveAddress);
}

bool BrowserViewController::showsStartPage() const
{
    // An empty home path never matches, so the start page is then never reported.
    return m_browser && !m_homePagePath.isEmpty() &&
           m_browser->page()->url() == QUrl::fromLocalFile(m_homePagePath);
}

QUrl BrowserViewController::currentAddress() const
{
    if (!m_browser || showsStartPage())
        return {};
    const QUrl shown = m_browser->page()->url();
    if (shown.scheme() == QLatin1String(WebArchiveSchemeHandler::scheme()))
        return shown.host() == m_archiveAddress.host() ? m_archiveOriginal : QUrl();
    return shown;
}

void BrowserViewController::updateTitle()
{
    if (!m_browser)
        return;
    const QUrl address = currentAddress();
    const QString title = m_browser->page()->title();
    // The page's own title, unless it is only its address.
    const bool titled = !title.isEmpty() && QUrl(title) != m_browser->page()->url() &&
                        title != m_browser->page()->url().toString();
    navigationItem()->setTitle(titled ? title : QString());
    setTitle(titled ? title : QString());
    // The address bar shows the readable form of currentAddress, so it is empty on the start page.
    m_browser->setAddressText(address.isEmpty() ? QString() : address.toDisplayString());
}

void BrowserViewController::reload()
{
    const platform::Reachability::Status net = platform::Reachability::shared().status();
    const QUrl shown = m_browser->page()->url();
    // Reload goes ahead when any network flag is up, or when the page needs no network (empty,
    // local file or archive); otherwise only a message is shown.
    if (net.wifi || net.cellular || net.networkAvailable || shown.isEmpty() || shown.isLocalFile() ||
        shown.scheme() == QLatin1String(WebArchiveSchemeHandler::scheme())) {
        m_browser->page()->triggerAction(QWebEnginePage::Reload);
        return;
    }
    BVCoordinator::shared()->showMessage(nullptr, L("No Network"), L("Your are not connected to any Data Network"));
}

void BrowserViewController::showError(const QString &message)
{
    auto *alert = new platform::AlertController(L("Error"), message, platform::AlertController::Style::Alert);
    alert->addAction(L("OK"), platform::AlertAction::Style::Cancel);
    // When the alert cannot be presented, nothing else owns it, so it is deleted here.
    if (!present(alert, true))
        delete alert;
}

WebBrowserView *BrowserViewController::browserView()
{
    // This loads the view on first call, so the returned pointer is set.
    view();
    return m_browser;
}

QWebEnginePage *BrowserViewController::page() { return browserView()->page(); }
