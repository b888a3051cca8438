/*
 * Builds and drives the side menu as a scroll area of stacked section layouts, not as a real
 * table. loadView makes one header and one row layout per Section, in enum order, plus the fixed
 * cells. reloadData rebuilds only the recent-file cells and the visible, enabled and height state
 * of the fixed ones. numberOfRows, rowHeight and cellFor form the model that every tap goes
 * through to reach tapRow. Recent files are kept twice, as stored path strings and as FileInfo
 * entries, and both are refreshed from RecentFiles. Server and passcode state is mirrored into
 * UserDefaults.
 */
#include "BVSettingsTableViewController.h"

#include "RecentFiles.h"

#include "browser/BVTableViewController.h"
#include "components/httpserver/AccessPassword.h"
#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/passcode/PasscodeLock.h"
#include "components/passcode/PasscodeViewController.h"
#include "transfer/TransferServers.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Cell.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using platform::L;
using platform::Theme;
using platform::UserDefaults;

namespace {

// The fixed cells, their glyphs (icon font code points) and titles.
struct FixedCell {
    // Object name of the cell; cellFor and m_fixedCells use the same strings.
    const char *identifier;
    // Zero means the cell gets no image in setImages.
    char32_t glyph;
    // Untranslated title passed through L(); an empty title leaves the cell untitled.
    const char *title;
};
// The info cell has neither glyph nor title, because its only content is the address label added
// in loadView.
constexpr FixedCell kFixedCells[] = {
    {"settingsCell", 0xF411, "Settings"},       {"icloudCell", 0xF409, "iCloud Drive"},
    {"browserCell", 0xF4D2, "Web Browser"},     {"musicCell", 0xF46C, "Music Player"},
    {"webserverCell", 0xF4D3, "Wi-Fi Transfer"}, {"webserverFolderCell", 0xF434, "Folder"},
    {"webserverInfoCell", 0, ""},               {"helpCell", 0xF445, "Help"},
};

// Maps a row of a fixed section to its cell identifier. Any server row other than the switch and
// folder rows falls through to the info cell; for example, ServerSection row 2 gives
// "webserverInfoCell". RecentSection has no case here and gets an empty string, so the tap
// handlers in loadView can never match it.
QString cellFor(int section, int row)
{
    using S = BVSettingsTableViewController;
    switch (section) {
    case S::SettingsSection:
        return QStringLiteral("settingsCell");
    case S::ICloudSection:
        return QStringLiteral("icloudCell");
    case S::BrowserSection:
        // Row 1 maps to the music cell, but that row exists only while numberOfRows reports 2 for
        // this section.
        return row == S::BrowserRow ? QStringLiteral("browserCell") : QStringLiteral("musicCell");
    case S::ServerSection:
        return row == S::ServerSwitchRow   ? QStringLiteral("webserverCell")
               : row == S::ServerFolderRow ? QStringLiteral("webserverFolderCell")
                                           : QStringLiteral("webserverInfoCell");
    case S::HelpSection:
        return QStringLiteral("helpCell");
    default:
        return {};
    }
}

// Decides both the row count of BrowserSection and the visibility of the music cell, so the two
// stay in step.
bool playerHasTracks() { return MusicPlayerViewController::shared()->numberOfTracks() > 0; }

// A password counts as set while a hash is stored; the secret handler in appSettingsViewController
// writes or clears it.
bool passwordSet() { return !UserDefaults::standard().stringForKey(Pref::TransferPasswordHash).isEmpty(); }

} // namespace

void BVSettingsTableViewController::registerScreens(std::function<void(BVSettingsTableViewController *)> configure)
{
    // The lambda keeps its own copy of `configure`, so every screen the storyboard makes is
    // configured the same way, typically with the host.
    platform::Storyboard::registerScreen(StoryboardName, Identifier, [configure] {
        auto *screen = new BVSettingsTableViewController;
        if (configure)
            configure(screen);
        return screen;
    });
}

BVSettingsTableViewController::BVSettingsTableViewController(QObject *parent) : platform::ViewController(parent) {}

