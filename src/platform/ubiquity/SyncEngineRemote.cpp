// The sync engine's server side: the change feed read from a cursor and what
// each change does to the records and the local files.
#include "SyncEngine.h"

#include "CloudPath.h"
#include "SyncEngineInternal.h"
#include "platform/foundation/FileCoordinator.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>

namespace platform {

using namespace syncengine;

void SyncEngine::pullServer()
{
    QList<ServerChange> changes;
    // The cursor moves past the returned changes before they are handled; it reaches the journal
    // with the next flushState.
    m_cursor = m_server->changesSince(m_cursor, &changes);
    m_rate = m_server->transferRate();
    if (changes.isEmpty())
        return;
    std::map<QString, ServerItem> all;
    // With more than 1000 changes one full listing replaces a server lookup per change; a changed
    // path missing from the listing is skipped, as is one item() no longer finds.
    const bool bulk = changes.size() > 1000;
    if (bulk)
        for (const ServerItem &s : m_server->items())
            all[s.path] = s;
    for (const ServerChange &ch : std::as_const(changes)) {
        // Container changes are exempt from the path check; a move needs both of its ends valid.
        if (ch.kind != ServerChange::Containers &&
            (!CloudPath::isValid(ch.path) || (ch.kind == ServerChange::Moved && !CloudPath::isValid(ch.toPath)))) {
            qWarning() << "[sync] ignored a server change with an invalid path";
            continue;
        }
        switch (ch.kind) {
        case ServerChange::Changed:
            if (bulk) {
                auto itr = all.find(ch.path);
                if (itr != all.end())
                    serverChanged(itr->second);
            } else if (const auto s = m_server->item(ch.path)) {
                serverChanged(*s);
            }
            break;
        case ServerChange::Deleted: serverDeleted(ch.path); break;
        case ServerChange::Moved: serverMoved(ch.path, ch.toPath); break;
        case ServerChange::Containers:
            ensureContainerFolders();
            // The root is reported as changed under the empty path.
            changed(QString());
            break;
        }
    }
}

void SyncEngine::serverChanged(const ServerItem &s)
{
    if (!CloudPath::isValid(s.path) || !isConfined(s.path)) {
        qWarning() << "[sync] ignored a server item that would lie outside the drive";
        return;
    }
    const SyncItem *cur = find(s.path);
    // Starts from any existing record so the local fields (downloaded, fingerprint, dirty, base)
    // survive while the server's listing fields are overwritten.
    SyncItem it = cur ? *cur : SyncItem{};
    it.path = s.path;
    it.isDirectory = s.isDirectory;
    it.onServer = true;
    it.serverVersion = s.version;
    it.size = s.isDirectory ? 0 : s.size;
    it.created = s.created;
    it.modified = s.modified;
    it.serverHash = s.hash;
    it.unresolvedConflicts = s.unresolvedCount();
    it.otherVersions = int(s.others.size());
    const QString abs = absolute(s.path);
    // A folder becomes server-only when a symbolic link stands at its place; otherwise it is
    // created when missing and watched, and its base follows the server, so a folder is never left
    // dirty here.
    if (s.isDirectory) {
        if (QFileInfo(abs).isSymLink()) {
            it.downloaded = false; // a local link stands there: the folder stays on the server only
        } else if (!it.downloaded || !isRealDir(abs)) {
            FileCoordinator().coordinateWriting(abs, [&](const QString &p) { QDir().mkpath(p); });
            it.downloaded = isRealDir(abs);
            addWatchTree(s.path);
        }
        it.baseVersion = s.version;
        it.dirty = false;
    } else if (it.downloaded && it.baseVersion != s.version && !s.hash.isEmpty() && it.baseHash == s.hash) {
        it.baseVersion = s.version; // same content under a new version
    }
    store(it);
    // A record that is new here, for a file already present locally, is compared at once by
    // checkLocal instead of waiting for an inotify event.
    if (!cur && !s.isDirectory && isRealFile(abs))
        checkLocal(s.path);
}

void SyncEngine::serverDeleted(const QString &path)
{
    // Walks the keys after path in map order while each is path or inside it; map order puts a
    // folder before its contents, so the reverse sort below turns "a", "a/b", "a/b/c" into
    // "a/b/c", "a/b", "a".
    QStringList affected;
    for (auto itr = m_items.lower_bound(path);
         itr != m_items.end() && (itr->first == path || isInside(itr->first, path)); ++itr)
        affected << itr->first;
    // Deepest first, so folders are empty when their turn comes.
    std::sort(affected.begin(), affected.end(), [](const QString &a, const QString &b) { return a > b; });
    FileCoordinator coordinator;
    for (const QString &p : std::as_const(affected)) {
        const SyncItem *cur = find(p);
        if (!cur)
            continue;
        const QString abs = absolute(p);
        cancelTransfer(p);
        // When the path is no longer reached through real folders, only the record goes and
        // nothing on disk is touched.
        if (!isConfined(p)) {
            erase(p); // a link took the place of a folder on the way: nothing here is the drive's
            continue;
        }
        if (cur->isDirectory) {
            bool removed = false;
            coordinator.coordinateWriting(
                abs, [&](const QString &a) { removed = QDir().rmdir(a) || !QFileInfo::exists(a); });
            if (removed) {
                erase(p);
            } else {
                SyncItem it = *cur; // local items remain inside: the folder stays
                it.onServer = false;
                it.dirty = true;
                m_pending.insert(p);
                store(it);
            }
            continue;
        }
        if (!cur->downloaded) {
            erase(p);
            continue;
        }
        // A downloaded file is removed only when it has no unsent edits and still matches the
        // recorded fingerprint; otherwise it turns into a local-only item with no base or server
        // version, marked dirty and queued, so it is sent to the server again.
        bool kept = false;
        coordinator.coordinateWriting(abs, [&](const QString &a) {
            if (cur->dirty || Fingerprint::of(a) != cur->local) {
                kept = true; // local edits outlive the server's delete
                return;
            }
            QFile::remove(a);
        });
        if (kept) {
            SyncItem it = *cur;
            it.onServer = false;
            it.baseVersion.clear();
            it.serverVersion.clear();
            it.dirty = true;
            m_pending.insert(p);
            store(it);
        } else {
            erase(p);
        }
    }
}

void SyncEngine::serverMoved(const QString &from, const QString &to)
{
    const SyncItem *top = find(from);
    if (!top)
        return;
    const QString absFrom = absolute(from), absTo = absolute(to);
    // The local rename happens only when both ends are confined, the source exists and the target
    // is free; the records are moved either way.
    if (isConfined(from) && isConfined(to) && QFileInfo::exists(absFrom) && !QFileInfo::exists(absTo)) {
        FileCoordinator().coordinateReadingWriting(absFrom, absTo, [&](const QString &a, const QString &b) {
            QDir().mkpath(QFileInfo(b).absolutePath());
            ::rename(QFile::encodeName(a).constData(), QFile::encodeName(b).constData());
        });
        renameWatches(from, to);
    }
    const QList<SyncItem> moved = itemsAtOrInside(from);
    // Each record is erased and stored under the new prefix, e.g. moving "a" to "b" turns "a/x"
    // into "b/x"; erase also clears its pending mark, so it is queued again, and the fingerprint
    // is retaken at the new place.
    for (SyncItem it : moved) {
        cancelTransfer(it.path);
        erase(it.path);
        it.path = to + it.path.mid(from.size());
        if (it.downloaded && !it.isDirectory)
            it.local = Fingerprint::of(absolute(it.path));
        store(it);
        if (it.dirty || it.downloadRequested)
            m_pending.insert(it.path);
    }
}
} // namespace platform
