// The sync engine's requests: calls from the platform (download, evict,
// move, remove, replace) and lines of the request journal from other processes.
#include "SyncEngine.h"

#include "CloudPath.h"
#include "LineJournal.h"
#include "SyncEngineInternal.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/FileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace platform {

using namespace syncengine;

void SyncEngine::noteLocalChange(const QString &relativePath)
{
    // Checked on the caller's thread; an invalid path is dropped without an answer, and post does
    // not wait for the engine thread.
    if (!CloudPath::isValid(relativePath))
        return;
    post([this, relativePath] { m_localDirty.insert(relativePath); });
}

Error SyncEngine::requestDownload(const QString &relativePath)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    // Runs on the engine thread through perform and waits for the answer; unknown paths and
    // folders fail, a file already current succeeds unchanged, and anything else is marked and
    // queued for the scheduler.
    return perform([this, relativePath]() -> Error {
        const SyncItem *cur = find(relativePath);
        if (!cur || cur->isDirectory)
            return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                               QStringLiteral("The item %1 is not in the cloud drive.").arg(relativePath));
        if (cur->status() == DownloadStatus::Current)
            return {};
        SyncItem it = *cur;
        it.downloadRequested = true;
        store(it);
        m_pending.insert(relativePath);
        return {};
    });
}

Error SyncEngine::evict(const QString &relativePath)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath] { return doEvict(relativePath); });
}

Error SyncEngine::moveItem(const QString &fromRelative, const QString &toRelative)
{
    if (Error e = CloudPath::check(fromRelative))
        return e;
    if (Error e = CloudPath::check(toRelative))
        return e;
    return perform([this, fromRelative, toRelative] { return doMove(fromRelative, toRelative); });
}

Error SyncEngine::removeItem(const QString &relativePath)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath] { return doRemove(relativePath); });
}

Error SyncEngine::doRemove(const QString &path)
{
    // Refuses a path reached through a link, and a path known neither to the records nor to the
    // disk.
    if (Error e = checkConfined(path))
        return e;
    const SyncItem *cur = find(path);
    const QString abs = absolute(path);
    if (!cur && !QFileInfo::exists(abs))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No item at %1.").arg(path));
    Error result;
    // QFileInfo::exists follows links, so a dangling link is caught only by the isSymLink test; if
    // the local removal fails, the records and the server are left as they were.
    if (QFileInfo::exists(abs) || QFileInfo(abs).isSymLink())
        FileCoordinator().coordinateWriting(abs, [&](const QString &a) { result = FileManager::removeItem(a); });
    if (result)
        return result;
    // Read before the erase loop, because erase can remove the record cur points at.
    const bool onServer = cur && cur->onServer;
    QStringList gone;
    // Paths are gathered first and erased afterwards, since erasing inside this loop would
    // invalidate the iterator.
    for (auto itr = m_items.lower_bound(path);
         itr != m_items.end() && (itr->first == path || isInside(itr->first, path)); ++itr)
        gone << itr->first;
    for (const QString &p : gone) {
        cancelTransfer(p);
        erase(p);
    }
    if (onServer && m_signedIn)
        m_server->remove(path);
    return {};
}

Error SyncEngine::replaceContent(const QString &relativePath, const QByteArray &content)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath, content] { return doReplace(relativePath, content); });
}

Error SyncEngine::doReplace(const QString &path, const QByteArray &content)
{
    // Writes the content to a hidden ".<name>.replacing" file beside the target and renames it
    // over, so the file holds the old or the new content; then tries a direct upload based on the
    // recorded server version.
    const SyncItem *cur = find(path);
    if (!cur || cur->isDirectory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    if (Error e = checkConfined(path))
        return e;
    cancelTransfer(path);
    SyncItem it = *cur;
    const QString abs = absolute(path);
    Error result;
    FileCoordinator().coordinateWriting(abs, [&](const QString &a) {
        const QString tmp =
            QFileInfo(a).absolutePath() + QStringLiteral("/.") + QFileInfo(a).fileName() + QStringLiteral(".replacing");
        QFile f(tmp);
        // A short write counts as a failure, so a partial file never replaces the target.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush()) {
            result = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                 QStringLiteral("Could not write %1.").arg(path));
            QFile::remove(tmp);
            return;
        }
        f.close();
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(a).constData()) != 0) {
            result = Error::fromErrno(errno, QStringLiteral("Could not replace %1").arg(path));
            QFile::remove(tmp);
        }
        it.local = Fingerprint::of(a);
    });
    if (result)
        return result;
    it.downloaded = true;
    it.downloadRequested = false;
    it.dirty = true;
    if (m_signedIn && it.onServer) {
        QString token;
        // beginUpload and writeUpload return an Error that is empty on success; the commit is
        // tried only when both succeed, and the token is aborted otherwise.
        if (!m_server->beginUpload(&token) && !m_server->writeUpload(token, content)) {
            const CommitResult r =
                m_server->commitUpload(token, path, it.serverVersion, QDateTime::currentDateTimeUtc(), m_deviceName);
            // On a clean commit the record takes the server's version, hash and counts and is no
            // longer dirty; after a conflict or a commit error it stays dirty and is queued,
            // leaving the upload to the scheduler.
            if (!r.error && !r.conflict) {
                it.serverVersion = it.baseVersion = r.item.version;
                it.serverHash = it.baseHash = r.item.hash;
                it.size = r.item.size;
                it.modified = r.item.modified;
                it.unresolvedConflicts = r.item.unresolvedCount();
                it.otherVersions = int(r.item.others.size());
                it.dirty = false;
            }
        } else {
            m_server->abortUpload(token);
        }
    }
    if (it.dirty)
        m_pending.insert(path);
    store(it);
    return {};
}

