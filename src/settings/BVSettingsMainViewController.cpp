/*
 * Constructs the holder screen, whose tab and settings screens are attached later through the
 * setters.
 */
#include "BVSettingsMainViewController.h"

#include "components/appsettings/AppSettingsViewController.h"
#include "platform/ui/TabBarController.h"

BVSettingsMainViewController::BVSettingsMainViewController(QObject *parent) : platform::ViewController(parent) {}
