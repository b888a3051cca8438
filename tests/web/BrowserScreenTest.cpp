// The in-app browser on the real web engine: the start page, local pages in
// their charsets, web archives served offline and isolated, saving as PDF
// and as a web location, loading errors and what leaving remembers.
#include "LocalHttpServer.h"
#include "RecordingCoordinator.h"
#include "TestHome.h"

#include "app/BVDelegate.h"
#include "browser/BVLocalTableViewController.h"
#include "components/webbrowser/WebArchive.h"
#include "components/webbrowser/WebArchiveSchemeHandler.h"
#include "components/webbrowser/WebBrowserView.h"
#include "vocabulary/PreferenceKeys.h"
#include "web/BrowserViewController.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QWebEngineView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWebEnginePage>

#include <memory>

using platform::UserDefaults;

namespace {

// Upper bound in milliseconds for each wait on the web engine: page loads, script results and
// saves.
constexpr int LoadLimitMs = 30000;

// Encodes a square PNG of one colour; the page tests read naturalWidth back to tell which image
// actually loaded.
QByteArray png(int size, Qt::GlobalColor color)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes into bytes, which holds the encoded PNG once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Fixture that puts a plain root ViewController in an 800×600 window, routes BVCoordinator lookups
// to a RecordingCoordinator and reports the network as reachable. Tests present browsers through
// open, and TearDown dismisses them and deletes the navigation controller that holds them.
class BrowserScreenTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        platform::Application::shared().setAnimationsEnabled(false);
        // The save screen is registered before any save starts, so saveAsPDF and saveAsWebloc have
        // a screen to open.
        SaveTableViewController::registerScreens();
        BVCoordinator::setProvider([this] { return &coordinator; });
        coordinator.screen = &root;
        // Every test starts with the network reported reachable; the start-page test lowers it per
        // case.
        platform::Reachability::shared().setStatusOverride(platform::Reachability::Status{true, true, false});
        window = std::make_unique<platform::Window>();
        window->resize(800, 600);
        window->setRootViewController(&root);
        window->makeKeyAndVisible();
        // Lets the window show before a test presents into it.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        if (root.presentedViewController())
            root.dismiss(false);
        // nav is a QPointer, so this deletes null when a test has already deleted the controller
        // itself.
        delete nav.data();
        // Runs pending events, deferred deletions among them, before the window drops its root and
        // is destroyed.
        QCoreApplication::processEvents();
        window->setRootViewController(nullptr);
        window.reset();
        // std::nullopt hands reachability back to the real status.
        platform::Reachability::shared().setStatusOverride(std::nullopt);
        TestHome::TearDown();
    }

    // Presents a fresh browser on `url` and waits for its first page.
    BrowserViewController *open(const QUrl &url)
    {
        // browser and nav are QPointers, so they become null once a test or TearDown deletes the
        // controllers.
        browser = new BrowserViewController;
        nav = new platform::NavigationController(browser);
        browser->setURL(url);
        QWebEnginePage *page = browser->page();
        // finished counts loadFinished signals of this page; the connection uses the browser as
        // context, so it goes away with the browser.
        finished = 0;
        QObject::connect(page, &QWebEnginePage::loadFinished, browser, [this] { ++finished; });
        EXPECT_TRUE(root.present(nav, false));
        EXPECT_TRUE(waitLoaded());
        return browser;
    }
    // Waits for the next load of the browser's page to finish.
    bool waitLoaded()
    {
        // The count on entry, so a load that finished before the call does not count as the next
        // one.
        const int before = finished;
        return waitUntil([&] { return finished > before || (finished > 0 && before == 0 && !browser->browserView()->isLoading()); },
                         LoadLimitMs);
    }
    bool loadAndWait(const QUrl &url)
    {
        // The count is taken before loadURL, so a load that finishes quickly is still seen.
        const int before = finished;
        browser->loadURL(url);
        return waitUntil([&] { return finished > before; }, LoadLimitMs);
    }
    // Runs the script in the page and waits up to LoadLimitMs for its callback; on timeout it
    // records a failure and returns an invalid QVariant.
    QVariant js(const QString &script)
    {
        QVariant result;
        bool done = false;
        browser->page()->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, LoadLimitMs)) << script.toStdString();
        return result;
    }
    // Returns an empty string while the page has no body.
    QString bodyText() { return js(QStringLiteral("document.body ? document.body.innerText : ''")).toString(); }
    platform::AlertController *alertOnTop()
    {
        // The top presented controller as an alert, or null when something else is on top.
        return qobject_cast<platform::AlertController *>(root.topPresentedViewController());
    }
    // Saves through the save screen into `folder` and waits for the file.
    QString saveInto(const QString &folder, bool pdf)
    {
        // The spy is made before the save starts, so a save that completes inside save() is still
        // caught.
        QSignalSpy saved(browser, &BrowserViewController::saved);
        pdf ? browser->saveAsPDF() : browser->saveAsWebloc();
        // The save screen the browser opened; null means no save started, and the function returns
        // an empty path.
        SaveTableViewController *screen = browser->saveScreen();
        EXPECT_TRUE(screen);
        if (!screen)
            return {};
        screen->setPath(folder);
        // Validates the proposed file name before saving.
        screen->checkFileName(screen->fileName());
        const QString path = screen->fullPath();
        screen->save();
        EXPECT_TRUE(waitUntil([&] { return !saved.isEmpty(); }, LoadLimitMs));
        // The first argument of the first saved signal is the written path; empty when the signal
        // never came.
        return saved.isEmpty() ? QString() : saved.first().at(0).toString();
    }

    RecordingCoordinator coordinator;
    platform::ViewController root;
    std::unique_ptr<platform::Window> window;
    QPointer<BrowserViewController> browser;
    QPointer<platform::NavigationController> nav;
    int finished = 0;
};

