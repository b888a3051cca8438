#include "FolderWatcher.h"

#include <QFileSystemWatcher>

FolderWatcher::FolderWatcher(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_watcher(new QFileSystemWatcher(this))
{
    if (!path.isEmpty())
        m_watcher->addPath(path);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &changed) {
        // A folder that was removed and made again is watched anew.
        if (!m_watcher->directories().contains(m_path))
            m_watcher->addPath(m_path);
        Q_EMIT directoryDidChange(changed);
    });
}

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::isWatching() const
{
    return m_watcher->directories().contains(m_path);
}
