/*
 * Lets the user walk down from a choice of the local Documents folder or the cloud container's
 * Documents folder, with one pushed level per folder, and reports the chosen folder to a delegate.
 * Each level is made from the storyboard registrations. Before pushing a child, the level above
 * computes the child's sub-folder list with subfolders() and copies its delegate, source path,
 * batch items and dismissal flag into it, so every level carries the same settings. viewDidLoad
 * decides from the path whether a level is the top one, so setPath must come before the first view
 * load.
 */
#include "BrowseDestinationTableViewTableViewController.h"

#include "icloud/RBiCloud.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UTType.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ui/Cell.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using platform::L;
using Level = BrowseDestinationTableViewTableViewController;

namespace {

constexpr char32_t FolderGlyph = 0xF434;
constexpr char32_t StopGlyph = 0xF2D7;

// A folder whose extension names a known document type is a document
// package, not a place to put things.
bool isPackage(const QString &folderPath)
{
    // The suffix is the text after the last dot, so a folder named "Notes" has none and is treated
    // as an ordinary folder without asking the type registry.
    const QString extension = QFileInfo(folderPath).suffix();
    if (extension.isEmpty())
        return false;
    // The folder counts as a package only when its extension maps to a type other than the generic
    // data type and other than a dynamic "dyn." identifier.
    const QString type = platform::UTType::preferredIdentifierForExtension(extension);
    return type != platform::UTType::Data && !type.startsWith(QLatin1String("dyn."));
}

bool isListableFolder(const QString &path)
{
    const QFileInfo info(path);
    // Missing paths and plain files fail first, so the package test runs only on existing folders.
    return info.exists() && info.isDir() && !isPackage(path);
}

// The path with symbolic links resolved as far as it exists; the rest is
// kept as written (cleaned).
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    // Walks up from the cleaned absolute path to the first existing ancestor, collecting the
    // missing tail. For /a/b/c where only /a exists, rest becomes /b/c and existing becomes /a;
    // then /a is canonicalized and /b/c is appended.
    while (!existing.isEmpty() && existing != QLatin1String("/")) {
        const QFileInfo info(existing);
        if (info.exists())
            break;
        rest = QLatin1Char('/') + info.fileName() + rest;
        existing = info.path();
    }
    // canonicalFilePath is empty when the ancestor does not exist, and in that case the cleaned
    // path is kept unresolved.
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

QString parentOf(const QString &path)
{
    // Works on the string alone, without touching the disk: "/a/b" gives "/a", "/a" gives "/", and
    // a path with no slash gives an empty string.
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

} // namespace

void Level::registerScreens()
{
    // Registers two factories under one storyboard name: a bare level, and a navigation controller
    // wrapping a fresh level. That fresh level becomes the top level because its path is empty.
    platform::Storyboard::registerScreen(StoryboardName, LevelIdentifier, [] { return new Level; });
    platform::Storyboard::registerScreen(StoryboardName, NavigationIdentifier,
                                         [] { return new platform::NavigationController(new Level); });
}

platform::NavigationController *Level::instantiateNavigation()
{
    // Registration happens lazily, so callers need not call registerScreens first. A factory that
    // yields another type makes qobject_cast return null.
    if (!platform::Storyboard::hasScreen(StoryboardName, NavigationIdentifier))
        registerScreens();
    return qobject_cast<platform::NavigationController *>(
        platform::Storyboard(StoryboardName).instantiateViewController(NavigationIdentifier));
}

Level *Level::topLevelOf(platform::NavigationController *navigation)
{
    // Returns null for a missing or empty stack, and also when the first screen is not a level.
    if (!navigation || navigation->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<Level *>(navigation->viewControllers().first());
}

Level::BrowseDestinationTableViewTableViewController(QObject *parent) : ViewController(parent) {}

Level::~BrowseDestinationTableViewTableViewController() = default;

platform::ListView *Level::tableView()
{
    // Calling view() forces loadView, which creates m_table, so the pointer is non-null
    // afterwards.
    view();
    return m_table;
}

QWidget *Level::loadView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    // The list is parented to the container view, and this level serves as both its data source
    // and its delegate through the privately inherited interfaces.
    m_table = new platform::ListView(view);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    column->addWidget(m_table);
    return view;
}

void Level::viewDidLoad()
{
    // m_root is fixed here from the path set before the view loaded. A later setPath does not move
    // a level into or out of the top-level role.
    m_root = m_path.isEmpty();
    if (m_root) {
        setTitle(L("Select Destination"));
        const QPixmap stop = platform::IconFont::image(
            StopGlyph, 28, platform::Theme::current().color(platform::Theme::Color::NavigationBarTint), QSize(28, 28));
        // The top level gets only a stop button and no Select button, so select() returns early
        // there.
        m_cancelButton = new platform::BarButtonItem(stop, [this](platform::BarButtonItem *) { cancel(); }, this);
        m_cancelButton->setAccessibilityLabel(L("Stop"));
        navigationItem()->setLeftBarButtonItem(m_cancelButton);
    } else {
        setTitle(QFileInfo(QDir::cleanPath(m_path)).fileName());
        m_selectButton = new platform::BarButtonItem(L("Select"), [this](platform::BarButtonItem *) { select(); }, this);
        // Select starts disabled on the folder that already holds the source item. With no source
        // item, every folder can be chosen.
        m_selectButton->setEnabled(m_sourcePath.isEmpty() || !holdsSource(m_path, m_sourcePath, m_ubique));
        navigationItem()->setRightBarButtonItem(m_selectButton);
    }
    m_table->reloadData();
}

void Level::select()
{
    // Refuses on the top level and while Select is disabled, so programmatic calls obey the same
    // rule as the button.
    if (m_root || (m_selectButton && !m_selectButton->isEnabled()))
        return;
    // The delegate may tear this level down while handling the choice. The guarded pointer lets
    // the dismissal be skipped if it did.
    QPointer<Level> self(this);
    if (m_delegate)
        m_delegate->directorySelected(this);
    if (self && !m_notDismiss)
        dismiss(true);
}

void Level::cancel() { dismiss(true); }

bool Level::holdsSource(const QString &folder, const QString &sourcePath, bool ubique)
{
    if (folder.isEmpty() || sourcePath.isEmpty())
        return false;
    // Either path being empty answers false. The source's parent is the holding folder: cloud
    // paths are only cleaned, while local ones have symbolic links resolved on both sides.
    // Example: source /Docs/A/x.txt and folder /docs/a give /Docs/A and /docs/a, which are equal
    // ignoring case, so the result is true.
    const QString holder = ubique ? parentOf(sourcePath) : resolvedPath(parentOf(QDir(sourcePath).absolutePath()));
    const QString shown = ubique ? QDir::cleanPath(folder) : resolvedPath(folder);
    return QString::compare(holder, shown, Qt::CaseInsensitive) == 0;
}

namespace {
// The browsers' name order: the display locale's collation, case ignored,
// digit runs compared by value.
QCollator nameCollator()
{
    QCollator collator(platform::LocaleFormat::displayLocale(QLocale::system()));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode orders "Folder 2" before "Folder 10", and ignoring case keeps "apple" and
    // "Apple" together.
    collator.setNumericMode(true);
    return collator;
}
} // namespace

QList<QUrl> Level::subfolders(const QString &path, bool ubique)
{
    QList<QUrl> folders;
    // An empty path yields no rows, rather than QDir falling back to the current directory.
    if (path.isEmpty())
        return folders;
    if (ubique) {
        RBiCloud *cloud = RBiCloud::sharedCloud();
        const QString parent = QDir::cleanPath(path);
        // The results lock is held from the copy until return, including the disk checks made in
        // isListableFolder.
        std::lock_guard lock(cloud->resultsLock());
        platform::MetadataItemList items = cloud->currentResults();
        auto displayName = [](const platform::MetadataItemPtr &item) {
            return item->valueForAttribute(platform::ubiquity::ItemDisplayNameKey).toString();
        };
        const QCollator collator = nameCollator();
        // All results are sorted by display name before being filtered to direct children, so
        // cloud folders follow display names rather than file names. stable_sort keeps the query's
        // order among equal names.
        std::stable_sort(items.begin(), items.end(),
                         [&](const auto &a, const auto &b) { return collator.compare(displayName(a), displayName(b)) < 0; });
        for (const platform::MetadataItemPtr &item : items) {
            const QUrl url = item->valueForAttribute(platform::ubiquity::ItemURLKey).toUrl();
            // Falls back to the item's own path when its URL attribute is not a local file URL.
            const QString file = url.isLocalFile() ? url.toLocalFile() : item->path();
            // Keeps only direct children of the cleaned parent that exist on disk as folders and
            // are not packages.
            if (parentOf(file) == parent && isListableFolder(file))
                folders << QUrl::fromLocalFile(file);
        }
        return folders;
    }
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Inbox is skipped by name, in any case and at any depth, but only for the local store.
        if (entry.fileName().compare(QLatin1String("Inbox"), Qt::CaseInsensitive) == 0)
            continue;
        if (isListableFolder(entry.filePath()))
            folders << QUrl::fromLocalFile(entry.filePath());
    }
    // By name, as the browsers sort: case ignored, numbers by value.
    const QCollator collator = nameCollator();
    std::stable_sort(folders.begin(), folders.end(), [&](const QUrl &a, const QUrl &b) {
        return collator.compare(QFileInfo(a.toLocalFile()).fileName(), QFileInfo(b.toLocalFile()).fileName()) < 0;
    });
    return folders;
}