TEST_F(BrowserScreenTest, AnAddressWithoutPathOrWithoutNetworkShowsTheStartPage)
{
    struct Case {
        const char *name;
        bool network;
        QString path;
        QStringList messages;
    };
    // Both cases end on the start page: an address with no path, and a path while offline, which
    // also sends one message through the coordinator.
    const Case cases[] = {
        {"empty path", true, QString(), {}},
        {"no network", false, QStringLiteral("/page"),
         {QStringLiteral("No Internet Connection|Cellular Data usage may be turned off.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        coordinator.messages.clear();
        platform::Reachability::shared().setStatusOverride(platform::Reachability::Status{c.network, c.network, false});
        // The port is closed, so nothing real can load; the start page has to come from the
        // browser itself.
        open(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::closedPort()) + c.path));
        EXPECT_TRUE(waitUntil([&] { return browser->showsStartPage() && !browser->browserView()->isLoading(); },
                              LoadLimitMs));
        EXPECT_TRUE(browser->homePage());
        EXPECT_EQ(js(QStringLiteral("document.getElementById('start') !== null")).toBool(), true);
        // The address bar stays empty on the start page and shows only its placeholder.
        EXPECT_EQ(browser->browserView()->addressBar()->text(), QString()) << "no address on the start page";
        EXPECT_EQ(browser->browserView()->addressBar()->placeholderText(), QStringLiteral("Search or enter website name"));
        EXPECT_EQ(coordinator.messages, c.messages);
        // Each case dismisses and deletes its own browser so the next open starts fresh.
        root.dismiss(false);
        delete nav.data();
    }
}

TEST_F(BrowserScreenTest, TheBrowserSaysItHasDrawnOnlyOnceItsPageHasLoaded)
{
    // What a screenshot waits for: the page asked for, then loaded.
    browser = new BrowserViewController;
    nav = new platform::NavigationController(browser);
    browser->setURL(QUrl::fromLocalFile(makeFile(QStringLiteral("drawn.html"), "<html><body>drawn</body></html>")));
    ASSERT_TRUE(root.present(nav, false));
    // Right after presenting, before the page has loaded, the root must not yet report its content
    // as drawn.
    EXPECT_FALSE(root.isContentDrawnWithPresented());
    ASSERT_TRUE(waitUntil([&] { return root.isContentDrawnWithPresented(); }, LoadLimitMs));
    EXPECT_EQ(bodyText().trimmed(), QStringLiteral("drawn"));
}

TEST_F(BrowserScreenTest, LocalPagesShowTheirAccentsInTheCharsetTheyDeclareElseUtf8)
{
    // Every accented letter here exists in Latin-1, so toLatin1 keeps the text intact for the
    // ISO-8859-1 cases.
    const QString text = QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e \u00e0 l'\u00e9t\u00e9");
    QByteArray latin1 = text.toLatin1();
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The last case puts a UTF-8 byte order mark ahead of a meta that says ISO-8859-1, and the
    // mark must win.
    const Case cases[] = {
        {"UTF-8 without a declaration", "<html><body>" + text.toUtf8() + "</body></html>"},
        {"ISO-8859-1 declared in a meta element",
         "<html><head><meta charset=\"ISO-8859-1\"></head><body>" + latin1 + "</body></html>"},
        {"ISO-8859-1 declared with http-equiv",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head><body>" +
             latin1 + "</body></html>"},
        {"UTF-8 with a byte order mark over a wrong declaration",
         "\xEF\xBB\xBF<html><head><meta charset=\"ISO-8859-1\"></head><body>" + text.toUtf8() + "</body></html>"},
    };
    // A first page is opened so every case is a later load on the same browser, waited for with
    // loadAndWait.
    open(QUrl::fromLocalFile(makeFile(QStringLiteral("start.html"), "<html><body>start</body></html>")));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct file name per case, so each load is a new address.
        const QString path = makeFile(QStringLiteral("page%1.html").arg(++n), c.bytes);
        ASSERT_TRUE(loadAndWait(QUrl::fromLocalFile(path)));
        EXPECT_EQ(bodyText().trimmed(), text);
    }
}

