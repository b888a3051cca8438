// The drive browser and the conflict screen on a WebDAV server that accepts
// connections and never answers: the screens come up, say they are loading,
// and the main loop keeps turning.
#include "browser/BViCloudTableViewController.h"
#include "icloud/ConflictViewController.h"
#include "icloud/RBiCloud.h"

#include "app/BVDelegate.h"
#include "components/progresshud/ProgressHUD.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/DavClient.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "support/TestHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using platform::CloudDrive;

namespace {

// Accepts every connection and keeps it open without a byte in answer.
class SilentServer {
public:
    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_held.append(s);
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_server.serverPort())); }
    int connections() const { return int(m_held.size()); }
    // Closing lets the clients still waiting fail at once.
    void close()
    {
        m_server.close();
        for (QTcpSocket *s : std::as_const(m_held)) {
            s->abort();
            s->deleteLater();
        }
        m_held.clear();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_held;
};

// The longest time between two turns of the main loop while it runs.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        m_since.start();
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace

class CloudStallScreenTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        platform::Application::shared().setAnimationsEnabled(false);
        BViCloudTableViewController::registerScreens();
        ConflictViewController::registerScreens();
        BVDelegate::sharedBrevane()->setBatchActionActive(false);
        ASSERT_TRUE(server.listen());
        CloudDrive::RemoteServer remote;
        remote.url = server.url();
        ASSERT_FALSE(CloudDrive::setRemoteServer(home(), remote));
        mainThreadRequests = platform::DavClient::requestsOnMainThread();
    }
    void TearDown() override
    {
        if (m_window)
            m_window->setRootViewController(nullptr);
        m_window.reset();
        m_nav.reset();
        RBiCloud *cloud = RBiCloud::sharedCloud();
        if (cloud->query())
            cloud->query()->stopQuery();
        cloud->removeObserving();
        cloud->clearInfoMap();
        cloud->setDelegate(nullptr);
        server.close();
        platform::Dispatch::waitForGlobalQueues(60000);
        CloudDrive::waitForNetworked(60000);
        CloudDrive::shutdownShared();
        TestHome::TearDown();
    }
    BViCloudTableViewController *openRoot()
    {
        auto *browser = new BViCloudTableViewController;
        m_nav = std::make_unique<platform::NavigationController>(browser);
        m_window = std::make_unique<platform::Window>();
        m_window->resize(420, 640);
        m_window->setRootViewController(m_nav.get());
        m_window->makeKeyAndVisible();
        return browser;
    }
    // Turns the main loop for `ms` milliseconds.
    static void turn(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool loadingShown() const
    {
        const QList<ProgressHUD *> huds = m_window->findChildren<ProgressHUD *>();
        return std::any_of(huds.cbegin(), huds.cend(), [](ProgressHUD *h) { return h->isVisible(); });
    }

    SilentServer server;
    int mainThreadRequests = 0;
    std::unique_ptr<platform::Window> m_window;
    std::unique_ptr<platform::NavigationController> m_nav;
};

TEST_F(CloudStallScreenTest, TheDriveBrowserAndTheConflictScreenComeUpWhileTheServerNeverAnswers)
{
    // A file on this device whose versions only the server could list.
    const QString file = home() + QStringLiteral("/Library/Mobile Documents/") +
        CloudDrive::folderForIdentifier(RBiCloud::DefaultContainerIdentifier) + QStringLiteral("/Documents/b.txt");
    makeFile(file, "mine");

    LoopWatch watch;
    BViCloudTableViewController *browser = openRoot();
    ASSERT_TRUE(browser->isViewLoaded());
    EXPECT_TRUE(m_window->isVisible());
    // The drive asks the server from its own threads, which now wait.
    ASSERT_TRUE(waitUntil([&] { return server.connections() > 0; }, 10000));
    EXPECT_EQ(browser->path().toLocalFile(), QFileInfo(file).path()) << "the app's container is known here";
    EXPECT_TRUE(browser->iCloudAvailable());
    // The list comes from the device's own records, not from the server.
    EXPECT_TRUE(waitUntil([&] { return !browser->initializing() && !loadingShown(); }, 10000));

    // The availability check and the conflict screen do not wait either.
    EXPECT_TRUE(RBiCloud::sharedCloud()->checkCloudAvailability());
    auto *resolver = new ConflictViewController;
    auto *nav = new platform::NavigationController(resolver);
    resolver->setParent(nav);
    ASSERT_TRUE(browser->present(nav, false));
    resolver->view();
    resolver->setDocumentName(file);
    turn(500);
    // Whatever the worker could learn: at most the device's own copy.
    EXPECT_LE(resolver->tableView()->numberOfRows(0), 1);
    resolver->cancel();
    turn(200);

    EXPECT_LT(watch.longestGapMs(), 250) << "the main loop stalled";
    EXPECT_EQ(platform::DavClient::requestsOnMainThread(), mainThreadRequests) << "a request ran on the main thread";
}
