/*
 * Each loader enters a process-wide registry at construction and leaves it at destruction.
 * reloadLocalFiles counts a run, and read() either claims the one global reading slot or records
 * itself in g_pending. A reading that claims the slot reads and sorts the folder under the
 * screen's listing lock, then hands signals to the main thread. There finishReading frees the slot
 * and restarts each pending loader that is still live. startWatching ties the folder watcher to a
 * FilesDidUpdate observer, so a change seen through one browser makes every loader of that
 * browser's folder read again.
 */
#include "LocalFolderLoader.h"

#include "FileSorter.h"
#include "FolderWatcher.h"
#include "LocalFolderReader.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <atomic>

using platform::Dispatch;
using platform::NotificationCenter;

namespace {

std::atomic<bool> g_initializing{false};
// Set by read() and cleared only in finishReading on the main thread, so a reading counts as
// running until its results have been delivered, not just until the disk has been read.
std::atomic<bool> g_readingInProgress{false};

// Live loaders, the folders of their browsers, and the loaders that missed a
// reading while another ran. Guarded by g_registryMutex.
std::mutex g_registryMutex;
QSet<LocalFolderLoader *> g_live;
QHash<const QObject *, QString> g_browserFolders;
QSet<LocalFolderLoader *> g_pending;

// Paths are compared in cleaned form, so "/a/b/" and "/a/./b" both become "/a/b" and match in the
// registry and against the watcher's path.
QString normalised(const QString &path) { return path.isEmpty() ? path : QDir::cleanPath(path); }

} // namespace

// Without a browser the loader stands in as its own key. The key is a raw pointer, so the
// destructor can still remove the entry after the browser is gone.
LocalFolderLoader::LocalFolderLoader(const QString &folderPath, std::recursive_mutex &listingLock, QObject *browser)
    : QObject(nullptr), m_folder(normalised(folderPath)), m_lock(listingLock), m_browser(browser ? browser : this),
      m_browserKey(browser ? browser : this)
{
    std::lock_guard guard(g_registryMutex);
    g_live.insert(this);
    g_browserFolders.insert(m_browserKey, m_folder);
}

LocalFolderLoader::~LocalFolderLoader()
{
    // The observer goes first, so no notice can start a new run of this loader while the
    // destructor waits for the runs already counted.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    waitForReading();
    std::lock_guard guard(g_registryMutex);
    g_live.remove(this);
    g_pending.remove(this);
    // Inserting under the same browser key overwrites, so the entry is removed only while it still
    // holds this loader's folder.
    if (g_browserFolders.value(m_browserKey) == m_folder)
        g_browserFolders.remove(m_browserKey);
}

void LocalFolderLoader::reloadLocalFiles(bool inBackground)
{
    {
        std::lock_guard guard(m_runMutex);
        // Counted before dispatch, so a waitForReading right after this call waits even if the
        // queue has not started the run yet.
        ++m_running;
    }
    auto run = [this] {
        read();
        std::lock_guard guard(m_runMutex);
        --m_running;
        m_runDone.notify_all();
    };
    if (inBackground)
        Dispatch::global(run, platform::QueuePriority::Default);
    else
        run();
}

void LocalFolderLoader::waitForReading()
{
    std::unique_lock guard(m_runMutex);
    m_runDone.wait(guard, [this] { return m_running == 0; });
}

