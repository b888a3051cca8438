#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

// Watches one folder and reports when its entries change: an item created,
// removed, renamed, its attributes (such as the modification date) set, or
// (on Linux) its content written, which moves its modification date; such
// reports come at most four times a second. Lives on the main thread; reports
// there.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(const QString &path, QObject *parent = nullptr);
    ~FolderWatcher() override;

    QString watchedPath() const { return m_path; }
    // False when the folder could not be watched (missing, or out of watches).
    bool isWatching() const;

Q_SIGNALS:
    void directoryDidChange(const QString &path);

private:
    void watchAttributes();

    QString m_path;
    QFileSystemWatcher *m_watcher = nullptr;
    // The file system watcher does not pass on attribute or content changes
    // of the folder's items (a touched file); on Linux they come from inotify.
    int m_attributesFd = -1;
    QSocketNotifier *m_attributes = nullptr;
};
