#pragma once

#include "components/appsettings/AppSettingsViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

// An empty screen that only holds the tab screen and the detailed settings
// screen for whoever presents it.
class BVSettingsMainViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit BVSettingsMainViewController(QObject *parent = nullptr);

    platform::TabBarController *mainTabController() const { return m_mainTabController; }
    void setMainTabController(platform::TabBarController *tabs) { m_mainTabController = tabs; }
    AppSettingsViewController *appSettingsViewController() const { return m_appSettings; }
    void setAppSettingsViewController(AppSettingsViewController *settings) { m_appSettings = settings; }

private:
    QPointer<platform::TabBarController> m_mainTabController;
    QPointer<AppSettingsViewController> m_appSettings;
};