void LocalFolderLoader::read()
{
    bool idle = false;
    // Only one thread can switch the flag from false to true. A loser is queued in g_pending,
    // which is a set, so several missed requests give one later reading. Its run lambda still
    // decrements m_running.
    if (!g_readingInProgress.compare_exchange_strong(idle, true)) {
        std::lock_guard guard(g_registryMutex);
        g_pending.insert(this);
        return;
    }

    std::unique_lock listing(m_lock);
    if (prepareFolder)
        prepareFolder(m_folder);
    const QPointer<LocalFolderLoader> self(this);
    QList<FileInfoPtr> known;
    // While initializing, `known` stays empty, so every entry comes back as a new entry.
    if (g_initializing) {
        Dispatch::main([self] {
            if (self)
                Q_EMIT self->listingCleared();
        });
    } else if (currentFiles) {
        known = currentFiles();
    }

    LocalFolderReading reading = LocalFolderReader::read(m_folder, known);
    // A non-empty result ends initializing at once on this thread, so readings that start
    // afterwards reuse known entries.
    if (!reading.files.isEmpty())
        g_initializing = false;
    if (sortFiles)
        sortFiles(reading.files);
    else
        FileSorter().sort(reading.files, FileSorter::NameAscending);
    const bool stillInitializing = g_initializing;

    // imageOutdated is emitted before listingReady, and subfolder watches follow the new listing.
    // finishReading runs even when the loader is gone, so the global slot is freed.
    Dispatch::main(
        [self, files = std::move(reading.files), changed = std::move(reading.changedImages), stillInitializing] {
            if (self) {
                for (const FileInfoPtr &entry : changed)
                    Q_EMIT self->imageOutdated(entry);
                Q_EMIT self->listingReady(files);
                self->watchSubfolders(files);
                if (stillInitializing) {
                    g_initializing = false;
                    Q_EMIT self->initialListingEmpty();
                }
            }
            finishReading();
        });
}

void LocalFolderLoader::finishReading()
{
    // The flag is cleared before the missed loaders restart, so their readings can claim the slot.
    g_readingInProgress = false;
    QList<LocalFolderLoader *> missed;
    {
        std::lock_guard guard(g_registryMutex);
        for (LocalFolderLoader *loader : std::as_const(g_pending))
            if (g_live.contains(loader))
                missed.append(loader);
        g_pending.clear();
    }
    // Runs on the main thread, where loaders are destroyed, so they stay alive here.
    for (LocalFolderLoader *loader : std::as_const(missed))
        loader->reloadLocalFiles(true);
}

void LocalFolderLoader::startWatching()
{
    // A second call does nothing.
    if (m_watcher)
        return;
    m_watcher = new FolderWatcher(m_folder, this);
    connect(m_watcher, &FolderWatcher::directoryDidChange, this, &LocalFolderLoader::directoryDidChange);
    connect(m_watcher, &FolderWatcher::directoryRemoved, this, &LocalFolderLoader::folderRemoved);
    NotificationCenter::defaultCenter().addObserver(
        static_cast<const void *>(this), Notify::FilesDidUpdate, QVariant(), [this](const platform::Notification &n) {
            const auto *poster = n.object.value<QObject *>();
            // The poster's registered folder is compared with the watched path. This loader's own
            // posts arrive here too, so its own changes trigger its own reading.
            if (!initializing() && folderOfBrowser(poster) == normalised(m_watcher->watchedPath()))
                reloadLocalFiles(true);
        });
}

void LocalFolderLoader::watchSubfolders(const QList<FileInfoPtr> &files)
{
    if (!m_watcher)
        return;
    QStringList folders;
    for (const FileInfoPtr &entry : files)
        if (entry->isDirectory)
            folders.append(entry->path());
    // The watcher caps how many of these it watches.
    m_watcher->setWatchedSubfolders(folders);
}

void LocalFolderLoader::directoryDidChange()
{
    Q_EMIT folderChanged();
    if (batchActionActive && batchActionActive())
        return;
    const QPointer<LocalFolderLoader> self(this);
    // Queued as a later main-thread task. The loader or its browser may be gone by then, so both
    // are checked.
    Dispatch::main([self] {
        if (self && self->m_browser)
            NotificationCenter::defaultCenter().post(Notify::FilesDidUpdate,
                                                     platform::notificationObject(self->m_browser.data()));
    });
}

bool LocalFolderLoader::initializing() { return g_initializing; }

void LocalFolderLoader::setInitializing(bool initializing) { g_initializing = initializing; }

bool LocalFolderLoader::reloadInProgress() { return g_readingInProgress; }

bool LocalFolderLoader::reloadsAfterAction(BatchAction action)
{
    switch (action) {
    case BatchAction::Deleted:
    case BatchAction::Renamed:
    case BatchAction::Created:
    case BatchAction::Archived:
    case BatchAction::Moved: return true;
    // Actions other than the five above return false.
    default: return false;
    }
}

QString LocalFolderLoader::folderOfBrowser(const QObject *browser)
{
    std::lock_guard guard(g_registryMutex);
    // A browser that is not registered gives an empty string.
    return g_browserFolders.value(browser);
}