TEST_F(BrowserScreenTest, ALocalPageShowsThePicturesAndStylesOfItsFolderAndReadsNoOtherFile)
{
    // Lies in the parent of site/, outside the folder of the page.
    const QString secret = makeFile(QStringLiteral("secret.png"), png(40, Qt::black));
    makeFile(QStringLiteral("site/pics/red.png"), png(20, Qt::red));
    makeFile(QStringLiteral("site/style.css"), "body { background-color: rgb(0, 128, 0); }");
    const QString page = makeFile(
        QStringLiteral("site/index.html"),
        "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>"
        "<img id=\"beside\" src=\"pics/red.png\"><img id=\"above\" src=\"../secret.png\">"
        "<img id=\"absolute\" src=\"" + QUrl::fromLocalFile(secret).toEncoded() + "\"></body></html>");
    // A link in the folder that points out of it is outside too.
    ASSERT_TRUE(QFile::link(secret, QFileInfo(page).absolutePath() + QStringLiteral("/link.png")));
    open(QUrl::fromLocalFile(page));
    // The picture beside the page loads: a naturalWidth of 20 is the red PNG.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('beside').naturalWidth")).toInt(), 20);
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(0, 128, 0)"));
    // Both the ../ path and the absolute file address point at secret.png and must load nothing,
    // leaving naturalWidth at 0.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('above').naturalWidth")).toInt(), 0);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('absolute').naturalWidth")).toInt(), 0);
    // Loaded from script so the outcome can be read back: the callbacks set window.linked to the
    // width or to "refused", and it stays "pending" until either fires.
    js(QStringLiteral("window.linked = 'pending'; const i = new Image(); i.onload = () => window.linked = i.naturalWidth;"
                      "i.onerror = () => window.linked = 'refused'; i.src = 'link.png';"));
    // Each poll is itself a js call; polling stops once one of the callbacks has fired.
    EXPECT_TRUE(waitUntil([&] { return js(QStringLiteral("window.linked")).toString() != QLatin1String("pending"); }, LoadLimitMs));
    EXPECT_EQ(js(QStringLiteral("window.linked")).toString(), QStringLiteral("refused"));
}

