#include "FolderWatcher.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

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
    watchAttributes();
}

FolderWatcher::~FolderWatcher()
{
#ifdef Q_OS_LINUX
    if (m_attributesFd >= 0)
        ::close(m_attributesFd);
#endif
}

void FolderWatcher::watchAttributes()
{
#ifdef Q_OS_LINUX
    if (m_path.isEmpty())
        return;
    m_attributesFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_attributesFd < 0)
        return;
    if (inotify_add_watch(m_attributesFd, QFile::encodeName(m_path).constData(), IN_ATTRIB | IN_MODIFY | IN_ONLYDIR) < 0) {
        ::close(m_attributesFd);
        m_attributesFd = -1;
        return;
    }
    // A file being written reports many times: one report per quarter second.
    auto *settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(250);
    connect(settle, &QTimer::timeout, this, [this] { Q_EMIT directoryDidChange(m_path); });
    m_attributes = new QSocketNotifier(m_attributesFd, QSocketNotifier::Read, this);
    connect(m_attributes, &QSocketNotifier::activated, this, [this, settle] {
        char buffer[4096];
        bool any = false;
        while (::read(m_attributesFd, buffer, sizeof buffer) > 0)
            any = true;
        if (any && !settle->isActive())
            settle->start();
    });
#endif
}

bool FolderWatcher::isWatching() const
{
    return m_watcher->directories().contains(m_path);
}
