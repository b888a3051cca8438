// WebDavCloudServer's core: the snapshot's cache file, the change feed, and
// the questions answered from the snapshot (or, before any walk, from the
// server directly).
#include "WebDavCloudServer.h"

#include "LineJournal.h"
#include "WebDavCloudServerInternal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

using namespace webdav;

// The cache is loaded before the object is used, so isWalked() can already answer from the
// snapshot the last run left behind.
WebDavCloudServer::WebDavCloudServer(const Options &options)
    : m_options(options),
      m_client(std::make_unique<DavClient>(options.url, options.user, options.password, options.limits))
{
    loadCache();
}

// Open uploads are dropped under the lock, then any pending change records are written to the
// cache; that save may still rewrite the whole file when a rewrite is flagged or the file has
// grown long.
WebDavCloudServer::~WebDavCloudServer()
{
    std::lock_guard lock(m_mutex);
    m_uploads.clear();
    saveCacheLocked(false);
}

// The SHA-1 of the path's UTF-8 bytes as 40 hex characters gives a folder name of fixed length and
// a safe alphabet, whatever characters the path holds.
QString WebDavCloudServer::versionsKey(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The tests run in this order, so a cancelled request is reported as cancelled whatever its
// status. The server is named without its user info, so the user name never appears in a message.
// For example, status 412 for "a.txt" gives "a.txt: changed on the server meanwhile."
Error WebDavCloudServer::httpError(const DavResponse &r, const QString &what) const
{
    const QString server = m_client->base().toDisplayString(QUrl::RemoveUserInfo);
    if (r.cancelled)
        return Error::make(Error::CocoaDomain, Error::UserCancelled, QStringLiteral("%1: cancelled.").arg(what));
    if (r.refused)
        return error(Error::FileReadCorruptFile,
                     QStringLiteral("%1: the answer of the server %2 was refused: %3.").arg(what, server, r.error));
    if (r.status == 0)
        return error(Error::FileReadUnknown,
                     QStringLiteral("%1: no answer from the server %2 (%3).").arg(what, server, r.error));
    if (r.status == 401 || r.status == 403)
        return error(Error::FileWriteNoPermission,
                     QStringLiteral("%1: the server refused the user name or password (%2).").arg(what).arg(r.status));
    if (r.status == 404)
        return error(Error::FileNoSuchFile, QStringLiteral("%1: not on the server.").arg(what));
    if (r.status == 412)
        return error(Error::FileWriteUnknown, QStringLiteral("%1: changed on the server meanwhile.").arg(what));
    if (r.status >= 300 && r.status < 400)
        return error(Error::FileReadUnknown,
                     QStringLiteral("%1: the server answered %2, a redirection, which is not followed.").arg(what).arg(r.status));
    return error(Error::FileWriteUnknown, QStringLiteral("%1: the server answered %2.").arg(what).arg(r.status));
}

// --- the cache of the last walk ---
//
// An append-only file of records: "S seq", "I path dir version size created
// modified" (an item as it is now), "R path" (gone, with what it held), "N"
// (the list of containers follows, replacing the last) and "C id name". It is
// written whole when it holds much more history than items.

namespace {
// The field order here is the one loadCache reads back as r[1] to r[6]; the times are milliseconds
// since the epoch in UTC.
QStringList itemRecord(const ServerItem &it)
{
    return {QStringLiteral("I"),
            it.path,
            it.isDirectory ? QStringLiteral("1") : QStringLiteral("0"),
            it.version,
            QString::number(it.size),
            QString::number(it.created.toMSecsSinceEpoch()),
            QString::number(it.modified.toMSecsSinceEpoch())};
}
} // namespace

void WebDavCloudServer::loadCache()
{
    std::lock_guard lock(m_mutex);
    m_seq = nowMs() * 1000; // above any cursor a lost cache could have handed out
    if (m_options.cacheFolder.isEmpty())
        return;
    // Every record read is counted, even one that is ignored, because the count measures the
    // file's length against the number of items. The offset returned marks the end of the last
    // complete line, which is where the next append begins.
    m_cacheEnd = LineJournal::read(m_options.cacheFolder + QStringLiteral("/walk"), 0, [this](const QStringList &r) {
        ++m_cacheLines;
        const QString kind = r.value(0);
        if (kind == QLatin1String("S")) {
            m_seq = std::max(m_seq, r.value(1).toLongLong());
        } else if (kind == QLatin1String("I") && r.size() >= 7 && CloudPath::isValid(r[1])) {
            ServerItem it;
            it.path = r[1];
            it.isDirectory = r[2] == QLatin1String("1");
            it.version = r[3];
            it.size = r[4].toLongLong();
            it.created = QDateTime::fromMSecsSinceEpoch(r[5].toLongLong(), Qt::UTC);
            it.modified = QDateTime::fromMSecsSinceEpoch(r[6].toLongLong(), Qt::UTC);
            m_snap.items[it.path] = it;
        } else if (kind == QLatin1String("R") && r.size() >= 2) {
            const QString path = r[1];
            // Starting from lower_bound, this erases the path itself and the items that follow it
            // in sorted order while they lie inside it.
            for (auto itr = m_snap.items.lower_bound(path);
                 itr != m_snap.items.end() && (itr->first == path || isInside(itr->first, path));)
                itr = m_snap.items.erase(itr);
        } else if (kind == QLatin1String("N")) {
            // N empties the list so that the C records after it rebuild it from nothing.
            m_snap.containers.clear();
        } else if (kind == QLatin1String("C") && r.size() >= 3) {
            m_snap.containers.append({r[1], r[2]});
        }
    });
    // Each file's ETag is mapped to its path, and folders are left out. When two files share an
    // ETag, QHash::insert keeps the one that comes later in path order.
    for (const auto &[path, it] : m_snap.items)
        if (!it.isDirectory)
            m_pathOfVersion.insert(it.version, path);
    // Anything loaded counts, even a list of containers with no items, so questions are answered
    // from the snapshot from then on.
    m_fromCache = !m_snap.items.empty() || !m_snap.containers.isEmpty();
    // A reader whose cursor lies below this point is sent everything again by changesSince.
    m_firstSeq = m_seq;
}

// The caller holds m_mutex.
void WebDavCloudServer::saveCacheLocked(bool whole)
{
    // With no cache folder the pending records have nowhere to go, so they are dropped and cannot
    // pile up.
    if (m_options.cacheFolder.isEmpty()) {
        m_cachePending.clear();
        return;
    }
    const QString file = m_options.cacheFolder + QStringLiteral("/walk");
    QDir().mkpath(m_options.cacheFolder);
    // A whole rewrite is chosen when the caller asks for one, when one is flagged, or when the
    // file is long: with 10,000 items, once it holds more than 21,000 lines.
    whole = whole || m_cacheWhole || m_cacheLines > qint64(m_snap.items.size()) * 2 + 1000;
    if (!whole) {
        if (m_cachePending.isEmpty())
            return;
        // The records of what changed, a batch at a time; a torn tail (a
        // process killed mid-write) is cut off by the next append.
        QList<QStringList> records;
        // A negative end from LineJournal::append stops further appends. The code then falls
        // through to the whole rewrite below.
        qint64 end = m_cacheEnd, lines = 0;
        auto flush = [&] {
            if (end >= 0 && !records.isEmpty()) {
                end = LineJournal::append(file, end, records);
                lines += records.size();
            }
            records.clear();
        };
        for (const ServerChange &c : std::as_const(m_cachePending)) {
            if (c.kind == ServerChange::Changed) {
                if (auto itr = m_snap.items.find(c.path); itr != m_snap.items.end())
                    records.append(itemRecord(itr->second));
            } else {
                records.append({QStringLiteral("R"), c.path});
                for (auto itr = m_snap.items.lower_bound(c.toPath); c.kind == ServerChange::Moved &&
                     itr != m_snap.items.end() && (itr->first == c.toPath || isInside(itr->first, c.toPath));
                     ++itr)
                    records.append(itemRecord(itr->second));
            }
            // Flushing every 10,000 records keeps the batch in memory small.
            if (records.size() >= 10000)
                flush();
        }
        // The S record goes last, so a reload sets m_seq past every change just written.
        records.append({QStringLiteral("S"), QString::number(m_seq)});
        flush();
        if (end >= 0) {
            m_cacheEnd = end;
            m_cacheLines += lines;
            m_cachePending.clear();
            return;
        }
    }
    // QSaveFile replaces the file only on commit. On failure the old file stays, the pending
    // records are kept and m_cacheWhole is left set, so the next save tries again.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // The count starts at two for the S and N lines.
    qint64 lines = 2;
    f.write(LineJournal::encode({QStringLiteral("S"), QString::number(m_seq)}));
    f.write(LineJournal::encode({QStringLiteral("N")}));
    for (const ServerContainer &c : std::as_const(m_snap.containers)) {
        f.write(LineJournal::encode({QStringLiteral("C"), c.identifier, c.displayName}));
        ++lines;
    }
    for (const auto &[path, it] : m_snap.items) {
        f.write(LineJournal::encode(itemRecord(it)));
        ++lines;
    }
    if (f.commit()) {
        // The end is taken from the file's real size, so later appends start right after the last
        // line written here.
        m_cacheEnd = QFileInfo(file).size();
        m_cacheLines = lines;
        m_cachePending.clear();
        m_cacheWhole = false;
    }
}

void WebDavCloudServer::addChangeLocked(ServerChange::Kind kind, const QString &path, const QString &to)
{
    // Sequence numbers only grow, so m_changes stays sorted by sequence, and changesSince relies
    // on that.
    const ServerChange change{++m_seq, kind, path, to};
    m_changes.append(change);
    // For example, at 100,001 changes only the deletes and moves are kept, at most the latest
    // 50,000. m_firstSeq then moves to m_seq, so a reader with any older cursor gets the full
    // listing again.
    if (m_changes.size() > kMaxChangesKept) {
        // A reader behind this point reads every item again (changesSince),
        // so only deletes and moves need keeping, the latest of them.
        QList<ServerChange> kept;
        for (const ServerChange &c : std::as_const(m_changes))
            if (c.kind == ServerChange::Deleted || c.kind == ServerChange::Moved)
                kept.append(c);
        if (kept.size() > kMaxChangesKept / 2)
            kept.remove(0, kept.size() - kMaxChangesKept / 2);
        m_changes = std::move(kept);
        m_firstSeq = m_seq;
    }
    // The cache file learns of it at the next save: as records of what
    // changed, or whole when that is about as long.
    if (m_cacheWhole || m_options.cacheFolder.isEmpty())
        return;
    // A change of containers, or more pending records than half the items plus 1000, flags a whole
    // rewrite. The pending records are dropped because that rewrite supersedes them.
    if (kind == ServerChange::Containers || m_cachePending.size() > qsizetype(m_snap.items.size() / 2) + 1000) {
        m_cacheWhole = true;
        m_cachePending.clear();
        return;
    }
    m_cachePending.append(change);
}

// --- the change feed and the questions ---

qint64 WebDavCloudServer::changesSince(qint64 cursor, QList<ServerChange> *changes)
{
    // A due refresh runs before the lock is taken, because the walk does network calls.
    if (refreshDue())
        refresh();
    std::lock_guard lock(m_mutex);
    // Every Changed and Containers entry carries m_seq. When nothing was ever walked or loaded,
    // only the kept deletes and moves are sent.
    if (cursor < m_firstSeq) {
        // The reader's cursor is older than anything known here: everything is news.
        if (m_walked || !m_snap.items.empty()) {
            changes->append({m_seq, ServerChange::Containers, {}, {}});
            for (const auto &[path, it] : m_snap.items)
                changes->append({m_seq, ServerChange::Changed, path, {}});
        }
        for (const ServerChange &c : std::as_const(m_changes))
            if (c.kind == ServerChange::Deleted || c.kind == ServerChange::Moved)
                changes->append(c);
        return m_seq;
    }
    // For example, with changes 41, 42 and 43 and cursor 42, this sends 43 only.
    auto first = std::upper_bound(m_changes.cbegin(), m_changes.cend(), cursor,
                                  [](qint64 c, const ServerChange &ch) { return c < ch.sequence; });
    for (auto itr = first; itr != m_changes.cend(); ++itr)
        changes->append(*itr);
    // The caller passes the value returned here as its next cursor.
    return m_seq;
}

bool WebDavCloudServer::isWalked()
{
    std::lock_guard lock(m_mutex);
    return m_walked || m_fromCache;
}

std::optional<ServerItem> WebDavCloudServer::item(const QString &path)
{
    if (!isWalked()) {
        // Nothing listed here (a short-lived view): ask for this one item.
        std::optional<ServerItem> it = CloudPath::isValid(path) ? statItem(path) : std::nullopt;
        if (it && !it->isDirectory)
            it->others = listVersions(versionsKey(path));
        return it;
    }
    std::lock_guard lock(m_mutex);
    auto itr = m_snap.items.find(path);
    if (itr == m_snap.items.end())
        return std::nullopt;
    return itr->second;
}

QList<ServerItem> WebDavCloudServer::items(const QString &prefix)
{
    QList<ServerItem> out;
    if (!isWalked()) {
        visitItems(prefix, [&](const ServerItem &it) {
            out.append(it);
            return true;
        });
        // Sorting by path gives the same order that the snapshot's map gives below.
        std::sort(out.begin(), out.end(), [](const ServerItem &a, const ServerItem &b) { return a.path < b.path; });
        return out;
    }
    std::lock_guard lock(m_mutex);
    // Every key that starts with the prefix sorts at or after it, and such keys sit next to each
    // other, so the scan can stop at the first key that does not match.
    for (auto itr = m_snap.items.lower_bound(prefix); itr != m_snap.items.end() && itr->first.startsWith(prefix); ++itr)
        out.append(itr->second);
    return out;
}

Error WebDavCloudServer::visitItems(const QString &prefix, const ItemVisitor &visit)
{
    if (isWalked()) {
        // items() returns a copy, so the visitor runs without m_mutex held.
        for (const ServerItem &it : items(prefix))
            if (!visit(it))
                break;
        return {};
    }
    // Folder by folder from the one that holds `prefix`, handing over each
    // member as it is read; only the folders still to list are kept.
    const QString start = prefix.contains(QLatin1Char('/')) ? prefix.section(QLatin1Char('/'), 0, -2) : QString();
    std::deque<QString> queue{start};
    qint64 seen = 0, tops = 0;
    bool stopped = false;
    QString problem;
    while (!queue.empty() && !stopped) {
        const QString folder = queue.front();
        queue.pop_front();
        const DavResponse r = m_client->propfind(folder, 1, [&](const DavEntry &e) {
            // The folder's own entry is skipped, along with any entry that is not a direct member
            // of the folder.
            if (e.href == folder || !(folder.isEmpty() || isInside(e.href, folder)) ||
                e.href.mid(folder.isEmpty() ? 0 : folder.size() + 1).contains(QLatin1Char('/')))
                return true;
            // Names that begin with a dot are skipped, which keeps out the .cloud-drive
            // bookkeeping.
            if (e.href.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')))
                return true;
            // Container folders are only queued, never handed to the visitor. Only those whose
            // name starts with the prefix's first segment are queued.
            if (folder.isEmpty()) { // only container folders live at the top
                if (!e.isCollection || identifierOfFolder(e.href).isEmpty() ||
                    !e.href.startsWith(prefix.section(QLatin1Char('/'), 0, 0)))
                    return true;
                if (++tops > kMaxContainers) {
                    problem = QStringLiteral("the share holds more than %1 container folders").arg(kMaxContainers);
                    // Returning false stops this folder's listing, and the problem is reported
                    // once propfind returns.
                    return false;
                }
                queue.push_back(e.href);
                return true;
            }
            // Members outside the prefix are neither visited nor queued, which keeps the walk down
            // to the branch that was asked for.
            if (!CloudPath::isValid(e.href) || !e.href.startsWith(prefix))
                return true;
            if (++seen > m_options.maxItems) {
                problem = QStringLiteral("the share holds more than %1 items").arg(m_options.maxItems);
                return false;
            }
            const ServerItem it = itemOf(e);
            if (it.isDirectory)
                queue.push_back(it.path);
            // A visitor that answers false ends the whole walk without an error.
            stopped = !visit(it);
            return !stopped;
        });
        if (stopped)
            break;
        if (!problem.isEmpty())
            return error(Error::FileReadUnknown, QStringLiteral("The share: %1.").arg(problem));
        // A missing start folder below the top means an empty result rather than an error.
        if (r.status == 404 && folder == start && !folder.isEmpty())
            return {}; // nothing there
        if ((r.status == 404 || r.status == 403) && folder != start)
            continue; // gone meanwhile, or closed to us: the rest goes on
        if (r.status != 207)
            return httpError(r, folder.isEmpty() ? QStringLiteral("The share") : folder);
    }
    return {};
}

// Any error from readContainers is dropped here, so a failure gives an empty or partial list.
QList<ServerContainer> WebDavCloudServer::containers()
{
    QList<ServerContainer> out;
    readContainers(&out);
    return out;
}

Error WebDavCloudServer::readContainers(QList<ServerContainer> *out)
{
    if (isWalked()) {
        std::lock_guard lock(m_mutex);
        *out = m_snap.containers;
        return {};
    }
    // The container folders at the top of the share, without walking them.
    QStringList folders;
    const DavResponse r = m_client->propfind(QString(), 1, [&](const DavEntry &e) {
        // Only top-level collections whose name yields a container identifier are taken.
        if (e.isCollection && !e.href.contains(QLatin1Char('/')) && !identifierOfFolder(e.href).isEmpty())
            folders << e.href;
        // Reading stops once the limit is passed; the count check below then turns that into an
        // error.
        return folders.size() <= kMaxContainers;
    });
    if (folders.size() > kMaxContainers)
        return error(Error::FileReadUnknown,
                     QStringLiteral("The share holds more than %1 container folders.").arg(kMaxContainers));
    if (r.status != 207)
        return httpError(r, QStringLiteral("The share"));
    // Sorting gives the names a stable order, and duplicate entries in the answer are dropped.
    std::sort(folders.begin(), folders.end());
    folders.removeDuplicates();
    QString err;
    // readNames fills the output from the container folders.
    readNames(folders, out, &err);
    return {};
}

} // namespace platform