BVSettingsTableViewController::~BVSettingsTableViewController()
{
    // Pairs with the observer added in viewDidLoad under the same `this` token. The observer
    // callback also checks a QPointer, in case a notification arrives during teardown.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

void BVSettingsTableViewController::setHost(Host host)
{
    m_host = std::move(host);
    // Cell enabled states depend on which host functions exist, so a loaded view must be
    // refreshed.
    if (isViewLoaded())
        reloadData();
}

QObject *BVSettingsTableViewController::mainTabControllerObject() const { return m_mainTabController; }

void BVSettingsTableViewController::setMainTabControllerObject(QObject *tabs)
{
    // Any object that is not a TabBarController becomes null, which turns off the tab switching
    // done in tapRow and openRecentFile.
    m_mainTabController = qobject_cast<platform::TabBarController *>(tabs);
}

QUrl BVSettingsTableViewController::helpPageURL()
{
    const QString path = platform::Bundle::pathForResource(QStringLiteral("help/index.html"));
    // A missing resource gives an invalid URL, and reloadData then keeps the help row disabled.
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString BVSettingsTableViewController::applicationDocumentsDirectoryDocs()
{
    const QString documents = platform::AppHome::documents();
    return documents.isEmpty() ? QString() : documents;
}

// ---- the view ------------------------------------------------------------------

platform::Cell *BVSettingsTableViewController::makeFixedCell(const QString &identifier)
{
    auto *cell = new platform::Cell(platform::Cell::Layout::Row);
    cell->setObjectName(identifier);
    // Fixed cells start at full height; only the info cell is resized later, by layoutServerRows.
    cell->setFixedHeight(RowHeight);
    for (const FixedCell &f : kFixedCells)
        if (identifier == QLatin1String(f.identifier) && *f.title)
            cell->setTitle(L(f.title));
    // Every fixed cell is registered by identifier; cellAt, reloadData, setImages and the tap
    // wiring all look cells up here.
    m_fixedCells.insert(identifier, cell);
    return cell;
}

QWidget *BVSettingsTableViewController::loadView()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sideMenuContent"));
    Theme::applyStyleSheet(scroll, QStringLiteral("QScrollArea,QWidget#sideMenuContent{background:transparent;}"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Sections are appended in enum order, so m_sections[s] and m_headers[s] are indexed directly
    // by Section values everywhere else.
    for (int section = 0; section < SectionCount; ++section) {
        // Only the recent-files section gets header text; the other headers act as coloured
        // spacers of HeaderHeight.
        auto *header = new QLabel(section == RecentSection ? L("Recent") : QString());
        header->setFixedHeight(HeaderHeight);
        header->setContentsMargins(10, 2, 0, 0);
        header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Theme::applyStyleSheet(header, QStringLiteral("QLabel{background:@secondaryText;color:@onTint;}"));
        outer->addWidget(header);
        m_headers << header;
        auto *rows = new QVBoxLayout;
        rows->setSpacing(0);
        outer->addLayout(rows);
        m_sections << rows;
    }
    // The trailing stretch keeps the sections packed at the top when the menu is taller than its
    // content.
    outer->addStretch(1);

    // The fixed cells are made once.
    m_sections[SettingsSection]->addWidget(makeFixedCell(QStringLiteral("settingsCell")));
    m_sections[ICloudSection]->addWidget(makeFixedCell(QStringLiteral("icloudCell")));
    m_sections[BrowserSection]->addWidget(makeFixedCell(QStringLiteral("browserCell")));
    m_sections[BrowserSection]->addWidget(makeFixedCell(QStringLiteral("musicCell")));
    platform::Cell *server = makeFixedCell(QStringLiteral("webserverCell"));
    m_webserverSwitch = new platform::Switch;
    server->addTaggedSubview(1001, m_webserverSwitch);
    // A switch toggle passes a non-null sender, so tockleWebserver trusts the switch position
    // instead of the stored default.
    connect(m_webserverSwitch, &platform::Switch::toggled, this, [this] { tockleWebserver(this); });
    m_sections[ServerSection]->addWidget(server);
    platform::Cell *folder = makeFixedCell(QStringLiteral("webserverFolderCell"));
    m_folderName = new QLabel;
    m_storeName = new QLabel;
    m_disclosure = new QLabel;
    Theme::applyTextColor(m_storeName, Theme::Color::SecondaryText);
    folder->addTaggedSubview(1001, m_folderName);
    folder->addTaggedSubview(1002, m_storeName);
    folder->addTaggedSubview(1003, m_disclosure);
    m_sections[ServerSection]->addWidget(folder);
    platform::Cell *info = makeFixedCell(QStringLiteral("webserverInfoCell"));
    m_addressLabel = new QLabel;
    m_addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_addressLabel->font();
    small.setPixelSize(12);
    m_addressLabel->setFont(small);
    info->addTaggedSubview(1000, m_addressLabel);
    m_sections[ServerSection]->addWidget(info);
    m_sections[HelpSection]->addWidget(makeFixedCell(QStringLiteral("helpCell")));

    // Each fixed cell maps its tap back to a (section, row) through the same cellFor table that
    // tapRow dispatches on. The music cell is therefore only reachable while its row exists, that
    // is, while the player has tracks.
    for (auto it = m_fixedCells.cbegin(); it != m_fixedCells.cend(); ++it) {
        const QString identifier = it.key();
        connect(it.value(), &platform::Cell::tapped, this, [this, identifier] {
            // The rows are recounted at tap time, so a row that appears or disappears later is
            // handled without rewiring.
            for (int section = 0; section < SectionCount; ++section)
                for (int row = 0; row < numberOfRows(section); ++row)
                    if (section != RecentSection && cellFor(section, row) == identifier)
                        tapRow(section, row);
        });
    }
    scroll->setWidget(content);
    return scroll;
}

void BVSettingsTableViewController::viewDidLoad()
{
    // Only the stored paths are read here. The FileInfo entries start empty, so the first
    // reloadData below makes no recent cells until the deferred check fills them in.
    m_recentFiles = RecentFiles::storedPaths();
    m_recentFileInfos.clear();
    m_needReload = false;
    setImages();
    reloadData();
    QPointer<BVSettingsTableViewController> self(this);
    // The check runs on a later main-loop turn, and the QPointer skips it if the controller is
    // gone by then. It reloads only when entries were dropped.
    platform::Dispatch::main([self] {
        if (self && self->checkHistoryFilesExist())
            self->reloadData();
    });
    // Settings changes, such as the passcode switch, arrive here. The `self` guard protects
    // against a callback after destruction.
    platform::NotificationCenter::defaultCenter().addObserver(
        static_cast<const void *>(this), AppSettingsViewController::SettingChangedNotification, QVariant(),
        [self](const platform::Notification &n) {
            if (self)
                self->settingDidChange(n);
        });
}

void BVSettingsTableViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    // Both branches reload, because the music row and the file names can change while the menu is
    // hidden, whatever the flag says.
    if (checkHistoryFilesExist() || m_needReload)
        reloadData();
    else
        reloadData(); // the music row and the names follow the player and "showfileextensions"
    m_needReload = false;
    updateWebserverInfo();
    // A null sender re-reads the stored server state into the switch, which calls the host again
    // and refreshes the address text.
    tockleWebserver(nullptr);
}

void BVSettingsTableViewController::setImages()
{
    const QColor tint = Theme::current().color(Theme::Color::NavigationBarTint);
    for (const FixedCell &f : kFixedCells) {
        // Cells that are missing (view not loaded) or have glyph 0 are skipped.
        platform::Cell *cell = m_fixedCells.value(QLatin1String(f.identifier));
        if (cell && f.glyph)
            cell->setImage(platform::IconFont::image(f.glyph, 28, tint, QSize(28, 28)));
    }
    if (m_disclosure)
        m_disclosure->setPixmap(
            platform::IconFont::image(0xF3D3, 20, Theme::current().color(Theme::Color::Disclosure), QSize(20, 20)));
}

// This is the row model that taps, heights and cellAt use. The server section always reports 3
// rows; the info row is hidden through its height instead.
int BVSettingsTableViewController::numberOfRows(int section) const
{
    switch (section) {
    case SettingsSection:
    case ICloudSection:
    case HelpSection:
        return 1;
    case BrowserSection:
        return playerHasTracks() ? 2 : 1;
    case ServerSection:
        return 3;
    case RecentSection:
        // The count comes from the stored paths, while the cells come from m_recentFileInfos;
        // cellAt returns null for a row with no cell.
        return int(m_recentFiles.size());
    default:
        return 0;
    }
}

// Out-of-range rows are 0 high. The info row depends on the server state: while off it is 0, while
// on with a password it is 44 + 22 = 66 to fit the extra line, and otherwise it is 44.
int BVSettingsTableViewController::rowHeight(int section, int row) const
{
    if (row < 0 || row >= numberOfRows(section))
        return 0;
    if (section == ServerSection && row == ServerInfoRow)
        return !m_serverOn ? 0 : passwordSet() ? RowHeight + 22 : RowHeight;
    return RowHeight;
}

platform::Cell *BVSettingsTableViewController::cellAt(int section, int row)
{
    // Loads the view first, so a caller can query cells before the menu was ever shown.
    view();
    if (row < 0 || row >= numberOfRows(section))
        return nullptr;
    if (section == RecentSection)
        return row < m_recentCells.size() ? m_recentCells.at(row) : nullptr;
    return m_fixedCells.value(cellFor(section, row));
}

QLabel *BVSettingsTableViewController::headerLabel(int section)
{
    view();
    return section >= 0 && section < m_headers.size() ? m_headers.at(section) : nullptr;
}

bool BVSettingsTableViewController::isRowEnabled(int section, int row)
{
    platform::Cell *cell = cellAt(section, row);
    return cell && cell->isEnabled();
}

void BVSettingsTableViewController::reloadData()
{
    // Before loadView, m_sections and m_headers are empty and the indexing below would be out of
    // range.
    if (!isViewLoaded())
        return;
    // Recent files: one cell per stored path.
    qDeleteAll(m_recentCells);
    m_recentCells.clear();
    const bool extensions = UserDefaults::standard().boolForKey(Pref::ShowFileExtensions);
    auto *tabs = m_mainTabController.data();
    // Finds the root controller of the first tab's navigation stack, if that is a
    // BVTableViewController; it is used only to fill in missing thumbnails.
    auto *nav0 = tabs && !tabs->viewControllers().isEmpty()
                     ? qobject_cast<platform::NavigationController *>(tabs->viewControllers().first())
                     : nullptr;
    auto *browser0 = nav0 && !nav0->viewControllers().isEmpty()
                         ? qobject_cast<BVTableViewController *>(nav0->viewControllers().first())
                         : nullptr;
    for (int row = 0; row < m_recentFileInfos.size(); ++row) {
        const FileInfoPtr &entry = m_recentFileInfos.at(row);
        auto *cell = new platform::Cell(platform::Cell::Layout::Row);
        cell->setObjectName(QStringLiteral("hisCell"));
        cell->setFixedHeight(RowHeight);
        cell->setIndexPath({RecentSection, row});
        // An external file shows its local copy's name when one is valid. A bare FileInfo with
        // only the URL set yields the display name, with or without the extension according to the
        // preference.
        const QUrl shown = entry->external && entry->localURL.isValid() ? entry->localURL : entry->URL;
        FileInfo named;
        named.URL = shown;
        cell->setTitle(named.nameText(extensions));
        if (entry->image.isNull() && browser0)
            browser0->setinfoImage(entry, false, false);
        // A real image is preferred over the temporary one; a cell with neither is left without an
        // icon.
        const QImage image = !entry->image.isNull() ? entry->image : entry->tempImage;
        if (!image.isNull())
            cell->setImage(QPixmap::fromImage(image).scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The row is read from the cell's index path at tap time rather than captured.
        connect(cell, &platform::Cell::tapped, this, [this, cell] { tapRow(RecentSection, cell->indexPath().row); });
        m_sections[RecentSection]->addWidget(cell);
        m_recentCells << cell;
    }
    m_headers[RecentSection]->setVisible(true);
    // Rows that follow the state of other parts.
    m_fixedCells.value(QStringLiteral("musicCell"))->setVisible(playerHasTracks());
    // A row whose host function is missing stays disabled, and tapRow then ignores it through
    // isRowEnabled.
    m_fixedCells.value(QStringLiteral("browserCell"))->setEnabled(bool(m_host.openBrowser));
    m_fixedCells.value(QStringLiteral("helpCell"))->setEnabled(bool(m_host.openBrowser) && helpPageURL().isValid());
    m_fixedCells.value(QStringLiteral("icloudCell"))->setEnabled(true);
    layoutServerRows(false);
}

void BVSettingsTableViewController::layoutServerRows(bool animated)
{
    // The change is never animated; the info cell is simply resized.
    Q_UNUSED(animated);
    if (!isViewLoaded())
        return;
    platform::Cell *info = m_fixedCells.value(QStringLiteral("webserverInfoCell"));
    // Height 0 both shrinks and hides the cell, so an off server leaves no gap in the section.
    const int height = rowHeight(ServerSection, ServerInfoRow);
    info->setFixedHeight(height);
    info->setVisible(height > 0);
}

// ---- taps ---------------------------------------------------------------------

void BVSettingsTableViewController::tapRow(int section, int row)
{
    // Taps on missing or disabled rows do nothing, whether they come from a cell or a direct call.
    if (row < 0 || row >= numberOfRows(section) || !isRowEnabled(section, row))
        return;
    auto dismissMenu = [this] {
        if (m_host.dismissMenu)
            m_host.dismissMenu();
    };
    switch (section) {
    case SettingsSection: {
        AppSettingsViewController *settings = appSettingsViewController();
        settings->setShowCreditsFooter(true);
        settings->setShowDoneButton(true);
        // A fresh navigation controller wraps the one lazily created settings screen on each tap.
        // m_appSettingsNavigation tracks it weakly for dismissal and passcode presentation.
        auto *nav = new platform::NavigationController(settings);
        m_appSettingsNavigation = nav;
        if (!present(nav, true)) {
            // Reparenting before deleting nav stops the settings screen from being destroyed along
            // with the navigation controller as its child.
            settings->setParent(this); // kept for the next time
            delete nav;
        }
        break;
    }
    case ICloudSection:
        if (m_mainTabController)
            m_mainTabController->setSelectedIndex(1);
        dismissMenu();
        if (m_host.openDocumentPicker)
            m_host.openDocumentPicker();
        break;
    case BrowserSection:
        dismissMenu();
        if (row == BrowserRow) {
            if (m_host.openBrowser)
                m_host.openBrowser(UserDefaults::standard().urlForKey(Pref::WebBrowserUrl));
        } else {
            showMusicPlayer();
        }
        break;
    case ServerSection:
        if (row == ServerFolderRow) {
            // The chosen folder comes back through directorySelected(level), since this controller
            // is the delegate.
            platform::NavigationController *nav = BrowseDestinationTableViewTableViewController::instantiateNavigation();
            if (auto *top = BrowseDestinationTableViewTableViewController::topLevelOf(nav))
                top->setDelegate(this);
            if (nav && !present(nav, true))
                delete nav;
        } else if (row == ServerInfoRow && m_serverOn) {
            if (BVCoordinator *coordinator = BVCoordinator::shared())
                coordinator->showActivityViewController(nullptr, m_addressLabel->text());
        }
        break;
    case RecentSection:
        openRecentFile(row);
        break;
    case HelpSection:
        dismissMenu();
        if (m_host.openBrowser)
            m_host.openBrowser(helpPageURL());
        break;
    default:
        break;
    }
}

void BVSettingsTableViewController::openRecentFile(int row)
{
    // Rows are checked against the FileInfo entries, which can differ in length from the stored
    // paths.
    if (row < 0 || row >= m_recentFileInfos.size())
        return;
    // The entry is captured by value, so a reload of the list before the deferred block runs does
    // not affect it.
    const FileInfoPtr entry = m_recentFileInfos.at(row);
    if (m_host.dismissMenu)
        m_host.dismissMenu();
    QPointer<BVSettingsTableViewController> self(this);
    // The file opens on a later main-loop turn, after the menu was asked to close. Nothing happens
    // without a tab controller or when the chosen tab index does not exist.
    platform::Dispatch::main([self, entry] {
        if (!self || !self->m_mainTabController)
            return;
        const QUrl url = entry->URL;
        const int tab = RecentFiles::isCloudItem(url.toLocalFile()) ? 1 : 0;
        platform::TabBarController *tabs = self->m_mainTabController;
        if (tab >= tabs->viewControllers().size())
            return;
        tabs->setSelectedIndex(tab);
        auto *nav = qobject_cast<platform::NavigationController *>(tabs->selectedViewController());
        platform::ViewController *top = nav ? nav->topViewController() : tabs->selectedViewController();
        // The top of the tab's navigation stack, or the tab itself, must accept files; otherwise
        // the file is neither recorded nor opened.
        if (auto *browser = dynamic_cast<BVTableSender *>(top)) {
            self->addToRecentFiles(*entry);
            browser->editFile(url, -1, true);
        }
    });
}

// ---- recent files ---------------------------------------------------------------

void BVSettingsTableViewController::storeRecentFiles()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Persists the stored path forms exactly as held in m_recentFiles, then flushes the defaults.
    defaults.setObject(Pref::RecentFiles, QVariantList(m_recentFiles.cbegin(), m_recentFiles.cend()));
    defaults.synchronize();
}

void BVSettingsTableViewController::addToRecentFiles(const FileInfo &entry)
{
    const QUrl url = entry.external && entry.localURL.isValid() ? entry.localURL : entry.URL;
    // Directories are rejected twice, by the entry's flag and by checking the disk, so only files
    // enter the list.
    if (entry.isDirectory || url.isEmpty() || QFileInfo(url.toLocalFile()).isDir())
        return;
    // Pruning first keeps vanished files out of the list that RecentFiles::add works on.
    checkHistoryFilesExist();
    RecentFiles::add(entry);
    const QStringList stored = RecentFiles::storedPaths();
    const QString path = RecentFiles::storedForm(url.toLocalFile());
    // The entries follow the stored list; the recorded one is made afresh.
    QList<FileInfoPtr> infos;
    for (const QString &p : stored) {
        // Other paths reuse the entries already held, keeping their loaded thumbnails. The
        // recorded path skips that lookup and goes to getFileInfo, which may still return an
        // existing entry if its file exists. Paths with no entry are left out of the entries but
        // stay in m_recentFiles.
        FileInfoPtr info = p == path ? nullptr : infoOfEntryWithPath(RecentFiles::absolutePath(p));
        if (!info)
            info = getFileInfo(p);
        if (info)
            infos << info;
    }
    m_recentFiles = stored;
    m_recentFileInfos = infos;
    // This flags the next viewWillAppear to rebuild the cells; the view itself is not reloaded
    // here.
    m_needReload = true;
}

bool BVSettingsTableViewController::checkHistoryFilesExist()
{
    // The return value is true if anything was removed, either by RecentFiles itself or by the
    // loop below. Callers reload the cells on true.
    bool dropped = RecentFiles::dropMissing();
    const QStringList stored = RecentFiles::storedPaths();
    QStringList kept;
    QList<FileInfoPtr> infos;
    for (const QString &path : stored) {
        FileInfoPtr info = getFileInfo(path);
        // A path for which no FileInfo can be made counts as missing and is dropped from both
        // lists.
        if (!info) {
            dropped = true;
            continue;
        }
        kept << path;
        infos << info;
    }
    m_recentFiles = kept;
    m_recentFileInfos = infos;
    // The list is written back only when the loop removed paths. Removals made by dropMissing are
    // left to RecentFiles.
    if (kept.size() != stored.size())
        storeRecentFiles();
    return dropped;
}

FileInfoPtr BVSettingsTableViewController::infoOfEntryWithPath(const QString &path) const
{
    for (const FileInfoPtr &info : m_recentFileInfos) {
        // Matches on the same effective URL that addToRecentFiles uses, so an external file is
        // found by its local copy. This is a linear search; the first match wins.
        const QUrl url = info->external && info->localURL.isValid() ? info->localURL : info->URL;
        if (url.toLocalFile() == path)
            return info;
    }
    return nullptr;
}

FileInfoPtr BVSettingsTableViewController::getFileInfo(const QString &storedPath)
{
    const QString path = RecentFiles::absolutePath(storedPath);
    // A held entry is reused only while the file behind its URL still exists; otherwise
    // RecentFiles builds a new one from the stored form.
    if (FileInfoPtr known = infoOfEntryWithPath(path); known && QFileInfo::exists(known->URL.toLocalFile()))
        return known;
    return RecentFiles::entryFor(storedPath);
}

QString BVSettingsTableViewController::resolveAlias(const QString &path) { return RecentFiles::resolveAlias(path); }

// ---- the transfer servers ---------------------------------------------------------

platform::Switch *BVSettingsTableViewController::webserverSwitch()
{
    // Forces the view to load so the widget exists; the three label accessors below do the same.
    view();
    return m_webserverSwitch;
}

QLabel *BVSettingsTableViewController::addressLabel()
{
    view();
    return m_addressLabel;
}

QLabel *BVSettingsTableViewController::folderNameLabel()
{
    view();
    return m_folderName;
}

QLabel *BVSettingsTableViewController::storeNameLabel()
{
    view();
    return m_storeName;
}

void BVSettingsTableViewController::tockleWebserver(QObject *sender)
{
    // Loads the view because the switch and label must exist, even when called from the secret
    // handler or directorySelected before the menu was shown.
    view();
    UserDefaults &defaults = UserDefaults::standard();
    if (!sender)
        m_webserverSwitch->setOn(defaults.boolForKey(Pref::WebServerState));
    updateWebserverInfo();
    const bool on = m_webserverSwitch->isOn();
    if (on) {
        // A missing host function leaves the address text empty. Example: with user "x" and a
        // password, the label reads the host's text, a newline, and then `A password is set (user
        // name "x").`
        QString text = m_host.enableWebserver ? m_host.enableWebserver(true) : QString();
        if (passwordSet()) {
            const QString user = defaults.stringForKey(Pref::TransferUser);
            text += QLatin1Char('\n') + (user.isEmpty() ? L("A password is set.")
                                                        : L("A password is set (user name \"%1\").").arg(user));
        }
        m_addressLabel->setText(text);
    } else {
        if (m_host.enableWebserver)
            m_host.enableWebserver(false);
        m_addressLabel->clear();
    }
    // Set before layoutServerRows, because rowHeight reads m_serverOn to size the info row.
    m_serverOn = on;
    layoutServerRows(sender != nullptr);
    // The final switch position is persisted, so a null-sender call later restores it.
    defaults.setBool(Pref::WebServerState, on);
    defaults.synchronize();
}

void BVSettingsTableViewController::updateWebserverInfo()
{
    // The folder is read before the view check but only shown once the labels exist. The label
    // shows the folder's last path component and whether it is a cloud item.
    const QString folder = TransferServers::servedFolder();
    if (!isViewLoaded())
        return;
    m_folderName->setText(QFileInfo(folder).fileName());
    m_storeName->setText(RecentFiles::isCloudItem(folder) ? L("iCloud") : L("Local"));
}

void BVSettingsTableViewController::directorySelected(const QUrl &folder)
{
    UserDefaults &defaults = UserDefaults::standard();
    // The URL is rebuilt from its local path so that only a plain file URL is stored.
    defaults.setURL(Pref::WebServerDirectory, QUrl::fromLocalFile(folder.toLocalFile()));
    defaults.synchronize();
    updateWebserverInfo();
    // A running server is switched off and on again so it picks up the new folder. The non-null
    // sender keeps tockleWebserver from re-reading the stored state in between.
    if (webserverSwitch()->isOn()) {
        m_webserverSwitch->setOn(false);
        tockleWebserver(this);
        m_webserverSwitch->setOn(true);
        tockleWebserver(this);
    }
}

void BVSettingsTableViewController::directorySelected(BrowseDestinationTableViewTableViewController *level)
{
    // The path is read before dismissing the chooser; an empty path changes nothing.
    const QString path = level ? level->path() : QString();
    if (platform::NavigationController *nav = level ? level->navigationController() : nullptr)
        nav->dismiss(true);
    if (!path.isEmpty())
        directorySelected(QUrl::fromLocalFile(path));
}

// ---- settings ---------------------------------------------------------------------

AppSettingsViewController *BVSettingsTableViewController::appSettingsViewController()
{
    // Made on first use and held weakly, so it is rebuilt if something deletes it.
    if (!m_appSettings) {
        const QString bundle = platform::Bundle::pathForResource(QStringLiteral("Settings.bundle"));
        m_appSettings = new AppSettingsViewController(bundle);
        m_appSettings->setDelegate(this);
        // The transfer password never reaches the defaults: only its hash does.
        m_appSettings->setSecretHandler([this](const QString &key, const QString &value) {
            // Only the transfer password is handled; other secrets are ignored here.
            if (key != QLatin1String("transferPassword"))
                return;
            UserDefaults &defaults = UserDefaults::standard();
            defaults.setString(Pref::TransferPasswordHash,
                               value.isEmpty() ? QString() : QString::fromUtf8(http::AccessPassword::hashPassword(value)));
            defaults.synchronize();
            // Running servers start again with the new password.
            if (m_serverOn)
                tockleWebserver(this);
        });
        // Tells the settings screen whether a transfer password is set, without exposing the hash.
        m_appSettings->setSecretState([](const QString &key) {
            return key == QLatin1String("transferPassword") && passwordSet();
        });
    }
    return m_appSettings;
}

void BVSettingsTableViewController::settingDidChange(const platform::Notification &notification)
{
    // The notification's object is the changed key, and userInfo holds the new value under the
    // same key.
    if (notification.object.toString() != Pref::Passcode)
        return;
    PasscodeLock &lock = PasscodeLock::shared();
    lock.setTintColor(Theme::current().color(Theme::Color::OnTint));
    if (notification.userInfo.value(Pref::Passcode).toBool())
        askForNewPasscode();
    else
        askToTurnPasscodeOff();
}

void BVSettingsTableViewController::askForNewPasscode()
{
    PasscodeLock &lock = PasscodeLock::shared();
    // Turning the switch on while a passcode already exists only re-aligns the switch.
    if (lock.hasPasscode()) {
        syncPasscodeSwitch();
        return;
    }
    // The settings screen closes; the passcode is entered twice.
    if (m_appSettingsNavigation)
        m_appSettingsNavigation->dismiss(false);
    lock.setSecurityMode(1);
    lock.showSetPasscode(this);
    followPasscodeScreen();
}

void BVSettingsTableViewController::askToTurnPasscodeOff()
{
    PasscodeLock &lock = PasscodeLock::shared();
    if (!lock.hasPasscode()) {
        syncPasscodeSwitch();
        return;
    }
    // Only someone who knows the passcode may remove it: the lock's own screen
    // asks for it and removes it when it is right. A cancel leaves it set.
    lock.showDisablePasscode(m_appSettingsNavigation ? m_appSettingsNavigation.data() : this);
    followPasscodeScreen();
}

void BVSettingsTableViewController::followPasscodeScreen()
{
    PasscodeLock &lock = PasscodeLock::shared();
    // If no screen came up, the outcome is already final and the switch is synced right away.
    if (!lock.currentScreen()) {
        syncPasscodeSwitch();
        return;
    }
    // Once, when the screen that was just shown goes away.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&lock, &PasscodeLock::screenDismissed, this, [this, connection] {
        disconnect(*connection);
        syncPasscodeSwitch();
    });
}

