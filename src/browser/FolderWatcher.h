#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;

// Watches one folder and reports when its entries change: an item created,
// removed, renamed, its attributes (such as the modification date) set, or
// (on Linux) its content written, which moves its modification date; such
// reports come at most four times a second. It can also watch the folder's
// sub-folders (a bounded number) for items added, removed or renamed in them,
// which changes their item counts; that is reported as a change of the folder.
// When the folder itself is removed it says so, keeps an eye on the nearest
// folder above it that exists, and watches the folder again once it is back.
// Lives on the main thread; reports there.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // At most this many sub-folders are watched (each costs one of the
    // user's inotify watches); the first ones given win.
    static constexpr int MaxWatchedSubfolders = 128;

    explicit FolderWatcher(const QString &path, QObject *parent = nullptr);
    ~FolderWatcher() override;

    QString watchedPath() const { return m_path; }
    // False when the folder could not be watched (missing, or out of watches).
    bool isWatching() const;

    // Holds the reports back (calls nest), as while the program itself
    // changes many of the folder's items: each change would otherwise wake
    // the main thread. The last resume reports one change (or the folder's
    // removal), whatever happened meanwhile.
    void setPaused(bool paused);

    // Replaces the watched sub-folders (absolute paths); Linux only.
    void setWatchedSubfolders(const QStringList &paths);
    QStringList watchedSubfolders() const { return m_subfolders.keys(); }

Q_SIGNALS:
    void directoryDidChange(const QString &path);
    // The folder is gone (removed or renamed away). A report of its return
    // comes as directoryDidChange.
    void directoryRemoved(const QString &path);

private:
    void folderEvent();
    void watchAttributes();
    void waitForReturn();

    QString m_path;
    QFileSystemWatcher *m_watcher = nullptr;
    // While the folder is missing: the nearest existing folder above it.
    QString m_waitingAt;
    // The file system watcher does not pass on attribute or content changes
    // of the folder's items (a touched file); on Linux they come from inotify,
    // which also watches the sub-folders.
    int m_inotifyFd = -1;
    int m_folderWatch = -1;
    QHash<QString, int> m_subfolders;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_settle = nullptr;
    int m_paused = 0;
    bool m_pausedWatch = false; // the folder's watch was taken off for the pause
};