// The device has a container when the drive knows the app's own one, signed
// in or not; whether the cloud can be used now is the store's answer.
bool Level::hasContainer() const
{
    platform::CloudDrive &drive = platform::CloudDrive::shared();
    const QString id = drive.defaultContainerIdentifier();
    // An empty default identifier means no container, without consulting the known list.
    if (id.isEmpty())
        return false;
    // The drive's own knowledge: this screen never waits on the server.
    const QList<platform::ServerContainer> containers = drive.knownContainers();
    return std::any_of(containers.begin(), containers.end(),
                       [&](const platform::ServerContainer &c) { return c.identifier == id; });
}

bool Level::cloudAvailable() const { return RBiCloud::sharedCloud()->checkCloudAvailability(); }

bool Level::aliasSource() const
{
    return QFileInfo(m_sourcePath).suffix().compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
}

int Level::numberOfRows(platform::CollectionView *, int)
{
    if (!m_root)
        return int(m_files.size());
    // Without a container, the only row is the local Documents folder.
    if (!hasContainer())
        return 1;
    // The availability answer is refreshed on every top-level row count and read back by
    // configureCell for the titles.
    m_available = cloudAvailable();
    // An alias source can only go to the cloud, so it gets a single row. Otherwise row 0 is local
    // and row 1 is cloud.
    return aliasSource() ? 1 : 2;
}

