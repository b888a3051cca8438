#pragma once

#include "app/BVDelegate.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/LocalFolderLoader.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "support/TestHome.h"

#include <QApplication>

#include <memory>

// An app home for screen tests of the local browser: transitions off, the
// folder loader out of its start-up state and idle, the browser screens
// registered, no batch action running, file extensions shown.
class LocalBrowserHome : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        platform::Application::shared().setAnimationsEnabled(false);
        LocalFolderLoader::setInitializing(false);
        ASSERT_TRUE(waitUntil([] { return !LocalFolderLoader::reloadInProgress(); }));
        BVLocalTableViewController::registerScreens();
        BVDelegate::sharedBrevane()->setBatchActionActive(false);
        platform::UserDefaults::standard().setBool(Pref::ShowFileExtensions, true);
    }

    // A root local browser in a navigation stack on a window, after its first
    // listing; replaces the one shown before.
    BVLocalTableViewController *showBrowser(int expectedEntries = 0)
    {
        auto *browser = new BVLocalTableViewController;
        if (m_window)
            m_window->setRootViewController(nullptr);
        m_nav = std::make_unique<platform::NavigationController>(browser);
        m_window = std::make_unique<platform::Window>();
        m_window->resize(420, 640);
        m_window->setRootViewController(m_nav.get());
        m_window->makeKeyAndVisible();
        EXPECT_TRUE(waitUntil([&] {
            return !LocalFolderLoader::initializing() && !LocalFolderLoader::reloadInProgress() &&
                browser->listing().count() == expectedEntries;
        })) << "first listing";
        return browser;
    }
    // Closes the shown browser; a reading it runs ends first.
    void closeBrowser()
    {
        if (m_window)
            m_window->setRootViewController(nullptr);
        m_window.reset();
        m_nav.reset();
        QApplication::processEvents();
    }

    std::unique_ptr<platform::NavigationController> m_nav;
    std::unique_ptr<platform::Window> m_window;
};
