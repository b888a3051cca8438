// The sync engine's local side: inotify watches on the local root, scans,
// and what a local change means for the records.
#include "SyncEngine.h"

#include "CloudPath.h"
#include "ContentHash.h"
#include "SyncEngineInternal.h"
#include "platform/foundation/FileCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

using namespace syncengine;

void SyncEngine::addWatchTree(const QString &relativeFolder)
{
    // Without an inotify descriptor nothing is watched, and a folder already watched isn't added
    // twice.
    if (m_inotifyFd < 0 || m_watchOf.contains(relativeFolder))
        return;
    // Only real folders: a link would take the watch (and the uploads) out of the drive.
    if (!relativeFolder.isEmpty() &&
        (!isRealDir(absolute(relativeFolder)) || !isConfined(relativeFolder + QStringLiteral("/x"))))
        return;
    // The root ("") skips the checks above, and "/x" tests whether a child of the folder stays
    // confined. IN_DONT_FOLLOW and IN_ONLYDIR also make the kernel refuse a link or anything that
    // isn't a folder.
    const int wd = ::inotify_add_watch(m_inotifyFd, QFile::encodeName(absolute(relativeFolder)).constData(),
                                       kFolderEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0)
        return;
    // Both maps are kept in step: watch descriptor to folder, and folder to descriptor.
    m_watches.insert(wd, relativeFolder);
    m_watchOf.insert(relativeFolder, wd);
    // Each subfolder except dot names and links is watched through the same checks.
    for (const QString &name :
         QDir(absolute(relativeFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (!name.startsWith(QLatin1Char('.')))
            addWatchTree(relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name);
}

void SyncEngine::renameWatches(const QString &from, const QString &to)
{
    // A watch follows its folder through a rename, so only the stored paths change: renaming "A/B"
    // to "A/C" turns "A/B/D" into "A/C/D", and the descriptors stay the same.
    for (auto itr = m_watches.begin(); itr != m_watches.end(); ++itr) {
        if (itr.value() == from || isInside(itr.value(), from)) {
            m_watchOf.remove(itr.value());
            itr.value() = to + itr.value().mid(from.size());
            m_watchOf.insert(itr.value(), itr.key());
        }
    }
}

void SyncEngine::readInotify()
{
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_inotifyFd, buf, sizeof buf);
        if (n <= 0)
            return;
        for (char *p = buf; p < buf + n;) {
            auto *ev = reinterpret_cast<inotify_event *>(p);
            // Events vary in length: each header is followed by len name bytes, so p advances past
            // both.
            p += sizeof(inotify_event) + ev->len;
            const QString name = ev->len ? QString::fromUtf8(ev->name) : QString();
            // An overflow means events were lost, so the whole tree is rescanned and the server
            // side is flagged.
            if (ev->mask & IN_Q_OVERFLOW) {
                m_serverDirty = true;
                scanLocal(QString());
                continue;
            }
            if (ev->wd == m_serverWatch) {
                if (name == QLatin1String("journal.log"))
                    m_serverDirty = true;
                continue;
            }
            if (ev->wd == m_stateWatch) {
                if (name == QLatin1String("requests.log"))
                    readRequests();
                continue; // the account file is looked at on every turn
            }
            auto itr = m_watches.find(ev->wd);
            if (itr == m_watches.end())
                continue;
            // The kernel dropped this watch, so both map entries are removed.
            if (ev->mask & IN_IGNORED) {
                m_watchOf.remove(itr.value());
                m_watches.erase(itr);
                continue;
            }
            // Events on the watched folder itself carry no name; those and dot names are ignored.
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                continue;
            if ((ev->mask & IN_CREATE) && !(ev->mask & IN_ISDIR))
                continue; // a file being written; its close follows
            m_localDirty.insert(itr.value().isEmpty() ? name : itr.value() + QLatin1Char('/') + name);
        }
    }
}

void SyncEngine::ensureContainerFolders()
{
    // Each server container with a folder that is named and confined gets its Documents folder
    // made and its tree watched.
    for (const ServerContainer &c : m_server->containers()) {
        const QString folder = CloudPath::folderForIdentifier(c.identifier);
        if (folder.isEmpty() || !isConfined(folder + QStringLiteral("/Documents/x")))
            continue;
        QDir().mkpath(absolute(folder + QStringLiteral("/Documents")));
        addWatchTree(folder);
    }
}

void SyncEngine::scanLocal(const QString &relativeFolder)
{
    // Local items the records do not know, and records whose file went away.
    const QDir dir(absolute(relativeFolder));
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString rel = relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name;
        checkLocal(rel);
        // Recursion goes only into real folders, never through links.
        if (isRealDir(absolute(rel)))
            scanLocal(rel);
    }
    // Only the root pass looks for records whose downloaded file is gone, so this check runs once
    // per full scan.
    if (relativeFolder.isEmpty()) {
        QStringList gone;
        for (const auto &[p, it] : m_items)
            if (it.downloaded && !QFileInfo::exists(absolute(p)))
                gone << p;
        // Paths are gathered first because localDeleted erases from m_items; find runs again
        // because deleting a folder also erases everything it holds.
        for (const QString &p : gone)
            if (find(p))
                localDeleted(p);
    }
}