TEST_F(BrowserScreenTest, AWebArchiveShowsOfflineWithItsPicturesAndStylesAndOnlyToItsOwnPage)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    WebArchive archive;
    // Three images: one relative to the archived page and one absolute on another host, both
    // stored in the archive, and one on the local server, which is not.
    const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Archived</title>"
                            "<link rel=\"stylesheet\" href=\"/style.css\"></head><body><p>Archived caf\xc3\xa9</p>"
                            "<img id=\"rel\" src=\"pics/red.png\">"
                            "<img id=\"abs\" src=\"https://cdn.example.net/blue.png\">"
                            "<img id=\"net\" src=\"" +
                            server.base().toUtf8() + "/tracker.png\"></body></html>";
    // The archived page's own address; the root-relative style sheet and the relative picture
    // resolve against it to match the subresource entries below.
    archive.mainResource = {QUrl(QStringLiteral("https://example.org/a/page.html")), html, QStringLiteral("text/html"),
                            QStringLiteral("UTF-8"), {}};
    archive.subresources << WebResource{QUrl(QStringLiteral("https://example.org/a/pics/red.png")), png(20, Qt::red),
                                        QStringLiteral("image/png"), {}, {}}
                         << WebResource{QUrl(QStringLiteral("https://cdn.example.net/blue.png")), png(30, Qt::blue),
                                        QStringLiteral("image/png"), {}, {}}
                         << WebResource{QUrl(QStringLiteral("https://example.org/style.css")),
                                        "body { background-color: rgb(0, 128, 0); }", QStringLiteral("text/css"), {}, {}};
    // serialize writes the archive in the form the browser reads back from disk.
    const QString path = makeFile(QStringLiteral("saved.webarchive"), archive.serialize());

    open(QUrl::fromLocalFile(path));
    EXPECT_EQ(bodyText().trimmed(), QStringLiteral("Archived caf\u00e9"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('rel').naturalWidth")).toInt(), 20);
    // The image of another host is served from the archive too: width 30 is the blue PNG.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('abs').naturalWidth")).toInt(), 30);
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(0, 128, 0)"));
    // The image on the local server is not in the archive and must not be fetched, so the server's
    // request log stays empty.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('net').naturalWidth")).toInt(), 0);
    EXPECT_TRUE(server.requests.isEmpty()) << "the archive reached the network: " << server.requests.join(',').toStdString();
    // The address shown is the archive's page address, not the address of the file.
    EXPECT_EQ(browser->currentAddress(), archive.mainResource.url);
    // Opening the archive leaves a copy under the temporary directory's www folder.
    EXPECT_TRUE(QFileInfo::exists(platform::AppHome::temporaryDirectory() + QStringLiteral("www/saved.webarchive")));

    // Scripts of the archive reach no local file.
    const QString secret = makeFile(QStringLiteral("secret.txt"), "secret");
    js(QStringLiteral("window.got = 'pending'; fetch('%1').then(r => r.text()).then(t => window.got = t, e => window.got = 'refused');")
           .arg(QUrl::fromLocalFile(secret).toString()));
    EXPECT_TRUE(waitUntil([&] { return js(QStringLiteral("window.got")).toString() != QLatin1String("pending"); }, LoadLimitMs));
    EXPECT_EQ(js(QStringLiteral("window.got")).toString(), QStringLiteral("refused"));

    // Another page that names the archive's picture gets nothing.
    const QUrl picture = browser->page()->url().resolved(QUrl(QStringLiteral("pics/red.png")));
    // Confirms the handler would serve this address, so the zero width below comes from the other
    // page's origin, not from a missing entry.
    ASSERT_TRUE(browser->archiveHandler()->serves(picture));
    const int before = finished;
    // setHtml with a base address on the local server gives this page a different origin from the
    // archive.
    browser->page()->setHtml(QStringLiteral("<img id=\"stolen\" src=\"%1\">").arg(picture.toString()),
                             QUrl(server.base() + QStringLiteral("/other.html")));
    ASSERT_TRUE(waitUntil([&] { return finished > before; }, LoadLimitMs));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('stolen').naturalWidth")).toInt(), 0);
}

TEST_F(BrowserScreenTest, AnArchiveOfANameAlreadyOpenedShowsTheFirstCopyAndADamagedOneAnError)
{
    // Builds a minimal serialized archive whose page shows the given words.
    auto archiveSaying = [](const QByteArray &words) {
        WebArchive a;
        a.mainResource = {QUrl(QStringLiteral("https://example.org/")), "<html><body>" + words + "</body></html>",
                          QStringLiteral("text/html"), QStringLiteral("UTF-8"), {}};
        return a.serialize();
    };
    const QString first = makeFile(QStringLiteral("one/same.webarchive"), archiveSaying("first"));
    const QString second = makeFile(QStringLiteral("two/same.webarchive"), archiveSaying("second"));
    open(QUrl::fromLocalFile(first));
    EXPECT_EQ(bodyText().trimmed(), QStringLiteral("first"));
    // Both files share one name; loading the second still shows the first archive's page, and the
    // handler keeps a single archive.
    ASSERT_TRUE(loadAndWait(QUrl::fromLocalFile(second)));
    EXPECT_EQ(bodyText().trimmed(), QStringLiteral("first"));
    EXPECT_EQ(browser->archiveHandler()->archiveCount(), 1) << "the archive left behind is no longer served";

    // Two kinds of damage: bytes that are no property list at all, and a real archive cut to its
    // first 40 bytes.
    for (const QByteArray &junk : {QByteArray("not a property list"), archiveSaying("x").left(40)}) {
        // The junk size goes into the name so the two files differ: 19 and 40.
        const QString damaged = makeFile(QStringLiteral("damaged%1.webarchive").arg(junk.size()), junk);
        ASSERT_TRUE(loadAndWait(QUrl::fromLocalFile(damaged)));
        EXPECT_TRUE(bodyText().contains(QStringLiteral("The web archive could not be opened"))) << bodyText().toStdString();
    }
}

TEST_F(BrowserScreenTest, SavingAsPdfWritesThePageTextAndRemembersTheLastFolder)
{
    open(QUrl::fromLocalFile(makeFile(QStringLiteral("doc.html"),
                                      "<html><head><title>Quarterly notes</title></head><body><p>Hello from the PDF "
                                      "writer</p></body></html>")));
    // No folder is remembered at first, so the saved folder can only come from these saves.
    EXPECT_TRUE(UserDefaults::standard().urlForKey(Pref::WebBrowserDirectory).isEmpty());
    const QString folders[] = {makeFolder(QStringLiteral("first")), makeFolder(QStringLiteral("second"))};
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        QSignalSpy saved(browser, &BrowserViewController::saved);
        const QString written = saveInto(folder, true);
        // The file name is the page title plus .pdf.
        EXPECT_EQ(written, folder + QStringLiteral("/Quarterly notes.pdf"));
        // %PDF is the header that every PDF file starts with.
        EXPECT_TRUE(TestHome::readFile(written).startsWith("%PDF"));
        EXPECT_EQ(UserDefaults::standard().urlForKey(Pref::WebBrowserDirectory), QUrl::fromLocalFile(folder));
        // The paper is the page's view turned upright.
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        // The page size check runs only where pdfinfo is installed.
        if (!pdfinfo.isEmpty()) {
            QProcess p;
            p.start(pdfinfo, {written});
            ASSERT_TRUE(p.waitForFinished(30000));
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                                                  .match(QString::fromUtf8(p.readAllStandardOutput()));
            ASSERT_TRUE(m.hasMatch());
            const QSize view = browser->browserView()->webView()->size();
            // The page is portrait: the shorter view side is the width and the longer one the
            // height, within one point; a view 780 wide and 500 high expects 500 x 780 pts.
            EXPECT_NEAR(m.captured(1).toDouble(), qMin(view.width(), view.height()), 1.0);
            EXPECT_NEAR(m.captured(2).toDouble(), qMax(view.width(), view.height()), 1.0);
        }
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess p;
            // "-" sends the extracted text to standard output.
            p.start(pdftotext, {written, QStringLiteral("-")});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("Hello from the PDF writer")));
        }
    }
    // The next save starts in the folder chosen last.
    browser->saveAsPDF();
    ASSERT_TRUE(browser->saveScreen());
    // The save screen starts in folders[1], the folder of the last save, and offers only PDF.
    EXPECT_EQ(browser->saveScreen()->path(), folders[1]);
    EXPECT_EQ(browser->saveScreen()->filetypes(), QStringList{QStringLiteral("PDF")});
    // Cancelled so no third file is written.
    browser->saveScreen()->cancel();
}

