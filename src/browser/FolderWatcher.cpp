#include "FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

FolderWatcher::FolderWatcher(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_watcher(new QFileSystemWatcher(this))
{
    if (!path.isEmpty())
        m_watcher->addPath(path);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::folderEvent);
    // A file being written reports many times: one report per quarter second.
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(250);
    connect(m_settle, &QTimer::timeout, this, [this] { Q_EMIT directoryDidChange(m_path); });
    watchAttributes();
}

FolderWatcher::~FolderWatcher()
{
#ifdef Q_OS_LINUX
    if (m_inotifyFd >= 0)
        ::close(m_inotifyFd); // drops every watch on it
#endif
}

void FolderWatcher::folderEvent()
{
    if (m_path.isEmpty())
        return;
    if (!QFileInfo(m_path).isDir()) {
        if (m_waitingAt.isEmpty()) {
            waitForReturn();
            Q_EMIT directoryRemoved(m_path);
        } else {
            waitForReturn(); // the folder waited at may have gone too
        }
        return;
    }
    if (!m_waitingAt.isEmpty()) {
        // Back (made again, or renamed back): watch it anew.
        m_watcher->removePath(m_waitingAt);
        m_waitingAt.clear();
        watchAttributes();
    }
    if (!m_watcher->directories().contains(m_path))
        m_watcher->addPath(m_path);
    Q_EMIT directoryDidChange(m_path);
}

void FolderWatcher::waitForReturn()
{
    QString above = QFileInfo(m_path).absolutePath();
    while (!QFileInfo(above).isDir() && above != QDir::rootPath())
        above = QFileInfo(above).absolutePath();
    if (above == m_waitingAt)
        return;
    if (!m_waitingAt.isEmpty())
        m_watcher->removePath(m_waitingAt);
    m_waitingAt = above;
    m_watcher->addPath(above);
    // It came back before the watch was in place.
    if (QFileInfo(m_path).isDir())
        QTimer::singleShot(0, this, &FolderWatcher::folderEvent);
}

void FolderWatcher::watchAttributes()
{
#ifdef Q_OS_LINUX
    if (m_path.isEmpty())
        return;
    if (m_inotifyFd < 0) {
        m_inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotifyFd < 0)
            return;
        m_notifier = new QSocketNotifier(m_inotifyFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[4096];
            bool any = false;
            while (::read(m_inotifyFd, buffer, sizeof buffer) > 0)
                any = true;
            if (any && !m_settle->isActive())
                m_settle->start();
        });
    }
    // On a folder made again this is a new watch; on the same folder the same one.
    m_folderWatch =
        inotify_add_watch(m_inotifyFd, QFile::encodeName(m_path).constData(), IN_ATTRIB | IN_MODIFY | IN_ONLYDIR);
#endif
}

void FolderWatcher::setWatchedSubfolders(const QStringList &paths)
{
#ifdef Q_OS_LINUX
    if (m_inotifyFd < 0)
        return;
    QSet<QString> wanted;
    for (const QString &path : paths) {
        if (wanted.size() >= MaxWatchedSubfolders)
            break;
        // The folder itself (a link to "." resolves to it) keeps its own watch.
        if (!path.isEmpty() && QDir::cleanPath(path) != QDir::cleanPath(m_path))
            wanted.insert(path);
    }
    for (auto it = m_subfolders.begin(); it != m_subfolders.end();) {
        if (!wanted.contains(it.key())) {
            if (it.value() != m_folderWatch)
                inotify_rm_watch(m_inotifyFd, it.value());
            it = m_subfolders.erase(it);
        } else {
            ++it;
        }
    }
    // Added again each time: a sub-folder removed and made again under the
    // same name is a new folder with a new watch (the old one ended with it).
    for (const QString &path : std::as_const(wanted)) {
        // Items added, removed or renamed inside change the folder's count.
        const int watch =
            inotify_add_watch(m_inotifyFd, QFile::encodeName(path).constData(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD);
        if (watch >= 0)
            m_subfolders.insert(path, watch);
        else
            m_subfolders.remove(path);
    }
#else
    Q_UNUSED(paths);
#endif
}

bool FolderWatcher::isWatching() const { return m_pausedWatch || m_watcher->directories().contains(m_path); }

void FolderWatcher::setPaused(bool paused)
{
    if (paused) {
        if (m_paused++ > 0)
            return;
        m_pausedWatch = m_waitingAt.isEmpty() && m_watcher->directories().contains(m_path);
        if (m_pausedWatch)
            m_watcher->removePath(m_path);
#ifdef Q_OS_LINUX
        // Off the folder (the kernel queues nothing for it), on its
        // sub-folders (counts) the reports wait.
        if (m_inotifyFd >= 0 && m_folderWatch >= 0 && m_pausedWatch) {
            inotify_rm_watch(m_inotifyFd, m_folderWatch);
            m_folderWatch = -1;
        }
        if (m_notifier)
            m_notifier->setEnabled(false);
#endif
        m_settle->stop();
        return;
    }
    if (m_paused == 0 || --m_paused > 0)
        return;
    if (m_pausedWatch) {
        m_watcher->addPath(m_path);
        watchAttributes();
    }
    m_pausedWatch = false;
#ifdef Q_OS_LINUX
    if (m_notifier) {
        char buffer[4096];
        while (::read(m_inotifyFd, buffer, sizeof buffer) > 0) {}
        m_notifier->setEnabled(true);
    }
#endif
    folderEvent();
}
