#include "BVTableViewController.h"

#include "FileSorter.h"

#include "vocabulary/BVCoordinator.h"
#include "vocabulary/Notifications.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GridView.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

using platform::Dispatch;
using platform::L;
using platform::NotificationCenter;
using platform::UserDefaults;

BVTableViewController::BVTableViewController(QObject *parent) : platform::ViewController(parent)
{
    m_smallDevice = BVCoordinator::smallPhone();
    m_images = new EntryImageLoader(m_listing.lock(), m_smallDevice, this);
    m_images->setGlyphRenderer([](char32_t codePoint, int size) {
        // The folder and link glyphs, in the default tint colour.
        return platform::IconFont::image(codePoint, size * 0.8, platform::Application::systemTintColor(),
                                         QSize(size, size))
            .toImage();
    });
    connect(m_images, &EntryImageLoader::imageUpdated, this, &BVTableViewController::imageUpdated);
}

BVTableViewController::~BVTableViewController()
{
    waitForSearches();
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

QWidget *BVTableViewController::loadView()
{
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("browserView"));
    m_stack = new QStackedLayout(m_container);
    m_list = new platform::ListView(m_container);
    m_grid = new platform::GridView(m_container);
    // The grid's tiles: 112 by 148 points, 90 by 140 on a small phone.
    m_grid->setItemSize(m_smallDevice ? QSize(90, 140) : QSize(112, 148));
    for (platform::CollectionView *view :
         {static_cast<platform::CollectionView *>(m_list), static_cast<platform::CollectionView *>(m_grid)}) {
        view->setDataSource(this);
        view->setDelegate(this);
        view->setAllowsMultipleSelectionDuringEditing(true);
        connect(view, &platform::CollectionView::didEndDragging, this,
                &BVTableViewController::scrollViewDidEndDraggingInView);
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &BVTableViewController::scheduleVisibleImages);
        connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                &BVTableViewController::scheduleVisibleImages);
        m_stack->addWidget(view);
    }
    m_visibleImages = new QTimer(this);
    m_visibleImages->setSingleShot(true);
    m_visibleImages->setInterval(0);
    connect(m_visibleImages, &QTimer::timeout, this, &BVTableViewController::loadVisibleImages);

    // The desktop's refresh key.
    auto *refresh = new QAction(m_container);
    refresh->setShortcut(QKeySequence::Refresh);
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, this, &BVTableViewController::pulledRefresh);
    m_container->addAction(refresh);
    return m_container;
}

void BVTableViewController::viewDidLoad()
{
    m_visible = false;
    m_shouldRefresh = true;
    m_showFileExtensions = UserDefaults::standard().boolForKey(Pref::ShowFileExtensions);
    BVCoordinator *coordinator = BVCoordinator::shared();
    if (m_path.isEmpty()) {
        m_root = true;
        if (!m_ubique)
            m_path = QUrl::fromLocalFile(coordinator->applicationDocumentsDirectory());
    }
    setupBarButtons();
    const QString name = m_path.isEmpty() ? QString() : QFileInfo(m_path.toLocalFile()).fileName();
    setTitle(name);
    navigationItem()->setTitle(name);
    navigationItem()->setBackButtonTitle(name);

    if (m_root && !isSearchController()) {
        // Settings may have changed while the application was in the background.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this, previous = Qt::ApplicationActive](Qt::ApplicationState state) mutable {
                    if (state == Qt::ApplicationActive && previous != Qt::ApplicationActive)
                        applicationWillEnterForeground();
                    previous = state;
                });
    }
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(static_cast<const void *>(this), Notify::ScrollTableToFile, QVariant(),
                       [this](const platform::Notification &n) { setScrollTableToFile(n.object.toString()); });
    center.addObserver(static_cast<const void *>(this), Notify::BatchActionFinished, QVariant(),
                       [this](const platform::Notification &n) { batchActionFinished(n); });
    m_sortType = storedSortType();
    m_gridShown = storedViewType() == 1;
    // The phone keeps the bar above the first row until pulled down; a pad shows it.
    m_headerHidden = platform::Application::isPhone();
    m_stack->setCurrentWidget(currentView());
    installEditingInput();
    installDrag();
    installKeys();
}

