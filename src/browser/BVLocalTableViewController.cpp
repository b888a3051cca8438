/*
 * Browses a local folder on top of BVTableViewController. viewDidLoad makes the empty-folder
 * notice and a LocalFolderLoader, and gives the loader hooks into this screen's listing, sorting
 * and the coordinator. It also turns the loader's signals into listing swaps under the listing
 * lock, reloads, and stack pruning when the folder vanishes. The initializing flag is static state
 * in LocalFolderLoader, so every local browser reads and sets the same flag.
 */
#include "BVLocalTableViewController.h"
#include "FolderWatcher.h"

#include "FileSorter.h"
#include "LocalFolderLoader.h"

#include "vocabulary/BVCoordinator.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>

using platform::Dispatch;
using platform::UserDefaults;

void BVLocalTableViewController::registerScreens()
{
    const QString main = QStringLiteral("Main");
    for (const char *identifier : {"BVLocalTableViewController", "BrevaneDocuments"})
        platform::Storyboard::registerScreen(main, QString::fromLatin1(identifier),
                                             [] { return new BVLocalTableViewController; });
}

BVLocalTableViewController::BVLocalTableViewController(QObject *parent) : BVTableViewController(parent) {}

BVLocalTableViewController::~BVLocalTableViewController()
{
    // The loader's hooks use this screen: it goes first, after its reading.
    m_loader.reset();
}

