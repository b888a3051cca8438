/*
 * Gives each activity-screen test a fresh home, a sized key window whose plain root screen
 * presents the destination browser, and the shared cloud object. The helpers present the browser
 * as a navigation stack, read a level's rows by title, and tap rows, answering the level that was
 * pushed so a test can walk down folder by folder. A test that uses the cloud store or the ctl
 * tool must call setUpContainer first, because it creates the container and waits for the network
 * work that makes it. TearDown dismisses the screens, stops the metadata query and drains the
 * global and network queues before it shuts the shared drive down.
 */
#pragma once

#include "activities/BrowseDestinationTableViewTableViewController.h"
#include "activities/SaveTableViewController.h"
#include "icloud/RBiCloud.h"

#include "CloudControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cell.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTextStream>

#include <memory>

// A window with a plain root screen over which the activities are presented,
// and the cloud drive of the test's home.
class ActivitiesTest : public TestHome {
protected:
    using Level = BrowseDestinationTableViewTableViewController;

    void SetUp() override
    {
        TestHome::SetUp();
        // tapRow reads the top level straight after a tap, so presenting and pushing must not be
        // animated.
        platform::Application::shared().setAnimationsEnabled(false);
        // Both screen kinds are registered before instantiateNavigation or a push can ask for
        // them.
        BrowseDestinationTableViewTableViewController::registerScreens();
        SaveTableViewController::registerScreens();
        cloud = RBiCloud::sharedCloud();
        m_root = std::make_unique<platform::ViewController>();
        m_window = std::make_unique<platform::Window>();
        m_window->resize(420, 640);
        m_window->setRootViewController(m_root.get());
        m_window->makeKeyAndVisible();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get())) << "the name field takes the keyboard";
    }
    void TearDown() override
    {
        // A test that failed midway can leave the browser presented, so it is dismissed without
        // animation before the window goes.
        if (m_root->presentedViewController())
            m_root->dismiss(false);
        // The root is detached before the window is destroyed, because the root is owned here by
        // m_root and not by the window.
        m_window->setRootViewController(nullptr);
        m_window.reset();
        m_root.reset();
        // Pending events run here, while the cloud object is still alive, before it is torn down.
        QApplication::processEvents();
        // A test that never set up a container has no query to stop.
        if (cloud->query())
            cloud->query()->stopQuery();
        cloud->removeObserving();
        cloud->clearInfoMap();
        // Waits up to 10000 ms for each of the two kinds of background work, so none of it runs
        // after the shared drive is shut down.
        platform::Dispatch::waitForGlobalQueues(10000);
        platform::CloudDrive::waitForNetworked(10000);
        platform::CloudDrive::shutdownShared();
        TestHome::TearDown();
    }

    // Makes the app's container (signed in) and answers its Documents folder.
    QString setUpContainer()
    {
        cloud->setupiCloudDocumentSyncWithUbiquityContainer();
        // The container is made on the server by a worker; the tool needs it.
        platform::CloudDrive::waitForNetworked(10000);
        return cloud->ubiquitousDocumentsDirectoryURL().toLocalFile();
    }
    void ctl(const QStringList &args)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        // Runs the tool against this test's home. A nonzero exit fails the test and reports the
        // arguments and the tool's error output.
        EXPECT_EQ(CloudControl(home()).run(args, o, e), 0) << args.join(' ').toStdString() << err.toStdString();
    }
    bool queried(const QString &path) const
    {
        // Sees only what the running query has gathered so far, so tests poll this through
        // waitUntil after changing the store.
        for (const platform::MetadataItemPtr &item : cloud->currentResults())
            if (item->path() == path)
                return true;
        return false;
    }

    platform::ViewController *root() const { return m_root.get(); }
    platform::NavigationController *presentedNavigation() const
    {
        return qobject_cast<platform::NavigationController *>(m_root->presentedViewController());
    }

    // The destination browser presented over the root; its top level.
    Level *presentBrowser(const QString &sourcePath = {}, const QList<QUrl> &files = {})
    {
        platform::NavigationController *nav = Level::instantiateNavigation();
        Level *top = Level::topLevelOf(nav);
        EXPECT_TRUE(top);
        top->setSourcePath(sourcePath);
        top->setMultiActionFiles(files);
        EXPECT_TRUE(m_root->present(nav, true));
        return top;
    }
    // The level on top of the browser's stack.
    static Level *topLevel(platform::NavigationController *nav)
    {
        // Answers nullptr when there is no stack or when its top is not a browser level.
        return nav ? qobject_cast<Level *>(nav->topViewController()) : nullptr;
    }
    static QStringList rowTitles(Level *level)
    {
        QStringList titles;
        platform::ListView *table = level->tableView();
        // Layout comes first so that cellForRow finds cells. Rows with no cell are skipped, so the
        // list can be shorter than numberOfRows.
        table->layoutIfNeeded();
        for (int row = 0; row < table->numberOfRows(0); ++row)
            if (platform::Cell *cell = table->cellForRow({0, row}))
                titles << cell->title();
        return titles;
    }
    // Taps a row of the level on top and answers the level it pushed.
    Level *tapRow(platform::NavigationController *nav, int row)
    {
        Level *level = topLevel(nav);
        level->tableView()->tapRow({0, row});
        Level *next = topLevel(nav);
        // A tap that pushes nothing leaves the same level on top and answers nullptr.
        return next == level ? nullptr : next;
    }
    // Taps the row titled `title` on the level on top.
    Level *tapRowTitled(platform::NavigationController *nav, const QString &title)
    {
        // indexOf answers -1 when no row has the title. The expectation reports it and nothing is
        // tapped.
        const int row = int(rowTitles(topLevel(nav)).indexOf(title));
        EXPECT_GE(row, 0) << title.toStdString();
        return row < 0 ? nullptr : tapRow(nav, row);
    }

    RBiCloud *cloud = nullptr;

private:
    std::unique_ptr<platform::ViewController> m_root;
    std::unique_ptr<platform::Window> m_window;
};
