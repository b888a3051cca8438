#pragma once

#include "app/BVDelegate.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/LocalFolderLoader.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include "support/TestHome.h"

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
};