void Level::configureCell(platform::CollectionView *, platform::Cell *cell, const platform::IndexPath &path)
{
    cell->setImage(platform::IconFont::image(
        FolderGlyph, 42, platform::Theme::current().color(platform::Theme::Color::Tint), QSize(38, 38)));
    cell->setAccessory(platform::Cell::Accessory::DisclosureIndicator);
    cell->setDetail(QString());
    if (m_root) {
        // With an alias source, the single row 0 is the cloud row; otherwise only row 1 is.
        // Example: with a container present, the store available and a plain source, row 0 shows
        // Documents and row 1 shows iCloud Documents.
        const bool cloudRow = m_available && (path.row == 1 || aliasSource());
        cell->setTitle(cloudRow ? L("iCloud Documents") : L("Documents"));
        return;
    }
    // An out-of-range row keeps the folder icon but gets no title.
    if (path.row >= 0 && path.row < m_files.size())
        cell->setTitle(QFileInfo(QDir::cleanPath(m_files.at(path.row).toLocalFile())).fileName());
}

void Level::didSelectRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    view->deselectRow(path);
    if (m_root) {
        // Availability is asked again here rather than read from m_available, so a store that went
        // away after the rows were drawn sends the user to the local Documents folder.
        const bool cloud = hasContainer() && cloudAvailable() && (path.row == 1 || aliasSource());
        if (cloud) {
            const QString documents = RBiCloud::sharedCloud()->ubiquitousDocumentsDirectoryURL().toLocalFile();
            // An empty cloud Documents path also falls back to the local store.
            if (!documents.isEmpty()) {
                openFolder(documents, true);
                return;
            }
        }
        openFolder(platform::AppHome::documents(), false);
        return;
    }
    if (path.row >= 0 && path.row < m_files.size())
        openFolder(QDir::cleanPath(m_files.at(path.row).toLocalFile()), m_ubique);
}

void Level::openFolder(const QString &folder, bool ubique)
{
    platform::NavigationController *navigation = navigationController();
    // Does nothing when this level is not inside a navigation stack.
    if (!navigation)
        return;
    if (!platform::Storyboard::hasScreen(StoryboardName, LevelIdentifier))
        registerScreens();
    auto *next = qobject_cast<Level *>(platform::Storyboard(StoryboardName).instantiateViewController(LevelIdentifier));
    if (!next)
        return;
    // Settings are copied before the push, so the child's viewDidLoad already sees a non-empty
    // path and the right source item for its Select check.
    next->setDelegate(m_delegate);
    next->setSourcePath(m_sourcePath);
    next->setMultiActionFiles(m_multiActionFiles);
    next->setNotDismiss(m_notDismiss);
    next->setPath(folder);
    next->setUbique(ubique);
    // The child's rows are computed once, here. The child never lists its own folder, so changes
    // on disk after the push are not shown.
    next->setFiles(subfolders(folder, ubique));
    navigation->pushViewController(next, true);
}