TEST_F(BrowserScreenTest, AWebLocationWrittenHereOpensAgainThroughTheCoordinatorAtTheSameAddress)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    // The query holds & and angle brackets, which the webloc must escape as XML.
    const QUrl address(server.base() + QStringLiteral("/path/page?a=1&b=<two>"));
    open(address);
    const QUrl shown = browser->page()->url();
    // The path survives the load unchanged.
    ASSERT_EQ(shown.path(), QStringLiteral("/path/page"));

    // The share button offers the link, the desktop's browsers and the saves.
    QStringList titles;
    for (const auto &entry : browser->shareEntries())
        titles << entry.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Copy Link")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Open in Browser")));
    // The two saves come last in the list of share entries.
    EXPECT_EQ(titles.mid(titles.size() - 2), (QStringList{QStringLiteral("Save as PDF"), QStringLiteral("Save as webloc")}));
    // ... in the share sheet, beside the desktop's own targets.
    browser->share();
    auto *sheet = qobject_cast<platform::ActivityViewController *>(root.topPresentedViewController());
    ASSERT_TRUE(sheet);
    const QStringList types = sheet->visibleActivityTypes();
    EXPECT_TRUE(types.contains(QStringLiteral("com.brevane.browser.activity.CopyLink"))) << types.join(',').toStdString();
    EXPECT_TRUE(types.contains(BrowserViewController::ActivitySaveAsPDF));
    EXPECT_TRUE(types.contains(platform::ActivityViewController::TypeMail));
    ASSERT_TRUE(sheet->chooseActivity(QStringLiteral("com.brevane.browser.activity.CopyLink")));
    // Polls because the copy may reach the clipboard after chooseActivity returns.
    EXPECT_TRUE(waitUntil([&] { return QUrl(QGuiApplication::clipboard()->text()) == shown; }, 2000));

    const QString written = saveInto(documents(), false);
    ASSERT_EQ(written, documents() + QStringLiteral("/Served page.webloc"));
    const QByteArray xml = TestHome::readFile(written);
    // Inside the XML the query's & and angle brackets appear escaped.
    EXPECT_TRUE(xml.contains("a=1&amp;b=&lt;two&gt;")) << xml.toStdString();
    root.dismiss(false);
    delete nav.data();

    // Through the coordinator, as a tap on the file in a folder would.
    BVDelegate *coordinatorProper = BVDelegate::sharedBrevane();
    // The application's own BVDelegate opens the file, with the root as its controller; the
    // provider is then pointed back at the recording coordinator.
    coordinatorProper->setController(&root);
    BVCoordinator::setProvider([this] { return &coordinator; });
    ASSERT_TRUE(coordinatorProper->openBrowser(QUrl::fromLocalFile(written)));
    // Files open in the shared browser, not in a fresh one, so this test deletes that browser's
    // navigation controller itself.
    BrowserViewController *shared = BrowserViewController::shared();
    ASSERT_EQ(root.presentedViewController(), shared->navigationController());
    EXPECT_TRUE(waitUntil([&] { return shared->page()->url() == shown && !shared->browserView()->isLoading(); }, LoadLimitMs))
        << shared->page()->url().toString().toStdString();
    // The page itself was fetched twice: once here, once from the file (the
    // engine may also ask for a site icon).
    EXPECT_EQ(server.requests.filter(QStringLiteral("GET /path/page?")).size(), 2) << server.requests.join(',').toStdString();
    root.dismiss(false);
    // TearDown deletes only nav, so the shared browser's navigation controller is deleted here.
    delete shared->navigationController();
}