void BVSettingsTableViewController::syncPasscodeSwitch()
{
    // The switch and "passcode" tell whether a passcode is stored, whatever
    // the person did on the passcode screen.
    UserDefaults &defaults = UserDefaults::standard();
    // The stored value follows the lock, so a cancelled set or disable screen flips the switch
    // back.
    defaults.setBool(Pref::Passcode, PasscodeLock::shared().hasPasscode());
    defaults.synchronize();
    if (m_appSettings)
        m_appSettings->refreshValues();
}

void BVSettingsTableViewController::settingsViewControllerDidEnd(AppSettingsViewController *sender)
{
    Q_UNUSED(sender);
    // Closes the navigation wrapper made in tapRow, if it still exists.
    if (m_appSettingsNavigation)
        m_appSettingsNavigation->dismiss(true);
    if (m_host.updateSettings)
        m_host.updateSettings();
    // Icons and cells are refreshed after the host re-reads settings, in case the theme or
    // file-extension setting changed.
    setImages();
    reloadData();
}

void BVSettingsTableViewController::showMusicPlayer()
{
    MusicPlayerViewController *player = MusicPlayerViewController::shared();
    // Nothing happens without tracks or while the player is already presented somewhere.
    if (player->numberOfTracks() <= 0 || player->presentingViewController())
        return;
    BVCoordinator *coordinator = BVCoordinator::shared();
    platform::ViewController *over = coordinator ? coordinator->controller() : nullptr;
    if (!over)
        over = this;
    player->setModalPresentationStyle(platform::ViewController::PresentationStyle::FullScreen);
    // Presents from the top-most controller in the chain, so the player appears above any screen
    // that is already open.
    over->topPresentedViewController()->present(player, true);
}
