#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

// Watches one folder and reports when its entries change: an item created,
// removed, renamed, or its attributes (such as the modification date) set.
// Changes inside the contents of files do not count. Lives on the main thread;
// reports there.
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
    QString m_path;
    QFileSystemWatcher *m_watcher = nullptr;
};
