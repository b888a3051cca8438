#pragma once

#include "vocabulary/Notifications.h"

#include "vocabulary/FileInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

class FolderWatcher;

/*
 * Keeps the listing of one local folder for the browser screen that shows
 * it: reads the folder (LocalFolderReader) under the screen's listing lock,
 * sorts it with the screen's order and hands the result to the screen on the
 * main thread; watches the folder and tells every browser of the same folder
 * to read again.
 *
 * Process-wide rules, shared by all local browsers:
 * - One reading at a time. A reading asked for while another runs is not
 *   started; that loader reads once more when the running reading has been
 *   published, so no change is lost and none is read twice in parallel.
 * - `initializing` is set while the root browser builds its first listing;
 *   meanwhile folder-change notices are ignored and the first reading starts
 *   from an empty listing.
 *
 * A change seen by the watcher posts "FilesDidUpdate" on the main thread with
 * the browser as object (unless a batch action runs); every loader whose
 * folder is that browser's folder reads again. The watcher also watches the
 * listed sub-folders, whose item counts the cells show, so a file added to
 * one of them from outside reads the folder again too. The owner destroys the loader
 * before the members its hooks use: the destructor waits for a running
 * reading of this loader.
 */
class LocalFolderLoader : public QObject {
    Q_OBJECT
public:
    // `browser` is the screen served: the object of the notices this loader
    // posts. `listingLock` is the screen's lock over its listing.
    LocalFolderLoader(const QString &folderPath, std::recursive_mutex &listingLock, QObject *browser);
    ~LocalFolderLoader() override;

    QString folderPath() const { return m_folder; }
    QObject *browser() const { return m_browser; }

    // Hooks the screen fills; all optional.
    // The current listing; called with the lock held, on the reading thread.
    std::function<QList<FileInfoPtr>()> currentFiles;
    // Sorts a new listing in place (the screen's sortFiles:); reading thread.
    // Without it, listings are sorted by name, A to Z.
    std::function<void(QList<FileInfoPtr> &)> sortFiles;
    // While it answers true, folder changes post nothing (a batch action runs).
    std::function<bool()> batchActionActive;
    // Called on the reading thread before each reading, with the folder path
    // (the coordinator's backup-exclusion hook).
    std::function<void(const QString &)> prepareFolder;

    // Reads the folder again: on a default-priority global queue when
    // `inBackground`, else at once on the calling thread. The result arrives
    // on the main thread (listingReady) in both cases.
    void reloadLocalFiles(bool inBackground);
    void reloadFiles() { reloadLocalFiles(true); }

    // Starts the folder watcher and the "FilesDidUpdate" observer.
    void startWatching();
    FolderWatcher *watcher() const { return m_watcher; }

    // Blocks until a reading of this loader that is running has ended.
    void waitForReading();

    static bool initializing();
    static void setInitializing(bool initializing);
    static bool reloadInProgress();
    // Whether a finished file action calls for a new reading (deletions,
    // rename, additions, zip/unzip, move).
    static bool reloadsAfterAction(BatchAction action);
    // The folder of a live local browser, as its loader knows it; empty otherwise.
    static QString folderOfBrowser(const QObject *browser);

Q_SIGNALS:
    // The first listing starts from scratch: empty the listing and reload the list view.
    void listingCleared();
    // A new sorted listing: it becomes the screen's listing (under its lock);
    // reload the display and the selection state.
    void listingReady(const QList<FileInfoPtr> &files);
    // The first listing of the root folder found nothing: hide the progress overlay.
    void initialListingEmpty();
    // A known entry changed on disk; its image was cleared: make it again, in the background.
    void imageOutdated(const FileInfoPtr &entry);
    // The watcher saw a change (the screen refreshes on its next appearance).
    void folderChanged();
    // The folder itself was removed or renamed away.
    void folderRemoved();

private:
    void read();
    void directoryDidChange();
    // The listed sub-folders are watched too: their item counts show.
    void watchSubfolders(const QList<FileInfoPtr> &files);
    static void finishReading();

    QString m_folder;
    std::recursive_mutex &m_lock;
    QPointer<QObject> m_browser;
    const QObject *m_browserKey = nullptr; // the registry key, valid after the browser is gone
    FolderWatcher *m_watcher = nullptr;

    std::mutex m_runMutex;
    std::condition_variable m_runDone;
    int m_running = 0;
};