void SyncEngine::readRequests()
{
    // Reads the lines appended after the stored offset and moves the offset past all of them;
    // invalid paths and unknown ops are skipped, a download of an unknown path does nothing and an
    // evict's error is dropped.
    m_requestOffset = LineJournal::read(requestJournal(m_stateFolder), m_requestOffset, [this](const QStringList &r) {
        const QString op = r.value(0), path = r.value(1);
        if (!CloudPath::isValid(path))
            return;
        if (op == QLatin1String("evict"))
            doEvict(path);
        else if (op == QLatin1String("download") && find(path)) {
            SyncItem it = *find(path);
            it.downloadRequested = true;
            store(it);
            m_pending.insert(path);
        }
    });
    // flushState finds no record for the empty path and writes none, but the non-empty set makes
    // it write the batch that ends with the offset.
    m_toPersist.insert(QString()); // keeps the request offset with the next state write
}

Error SyncEngine::doEvict(const QString &path)
{
    const SyncItem *cur = find(path);
    if (!cur || cur->isDirectory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The item %1 is not a file of the cloud drive.").arg(path));
    // A placeholder is already evicted, so this is success with nothing done.
    if (!cur->downloaded)
        return {};
    if (Error e = checkConfined(path))
        return e;
    // Unsent changes, a running upload or an item the server lacks would lose content if the only
    // copy were removed.
    if (cur->dirty || cur->uploading || !cur->onServer)
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("The item %1 has changes that are not uploaded yet.").arg(path));
    cancelTransfer(path);
    Error result;
    FileCoordinator().coordinateWriting(absolute(path), [&](const QString &a) {
        // The fingerprint is checked again under the coordinator, so a write since the last scan
        // blocks the eviction.
        if (Fingerprint::of(a) != cur->local) {
            result = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                 QStringLiteral("The item %1 has changes that are not uploaded yet.").arg(path));
            return;
        }
        SyncItem it = *cur;
        it.downloaded = false;
        it.downloadRequested = false;
        it.baseVersion.clear();
        it.local = {};
        it.percentDownloaded = 0;
        store(it); // recorded before the file goes, so its deletion reads as an eviction
        // The journal is written before the file is removed, so a crash after the removal still
        // finds the record evicted.
        flushState();
        QFile::remove(a);
    });
    return result;
}

Error SyncEngine::doMove(const QString &from, const QString &to)
{
    if (!find(from))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The item %1 is not in the cloud drive.").arg(from));
    // The target must be free in the records and on disk, so nothing existing is overwritten.
    if (find(to) || QFileInfo::exists(absolute(to)))
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("An item named %1 already exists.").arg(to.section(QLatin1Char('/'), -1)));
    // Moving "a" to "a/b" is refused here; moving "a" onto "a" itself was already refused above,
    // since the target exists.
    if (isAtOrInside(to, from))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("%1 cannot be moved into itself.").arg(from));
    for (const QString &p : {from, to})
        if (Error e = checkConfined(p))
            return e;
    Error result;
    const QString absFrom = absolute(from);
    if (QFileInfo::exists(absFrom)) {
        // Parent folders of the target are created first; a failed rename returns before any
        // record changes.
        FileCoordinator().coordinateReadingWriting(absFrom, absolute(to), [&](const QString &a, const QString &b) {
            QDir().mkpath(QFileInfo(b).absolutePath());
            if (::rename(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()) != 0)
                result = Error::fromErrno(errno, QStringLiteral("Could not move %1").arg(from));
        });
        if (result)
            return result;
        renameWatches(from, to);
    }
    // Still valid here, since nothing has been erased yet.
    const bool onServer = find(from)->onServer;
    const QList<SyncItem> moved = itemsAtOrInside(from);
    for (SyncItem it : moved) {
        cancelTransfer(it.path);
        erase(it.path);
        it.path = to + it.path.mid(from.size());
        store(it);
        if (it.dirty || it.downloadRequested)
            m_pending.insert(it.path);
    }
    if (onServer && m_signedIn && m_server->move(from, to)) {
        // The server no longer has it where we thought: send it again.
        for (SyncItem it : moved) {
            // These are the records as they were before the move, renamed again; only downloaded
            // files have content to send, so folders and placeholders keep the records just
            // stored.
            it.path = to + it.path.mid(from.size());
            if (!it.isDirectory && it.downloaded) {
                it.onServer = false;
                it.baseVersion.clear();
                it.dirty = true;
                store(it);
                m_pending.insert(it.path);
            }
        }
    }
    return {};
}

QList<SyncItem> SyncEngine::itemsAtOrInside(const QString &path) const
{
    QList<SyncItem> out;
    // Walks from path in map order for as long as each key is path or inside it, so "a/bc" is not
    // taken for "a/b".
    for (auto itr = m_items.lower_bound(path);
         itr != m_items.end() && (itr->first == path || isInside(itr->first, path)); ++itr)
        out.append(itr->second);
    return out;
}
} // namespace platform