void BVTableViewController::setupBarButtons()
{
    m_editButton = new platform::BarButtonItem(
        platform::BarButtonItem::SystemItem::Edit, [this](platform::BarButtonItem *) { pushedNewBtn(); }, this);
    m_cancelButton = new platform::BarButtonItem(
        L("Done"), [this](platform::BarButtonItem *) { cancelButtonAction(); }, this);
    m_cancelButton->setProminent(true);
    m_actionButton = new platform::BarButtonItem(
        platform::IconFont::image(ActionGlyph, 28, platform::Application::shared().tintColor()),
        [this](platform::BarButtonItem *) { doneButtonAction(); }, this);
    m_actionButton->setAccessibilityLabel(L("Actions for the selected items"));
    m_searchButton = new platform::BarButtonItem(
        platform::IconFont::image(SearchGlyph, 24, platform::Application::shared().tintColor()),
        [this](platform::BarButtonItem *) { search(); }, this);
    if (m_root && !isSearchController() && !m_ubique) {
        m_menuButton = new platform::BarButtonItem(
            platform::IconFont::image(MenuGlyph, 28, platform::Application::shared().tintColor()),
            [this](platform::BarButtonItem *) { menu(); }, this);
        m_menuButton->setAccessibilityLabel(L("Settings of Brevane."));
        navigationItem()->setLeftBarButtonItem(m_menuButton);
    } else if (m_root && !isSearchController() && m_ubique) {
        // The drive's root leads on to the documents of other applications,
        // so that someone who starts here has a way further.
        m_menuButton = new platform::BarButtonItem(
            platform::IconFont::image(DriveGlyph, 28, platform::Application::shared().tintColor()),
            [this](platform::BarButtonItem *) { icloudDrive(); }, this);
        m_menuButton->setAccessibilityLabel(L("Open documents of other applications"));
        navigationItem()->setLeftBarButtonItem(m_menuButton);
    }
    m_leftItem = m_menuButton;
    if (isSearchController()) {
        m_editButton->setEnabled(false);
        m_searchButton->setEnabled(false);
    }
    navigationItem()->setRightBarButtonItems({m_editButton, m_searchButton});
}

namespace {
std::function<void()> &menuActionSlot()
{
    static std::function<void()> action;
    return action;
}
} // namespace

void BVTableViewController::setMenuAction(std::function<void()> action) { menuActionSlot() = std::move(action); }

namespace {
std::function<void()> &driveActionSlot()
{
    static std::function<void()> action;
    return action;
}
} // namespace

void BVTableViewController::setDriveAction(std::function<void()> action) { driveActionSlot() = std::move(action); }

void BVTableViewController::icloudDrive()
{
    if (driveActionSlot())
        driveActionSlot()();
}

void BVTableViewController::menu()
{
    if (menuActionSlot())
        menuActionSlot()();
}

void BVTableViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    m_sortType = storedSortType();
    const bool grid = storedViewType() == 1;
    setSortIcons();
    // Reload unless another screen covers the tab screen.
    // A result browser shows inside the search screen over it, and lists.
    platform::ViewController *top = BVCoordinator::shared()->controller();
    if (!top || !top->presentedViewController() || isSearchController()) {
        if (m_ubique)
            reloadData();
        else
            reloadLocalFiles(true);
    }
    updateButtonState(true);
    if (grid != m_gridShown)
        changeViewType();
}

void BVTableViewController::viewDidAppear(bool animated)
{
    platform::ViewController::viewDidAppear(animated);
    m_visible = true;
    installSelectLongPress();
    scheduleVisibleImages();
    // The keyboard starts in the rows (a result list leaves it in the search field).
    if (!isSearchController()) {
        // Once the move to this screen has settled (the screen it replaces
        // hands its focus on as it hides), and not from under a screen
        // presented meanwhile.
        const QPointer<BVTableViewController> self(this);
        Dispatch::main([self] {
            if (!self || !self->isOnScreen() || !self->currentView()->isVisible())
                return;
            platform::ViewController *top = BVCoordinator::shared()->controller();
            if (top && top->presentedViewController())
                return;
            self->currentView()->setFocus(Qt::OtherFocusReason);
        });
    }
}

void BVTableViewController::viewDidDisappear(bool animated)
{
    platform::ViewController::viewDidDisappear(animated);
    m_visible = false;
}

void BVTableViewController::settleLayout(platform::CollectionView *view)
{
    // Lays the rows out now, so that a scroll position can be set at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view->layoutIfNeeded();
}

void BVTableViewController::centreRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    const QRect row = view->rectForRow(path);
    if (row.isEmpty())
        return;
    // The scroll bar keeps the value within the content.
    view->verticalScrollBar()->setValue(row.center().y() - view->viewport()->height() / 2);
}

