#pragma once

#include "TestHome.h"

#include "app/BVAppDelegate.h"
#include "app/BVDelegate.h"
#include "app/BVTabViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

// The application started as at launch, on a pad-sized window with
// animations off; the coordinator presents over its tab screen.
class ShellTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        platform::Application::shared().setAnimationsEnabled(false);
        platform::Device::setIdiom(platform::Device::Idiom::Pad);
    }
    void launch()
    {
        app = std::make_unique<BVAppDelegate>();
        ASSERT_TRUE(app->didFinishLaunching());
        tab = app->mainTabController();
        bv = BVDelegate::sharedBrevane();
        QCoreApplication::processEvents();
        // The cloud tab shows its loading overlay until the drive's first
        // list arrives; tests start once it is gone.
        waitUntil([&] { return !bv->hudShown(); }, 10000);
    }
    void TearDown() override
    {
        if (bv)
            bv->hideHUD(nullptr);
        if (tab && tab->presentedViewController())
            tab->dismiss(false);
        app.reset();
        platform::Device::setIdiom(platform::Device::Idiom::Pad);
        TestHome::TearDown();
    }
    // The alert on top of the tab screen, if any.
    platform::AlertController *topAlert() const
    {
        return qobject_cast<platform::AlertController *>(bv->getTopMostViewController());
    }
    QStringList actionTitles(platform::AlertController *alert) const
    {
        QStringList out;
        for (auto *a : alert->actions())
            out << a->title();
        return out;
    }
    static void setBool(const QString &key, bool value)
    {
        platform::UserDefaults::standard().setBool(key, value);
        platform::UserDefaults::standard().synchronize();
    }

    std::unique_ptr<BVAppDelegate> app;
    QPointer<BVTabViewController> tab; // cleared when a test ends the app itself
    BVDelegate *bv = nullptr;
};
