// The browser pushed for a sub-folder when no subclass makes its own kind.
#include "BVTableViewController.h"

BVTableViewController *BVTableViewController::makeBrowser(const QUrl &folder)
{
    auto *browser = new BVTableViewController;
    browser->setPath(folder);
    browser->setSearchController(false);
    return browser;
}