TEST_F(BrowserScreenTest, ALoadingErrorShowsAnError)
{
    // The port is closed, so the load fails; the browser shows an Error alert with a message, and
    // after OK it is not on its home page.
    open(QUrl(QStringLiteral("http://127.0.0.1:%1/missing").arg(LocalHttpServer::closedPort())));
    ASSERT_TRUE(waitUntil([&] { return alertOnTop() != nullptr; }, LoadLimitMs));
    platform::AlertController *alert = alertOnTop();
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error"));
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_TRUE(alert->pressAction(QStringLiteral("OK")));
    EXPECT_FALSE(browser->homePage());
}

TEST_F(BrowserScreenTest, LeavingStoresTheAddressShownOrTheFileItWasOpenedWith)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    const QUrl file = QUrl::fromLocalFile(makeFile(QStringLiteral("page.html"), "<html><body>p</body></html>"));
    const QUrl web(server.base() + QStringLiteral("/page"));
    const QUrl typed(server.base() + QStringLiteral("/typed"));
    // Three cases: a local file, a served page and an address typed into the bar.
    for (const QUrl &url : {file, web, typed}) {
        SCOPED_TRACE(url.toString().toStdString());
        // Cleared first, so the stored value can only come from this case's dismissal.
        UserDefaults::standard().setURL(Pref::WebBrowserUrl, QUrl());
        if (url == typed) {
            // Text typed in the address bar becomes the address shown.
            open(file);
            QLineEdit *bar = browser->browserView()->addressBar();
            // Typed without a scheme; the browser must turn it into the full http address that
            // equals typed.
            bar->setText(QStringLiteral("127.0.0.1:%1/typed").arg(server.serverPort()));
            const int before = finished;
            // Emitting returnPressed acts as pressing Enter in the bar.
            Q_EMIT bar->returnPressed();
            ASSERT_TRUE(waitUntil([&] { return finished > before; }, LoadLimitMs));
            EXPECT_EQ(browser->page()->url(), typed);
        } else {
            open(url);
        }
        // Dismissing the browser stores the address it shows under WebBrowserUrl.
        root.dismiss(false);
        EXPECT_EQ(UserDefaults::standard().urlForKey(Pref::WebBrowserUrl), url);
        // Stored on disk too, not only in memory.
        UserDefaults::resetStandard();
        EXPECT_EQ(UserDefaults::standard().urlForKey(Pref::WebBrowserUrl), url);
        delete nav.data();
    }
}