void BVLocalTableViewController::viewDidLoad()
{
    // This is set before the base viewDidLoad, which reads it to give an empty path the Documents
    // folder and to pick the root's left button.
    setUbique(false);
    BVTableViewController::viewDidLoad();
    // Search screens clear the shared flag and a root sets it; sub-folder browsers leave it as it
    // is.
    if (isSearchController())
        setInitializing(false);
    else if (isRoot())
        setInitializing(true);

    m_infoLabel = new QLabel(emptyFolderNotice(), currentView());
    m_infoLabel->setObjectName(QStringLiteral("infoView"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setFont(platform::Theme::current().font(platform::Theme::Font::BarButton));
    platform::Theme::applyTextColor(m_infoLabel, platform::Theme::Color::SecondaryText);
    m_infoLabel->hide();

    // The loader is given the listing's mutex, the same one the slots below lock around each swap.
    m_loader = std::make_unique<LocalFolderLoader>(path().toLocalFile(), listing().lock(), this);
    m_loader->currentFiles = [this] { return listing().currentFiles(); };
    // This goes through sortFiles, which off the main thread reads the stored order without
    // touching m_sortType.
    m_loader->sortFiles = [this](QList<FileInfoPtr> &files) { files = sortFiles(files); };
    m_loader->batchActionActive = [] { return BVCoordinator::shared()->batchActionActive(); };
    m_loader->prepareFolder = [](const QString &folder) {
        BVCoordinator::shared()->addSkipBackupAttributeToItemAtPath(folder);
    };
    connect(m_loader.get(), &LocalFolderLoader::listingCleared, this, [this] {
        {
            // The lock covers only the swap; reloadData reads the listing and runs after the lock
            // is released.
            std::lock_guard guard(listing().lock());
            listing().setCurrentFiles({});
        }
        // A cleared listing reloads only the list; the grid is left as it is.
        if (!isGridShown())
            reloadData();
    });
    connect(m_loader.get(), &LocalFolderLoader::listingReady, this, [this](const QList<FileInfoPtr> &files) {
        {
            std::lock_guard guard(listing().lock());
            listing().setCurrentFiles(files);
        }
        reloadData();
        // This runs after the reload, so editing selections follow the entries' flags in their new
        // rows.
        checkSelections();
    });
    connect(m_loader.get(), &LocalFolderLoader::initialListingEmpty, this,
            [] { BVCoordinator::shared()->hideHUD(nullptr); });
    connect(m_loader.get(), &LocalFolderLoader::imageOutdated, this,
            [this](const FileInfoPtr &entry) { setinfoImage(entry, true, false); });
    connect(m_loader.get(), &LocalFolderLoader::folderChanged, this, [this] { setShouldRefresh(true); });
    connect(m_loader.get(), &LocalFolderLoader::folderRemoved, this, &BVLocalTableViewController::folderRemoved);
    m_loader->startWatching();
}

QString BVLocalTableViewController::emptyFolderNotice()
{
    return platform::L("This folder is empty.\nTap + below to create or import documents.");
}

void BVLocalTableViewController::folderRemoved()
{
    // Back to the nearest folder of the stack that still exists, as a file
    // manager does: every browser above the first one whose folder is gone
    // goes with it. A root whose folder is gone stays and lists it again
    // when it is back.
    platform::NavigationController *nav = navigationController();
    // With no navigation stack, or in a search screen, nothing is popped.
    if (!nav || isSearchController())
        return;
    const QList<platform::ViewController *> stack = nav->viewControllers();
    qsizetype keep = 0;
    // keep counts the leading controllers up to the first local browser whose folder is no longer
    // a directory. With [root, A, B, C] and B's folder gone, keep is 2 and the stack becomes
    // [root, A]. A keep of 0 or of the full size leaves the stack alone.
    while (keep < stack.size()) {
        auto *browser = qobject_cast<BVTableViewController *>(stack.at(keep));
        if (browser && !browser->isUbique() && !QFileInfo(browser->path().toLocalFile()).isDir())
            break;
        ++keep;
    }
    if (keep > 0 && keep < stack.size())
        nav->setViewControllers(stack.mid(0, keep), true);
}

void BVLocalTableViewController::reloadLocalFiles(bool inBackground)
{
    if (m_loader)
        m_loader->reloadLocalFiles(inBackground);
}

// The flag is static in LocalFolderLoader, so the answer is the same for every local browser.
bool BVLocalTableViewController::initializing() const { return LocalFolderLoader::initializing(); }

void BVLocalTableViewController::setInitializing(bool initializing)
{
    LocalFolderLoader::setInitializing(initializing);
}

void BVLocalTableViewController::swapSort()
{
    if (isSearchController()) {
        BVTableViewController::swapSort();
        return;
    }
    setSortIcons();
    reloadFiles(); // a fresh reading sorts the listing
}

void BVLocalTableViewController::setInfoHidden(bool hidden)
{
    if (m_infoLabel)
        m_infoLabel->setVisible(!hidden);
}

int BVLocalTableViewController::numberOfRows(platform::CollectionView *view, int section)
{
    const int count = BVTableViewController::numberOfRows(view, section);
    // The notice belongs to the view on screen, list or grid alike.
    if (view == currentView() && m_infoLabel) {
        if (count > 0 || isSearchController()) {
            m_infoLabel->hide();
        } else {
            // The list and grid swap places, so the label moves to whichever view asks.
            if (m_infoLabel->parentWidget() != view)
                m_infoLabel->setParent(view);
            // Below the header area, across the view.
            // Below the item count (and the sort bar where it shows), across the view.
            // Below the header area, across the view.
            m_infoLabel->setGeometry(0, infoNoticeTop(), view->width(), 80);
            m_infoLabel->show();
            m_infoLabel->raise();
        }
    }
    return count;
}

void BVLocalTableViewController::batchActionFinished(const platform::Notification &notification)
{
    BVTableViewController::batchActionFinished(notification);
    const auto finished = BatchActionFinished::read(notification);
    // Only an action on this screen's object goes on.
    if (!finished || finished->object != notificationObject())
        return;
    const BatchAction action = finished->action;
    const QPointer<BVLocalTableViewController> self(this);
    // This runs after 0.05 s, and a screen deleted in the meantime is skipped.
    Dispatch::after(0.05, [self, action] {
        if (!self)
            return;
        if (!self->initializing()) {
            std::lock_guard guard(self->listing().lock());
            // reloadsAfterAction chooses which actions need a fresh reading, and no reading starts
            // while initializing.
            if (LocalFolderLoader::reloadsAfterAction(action))
                self->reloadFiles();
        }
        self->checkSelections();
        BVCoordinator::shared()->hideHUD(nullptr);
    });
}

BVTableViewController *BVLocalTableViewController::makeBrowser(const QUrl &folder)
{
    auto *browser = qobject_cast<BVLocalTableViewController *>(
        platform::Storyboard(QStringLiteral("Main")).instantiateViewController(QStringLiteral("BrevaneDocuments")));
    // Falls back to direct construction when the storyboard gives no object of this class.
    if (!browser)
        browser = new BVLocalTableViewController;
    browser->setPath(folder);
    return browser;
}

void BVLocalTableViewController::holdFolderReports(bool hold)
{
    // Pauses or resumes the watcher's reports, and does nothing without a loader or watcher.
    if (m_loader && m_loader->watcher())
        m_loader->watcher()->setPaused(hold);
}
