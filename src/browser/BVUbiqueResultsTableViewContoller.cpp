/*
 * Makes the cloud-drive search results screen, which the "Main" storyboard can build by name. It
 * is a search controller from construction and marks itself ubique before the base view loads. Its
 * rows are the listing's search files, counted under the listing lock.
 */
#include "BVUbiqueResultsTableViewContoller.h"

#include "platform/ui/Storyboard.h"

void BVUbiqueResultsTableViewContoller::registerScreens()
{
    platform::Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("BVUbiqueResultsTableViewContoller"),
                                         [] { return new BVUbiqueResultsTableViewContoller; });
}

BVUbiqueResultsTableViewContoller::BVUbiqueResultsTableViewContoller(QObject *parent) : BVTableViewController(parent)
{
    setSearchController(true);
}

void BVUbiqueResultsTableViewContoller::viewDidLoad()
{
    setUbique(true);
    BVTableViewController::viewDidLoad();
}

int BVUbiqueResultsTableViewContoller::numberOfRows(platform::CollectionView *view, int section)
{
    Q_UNUSED(view);
    // Only the first section has rows.
    if (section != 0)
        return 0;
    std::lock_guard guard(listing().lock());
    return int(listing().searchFiles().size());
}