void SyncEngine::checkLocal(const QString &rel)
{
    if (rel.isEmpty() || isHiddenName(rel))
        return;
    const QString abs = absolute(rel);
    const QFileInfo info(abs);
    const SyncItem *cur = find(rel);
    if (depth(rel) == 1) { // a container folder: watched, never a record
        addWatchTree(rel);
        return;
    }
    // Names the drive cannot carry, and places reached through a link, stay local.
    if (!CloudPath::isValid(rel) || !isConfined(rel))
        return;
    // A new local folder gets a record and is made on the server at once when signed in. If that
    // fails, or no one is signed in, it stays dirty and pending; its contents are then scanned.
    if (info.isDir() && !info.isSymLink()) {
        addWatchTree(rel);
        if (cur && cur->isDirectory)
            return;
        SyncItem it;
        it.path = rel;
        it.isDirectory = true;
        it.downloaded = true;
        it.created = it.modified = info.lastModified().toUTC();
        const Error e = m_signedIn ? m_server->makeDirectory(rel) : Error::make(Error::CocoaDomain, 1, QString());
        it.onServer = !e;
        it.dirty = bool(e);
        if (it.dirty)
            m_pending.insert(rel);
        store(it);
        scanLocal(rel);
        return;
    }
    // A link or special file where a downloaded file used to be counts as that file's deletion.
    if (info.isSymLink() || !info.isFile()) { // links are never followed, never uploaded
        if (cur && cur->downloaded)
            localDeleted(rel);
        return;
    }
    const Fingerprint fp = Fingerprint::of(abs);
    if (cur && cur->downloaded && cur->local == fp)
        return;
    if (m_transfers.count(rel) && cur && !cur->downloaded)
        cancelTransfer(rel); // a local file took the place of a download
    SyncItem it = cur ? *cur : SyncItem{};
    it.path = rel;
    QString hash;
    FileCoordinator().coordinateReading(abs, [&](const QString &a) { hash = ContentHash::ofFile(a); });
    it.local = fp;
    // An unknown file becomes a new dirty record.
    if (!cur) {
        it.downloaded = true;
        it.size = fp.size;
        it.created = it.modified = info.lastModified().toUTC();
        it.dirty = true;
    } else if (!cur->downloaded) {
        // Created here while the server has one: equal content joins it, other content conflicts.
        it.downloaded = true;
        if (hash == cur->serverHash) {
            it.baseVersion = cur->serverVersion;
            it.baseHash = hash;
        } else {
            it.baseVersion.clear();
            it.dirty = true;
        }
    } else if (hash != cur->baseHash || !cur->onServer) {
        it.dirty = true;
        it.size = fp.size;
        it.modified = info.lastModified().toUTC();
    }
    if (it.dirty)
        m_pending.insert(rel);
    store(it);
}

void SyncEngine::localDeleted(const QString &rel)
{
    const SyncItem *cur = find(rel);
    if (!cur)
        return;
    QStringList under;
    // m_items is ordered, so everything under rel starts at rel + "/": for "A", the walk covers
    // "A/b" and "A/c/d" and stops at the first path not inside.
    for (auto itr = m_items.lower_bound(rel + QLatin1Char('/')); itr != m_items.end() && isInside(itr->first, rel);
         ++itr)
        under << itr->first;
    // These are read before the erases below remove cur's record.
    const bool onServer = cur->onServer;
    const QString base = cur->baseVersion;
    bool removeOnServer = onServer && m_signedIn;
    if (!cur->isDirectory && onServer) {
        // A newer server version wins over a local delete of an older one.
        const auto server = m_server->item(rel);
        // When the server lists a version other than the base, the record is kept as not
        // downloaded, and nothing is removed on the server.
        if (server && server->version != base) {
            SyncItem it = *cur;
            it.downloaded = false;
            it.dirty = false;
            it.baseVersion.clear();
            cancelTransfer(rel);
            store(it);
            return;
        }
    }
    // Descendants are erased first, then the item itself. The server removal happens only for a
    // path that was on the server while someone was signed in.
    for (const QString &p : under) {
        cancelTransfer(p);
        erase(p);
    }
    cancelTransfer(rel);
    erase(rel);
    if (removeOnServer)
        m_server->remove(rel);
}
} // namespace platform
