/*
 * Shared test helpers. RecordingScreen logs each life-cycle callback into calls in the order the
 * callbacks arrive. ScreenTest gives every test a fresh 800 by 600 window with animations off, and
 * showRoot puts a root screen into that window and shows it.
 */
#pragma once

#include "TestHome.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

// A screen that records its life-cycle calls as "load", "willAppear", ...
class RecordingScreen : public platform::ViewController {
public:
    explicit RecordingScreen(const QString &name = {}, QObject *parent = nullptr) : ViewController(parent)
    {
        setTitle(name);
    }
    QStringList calls;

protected:
    void viewDidLoad() override { calls << QStringLiteral("load"); }
    void viewWillAppear(bool) override { calls << QStringLiteral("willAppear"); }
    void viewDidAppear(bool) override { calls << QStringLiteral("didAppear"); }
    void viewWillDisappear(bool) override { calls << QStringLiteral("willDisappear"); }
    void viewDidDisappear(bool) override { calls << QStringLiteral("didDisappear"); }
};

// A shown window with animations off, for driving screens as a person would.
class ScreenTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // Switched off before any screen exists, so no transition in the test starts animated.
        platform::Application::shared().setAnimationsEnabled(false);
        window = std::make_unique<platform::Window>();
        window->resize(800, 600);
    }
    void TearDown() override
    {
        // The window and the screens it holds are destroyed before the base tear-down runs.
        window.reset();
        TestHome::TearDown();
    }
    void showRoot(platform::ViewController *root)
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // One pass of the event loop lets the screen load and appear before the test looks at it.
        QCoreApplication::processEvents();
    }
    std::unique_ptr<platform::Window> window;
};