platform::CollectionView *BVTableViewController::currentView() const
{
    if (m_gridShown)
        return m_grid;
    return m_list;
}

void BVTableViewController::reloadData()
{
    if (!isViewLoaded())
        return;
    platform::CollectionView *view = currentView();
    const int offset = view->verticalScrollBar()->value();
    view->reloadData();
    settleLayout(view);
    view->verticalScrollBar()->setValue(offset);
    checkSelections();
    scheduleVisibleImages();
}

QList<FileInfoPtr> BVTableViewController::sortFiles(const QList<FileInfoPtr> &files)
{
    const qint64 type = storedSortType();
    // Readings sort on their own thread; only the main thread follows the
    // stored order, so a reading never undoes a tap made meanwhile.
    if (Dispatch::isMainThread())
        m_sortType = type;
    return FileSorter().sorted(files, type);
}

QList<FileInfoPtr> BVTableViewController::placeFiles(QList<FileInfoPtr> files, const QList<FileInfoPtr> &entries)
{
    const qint64 type = storedSortType();
    if (Dispatch::isMainThread())
        m_sortType = type;
    FileSorter().place(files, entries, type);
    return files;
}

qint64 BVTableViewController::storedSortType()
{
    const QString key = sortTypeKey();
    return FileSorter::storedSortType(key.isEmpty() ? Pref::SortType : key, m_sortType);
}

qint64 BVTableViewController::storedViewType() const
{
    const QString key = viewTypeKey();
    return UserDefaults::standard().integerForKey(key.isEmpty() ? Pref::ViewType : key);
}

void BVTableViewController::storeSortType(qint64 sortType)
{
    const QString key = sortTypeKey();
    if (key.isEmpty())
        return;
    UserDefaults::standard().setInteger(key, sortType);
    UserDefaults::standard().synchronize();
}

void BVTableViewController::swapSortTap(int segment, bool fromTap)
{
    const int before = FileSorter::segmentForSortType(m_sortType);
    if (segment == before && !fromTap)
        return;
    const qint64 next = FileSorter::sortTypeAfterTap(segment, m_sortType);
    m_sortType = next;
    UserDefaults::standard().setInteger(Pref::SortType, next);
    UserDefaults::standard().synchronize();
    // Stored before anything re-reads it (a reading running meanwhile reads
    // the stored order on its own thread).
    storeSortType(next);
    swapSort();
}

void BVTableViewController::swapSort()
{
    setSortIcons();
    {
        std::lock_guard guard(m_listing.lock());
        if (isSearchController())
            m_listing.setSearchFiles(FileSorter().sorted(m_listing.searchFiles(), m_sortType));
        else
            m_listing.setCurrentFiles(FileSorter().sorted(m_listing.currentFiles(), m_sortType));
    }
    reloadData();
}