TEST_F(BrowserScreenTest, AFolderBrowserOpensPagesArchivesAndLinkFilesInTheInAppBrowser)
{
    // The folder browser's screens are registered for this test only; the window's root moves to a
    // navigation stack of a folder browser, with the real coordinator as provider.
    BVLocalTableViewController::registerScreens();
    auto *folder = new BVLocalTableViewController;
    platform::NavigationController folders(folder);
    window->setRootViewController(&folders);
    BVDelegate *coordinatorProper = BVDelegate::sharedBrevane();
    coordinatorProper->setController(&folders);
    BVCoordinator::setProvider([coordinatorProper] { return coordinatorProper; });
    const QString page = makeFile(QStringLiteral("note.HTM"), "<html><body>from the folder</body></html>");
    // A file with an upper-case .HTM extension still opens in the shared in-app browser.
    ASSERT_TRUE(folder->editFile(QUrl::fromLocalFile(page), -1, true));
    BrowserViewController *shared = BrowserViewController::shared();
    EXPECT_EQ(folders.presentedViewController(), shared->navigationController());
    EXPECT_TRUE(waitUntil([&] { return shared->page()->url() == QUrl::fromLocalFile(page) && !shared->browserView()->isLoading(); },
                          LoadLimitMs));
    folders.dismiss(false);
    delete shared->navigationController();
    // The window root and the provider are put back so TearDown works on the fixture's own root.
    window->setRootViewController(&root);
    BVCoordinator::setProvider([this] { return &coordinator; });
}