void BVTableViewController::changeViewType()
{
    setInfoHidden(true);
    platform::CollectionView *from = currentView();
    const int offset = from->verticalScrollBar()->value();
    const bool editing = from->isEditing();
    const bool focused = from->hasFocus();
    const platform::IndexPath current = from->currentRow();
    m_gridShown = !m_gridShown;
    platform::CollectionView *to = currentView();
    if (to->isEditing() != editing)
        to->setEditing(editing);
    to->reloadData();
    m_stack->setCurrentWidget(to);
    if (m_visible && platform::Application::shared().animationsEnabled()) {
        // Cross-dissolve into the new view (not when following the stored mode on appearing).
        auto *fade = new QGraphicsOpacityEffect(to);
        to->setGraphicsEffect(fade);
        auto *animation = new QPropertyAnimation(fade, "opacity", to);
        animation->setDuration(300);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QPropertyAnimation::finished, to, [to] { to->setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    settleLayout(to);
    to->verticalScrollBar()->setValue(offset);
    checkSelections();
    scheduleVisibleImages();
    if (current.row >= 0)
        to->setCurrentRow(current);
    if (focused)
        to->setFocus(Qt::OtherFocusReason);
    const QPointer<BVTableViewController> self(this);
    Dispatch::main([self, offset] {
        if (!self)
            return;
        platform::CollectionView *view = self->currentView();
        settleLayout(view);
        view->verticalScrollBar()->setValue(offset);
        self->scheduleVisibleImages();
    });
    UserDefaults::standard().setInteger(Pref::ViewType, m_gridShown ? 1 : 0);
    if (const QString key = viewTypeKey(); !key.isEmpty())
        UserDefaults::standard().setInteger(key, m_gridShown ? 1 : 0);
    UserDefaults::standard().synchronize();
}

void BVTableViewController::updateButtonState(bool enabled)
{
    if (m_editButton)
        m_editButton->setEnabled(enabled && !isSearchController() && !(m_list && m_list->isEditing()));
    if (QWidget *centre = BVCoordinator::shared()->activityItem())
        centre->setEnabled(enabled);
}

void BVTableViewController::updateSettings()
{
    m_showFileExtensions = UserDefaults::standard().boolForKey(Pref::ShowFileExtensions);
    if (!initializing())
        reloadFiles();
    reloadData();
}

void BVTableViewController::applicationWillEnterForeground()
{
    const bool show = UserDefaults::standard().boolForKey(Pref::ShowFileExtensions);
    if (show == m_showFileExtensions)
        return;
    m_showFileExtensions = show;
    reloadData();
}

void BVTableViewController::pulledRefresh()
{
    // No cloud availability check here: the refresh (the pull, and F5 on the
    // desktop) reads this browser's local folder, which is there whether or
    // not the cloud drive is signed in; refusing it while signed out would
    // leave a local listing stale for no reason. A browser of the cloud store
    // reloads from the store's notices instead and answers for its own
    // availability.
    if (initializing())
        return;
    if (m_list && m_list->isEditing())
        setEditingMode(false);
    if (!isSearchController())
        reloadLocalFiles(true);
    if (m_list) {
        m_list->deselectAll();
        m_grid->deselectAll();
    }
}

void BVTableViewController::checkSelections()
{
    if (!isViewLoaded())
        return;
    platform::CollectionView *view = currentView();
    if (!view->isEditing())
        return;
    // The views' selection follows the entries' flags (rows move when the
    // listing is read again), and the action button follows the selection.
    const QList<FileInfoPtr> files = getFileList();
    for (int row = 0; row < files.size() && row < view->numberOfRows(0); ++row) {
        if (files.at(row)->selected)
            view->selectRow({0, row});
        else
            view->deselectRow({0, row});
    }
    updateActionButton();
}

void BVTableViewController::doScrollTableToFile(bool open)
{
    if (isSearchController()) {
        m_scrollToFile.clear();
        return;
    }
    // The folder is listed on a worker: while the file is not in the listing
    // yet, look again a little later (for at most five seconds) rather than
    // give up on the file the person chose.
    constexpr int Tries = 25;
    const auto attempt = [](const auto &again, const QPointer<BVTableViewController> &self, bool open,
                            int triesLeft) -> void {
        if (!self || !self->isViewLoaded())
            return;
        std::unique_lock guard(self->m_listing.lock());
        const QUrl url = QUrl::fromLocalFile(self->m_scrollToFile);
        const bool listed = self->m_listing.count() > 0 && self->m_listing.infoOfEntryWithFileURL(url) != nullptr;
        if (!listed && !self->m_scrollToFile.isEmpty() && triesLeft > 1) {
            guard.unlock();
            Dispatch::after(0.2, [again, self, open, triesLeft] { again(again, self, open, triesLeft - 1); });
            return;
        }
        if (self->m_listing.count() > 0 && self->view()->window() && !self->m_scrollToFile.isEmpty()) {
            const FileInfoPtr entry = self->m_listing.infoOfEntryWithFileURL(url);
            const int row = int(self->m_listing.indexOfEntryWithFileURL(url));
            // A file the person chose to open opens even when its row is
            // already selected (a keyboard's current row selects it).
            if (entry && (open || !entry->selected)) {
                platform::CollectionView *view = self->currentView();
                const platform::IndexPath path{0, row};
                settleLayout(view);
                // A row in sight stays where it is; one out of sight, or
                // the file a search led to, comes to the middle.
                const bool inSight = view->indexPathsForVisibleRows().contains(path);
                view->selectRow(path);
                if (!inSight || self->m_searchResult)
                    centreRow(view, path);
                guard.unlock();
                Dispatch::after(0.5, [self, row, open, url] {
                    if (!self)
                        return;
                    self->currentView()->deselectRow({0, row});
                    if (open)
                        self->editFile(url, row, true);
                });
            }
        }
        self->m_scrollToFile.clear();
        self->m_searchResult = false;
    };
    const QPointer<BVTableViewController> self(this);
    Dispatch::after(0.2, [attempt, self, open] { attempt(attempt, self, open, Tries); });
}

void BVTableViewController::batchActionFinished(const platform::Notification &notification)
{
    Q_UNUSED(notification);
    BVCoordinator::shared()->setBatchActionActive(false);
}
