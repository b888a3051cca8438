/*
 * Keeps a cloud account's state in a local folder as an append-only journal of line records,
 * replayed into in-memory maps of items, containers, changes, shares and a transfer rate. Readers
 * take the in-process mutex and call refreshLocked, which applies only the journal lines past
 * m_offset through apply. Writers build a WriteLock, which takes the mutex and a flock on the lock
 * file and then refreshes, so new sequence numbers are drawn from an up-to-date m_lastSeq. Writers
 * store any blob first, then hand records to appendLocked, which writes them and replays them back
 * into the maps. Uploads run beginUpload, writeUpload, then commitUpload or abortUpload.
 */
#include "EmbeddedCloudServer.h"

#include "CloudPath.h"
#include "ContentHash.h"
#include "LineJournal.h"
#include "platform/foundation/AppHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

// Counts the other versions still flagged unresolved; resolved ones stay in others until an R
// record clears the list.
int ServerItem::unresolvedCount() const
{
    int n = 0;
    for (const ServerVersion &v : others)
        n += v.unresolved ? 1 : 0;
    return n;
}

namespace {

// Times travel in the journal as decimal milliseconds since the epoch; fromMs reads them back as
// UTC, and non-numeric text reads as 0 through toLongLong.
QString ms(const QDateTime &d) { return QString::number(d.toMSecsSinceEpoch()); }
QDateTime fromMs(const QString &s) { return QDateTime::fromMSecsSinceEpoch(s.toLongLong(), Qt::UTC); }

bool isInside(const QString &path, const QString &folder)
{
    // True only for strict descendants: "a/b/c" is inside "a/b", but "a/bc" is not, because the
    // character right after the prefix must be '/'; a path is never inside itself.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Version names ("v12") and upload tokens ("pid-n-hex") become file names in
// the server's folder: nothing else may.
bool isVersionName(const QString &v)
{
    // Accepts "v" followed by 1 to 19 ASCII digits, so "v12" passes while "v", "V12", "v-1" or a
    // non-ASCII digit do not.
    if (v.size() < 2 || v.size() > 20 || v.at(0) != QLatin1Char('v'))
        return false;
    return std::all_of(v.begin() + 1, v.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

bool isUploadToken(const QString &t)
{
    // Requires exactly three non-empty dash-separated runs of ASCII hex digits, at most 60
    // characters in all; the decimal pid and counter from beginUpload are hex digits too, so
    // "1234-5-00ab12ef" passes.
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3 || t.size() > 60)
        return false;
    for (const QString &p : parts)
        if (p.isEmpty() ||
            !std::all_of(p.begin(), p.end(), [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); }))
            return false;
    return true;
}

// A journal record whose paths, versions or container would lead anywhere
// but into the account's own items; such records are skipped on replay.
bool isSoundRecord(const QStringList &r)
{
    const QString op = r[0];
    // Field positions differ per op: C carries the container at 2, L the path at 3 and the version
    // at 4, every other op its path at 2; a missing field reads as an empty string through value.
    if (op == QLatin1String("C"))
        return CloudPath::containerProblem(r.value(2)).isEmpty();
    if (op == QLatin1String("T"))
        return true;
    if (op == QLatin1String("L"))
        return CloudPath::isValid(r.value(3)) && isVersionName(r.value(4));
    if (!CloudPath::isValid(r.value(2)))
        return false;
    // P and O name a blob, so their version must also be a version name; M additionally checks its
    // destination path.
    if (op == QLatin1String("P") || op == QLatin1String("O"))
        return isVersionName(r.value(3));
    if (op == QLatin1String("M"))
        return CloudPath::isValid(r.value(3));
    // F, D, X, R and any unknown op need only the path check; apply ignores unknown ops.
    return true;
}

Error noVersion(const QString &version)
{
    // The version is clipped to 40 characters so an arbitrary string passed in cannot swell the
    // message.
    return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                       QStringLiteral("The version %1 is no longer on the server.").arg(version.left(40)));
}

Error noUpload()
{
    return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The upload is gone."));
}

} // namespace

// The cross-process writer lock (flock on "lock"), plus the in-process mutex.
class EmbeddedCloudServer::WriteLock {
public:
    // The mutex is taken before the flock, so threads of this process wait on the mutex and one at
    // a time on the file lock. An interrupted flock is retried; if the file cannot be opened, m_fd
    // stays negative and the writer continues under the mutex alone. m_planned is cleared and the
    // journal replayed so the holder sees every record other processes wrote before it picks
    // sequence numbers.
    explicit WriteLock(EmbeddedCloudServer *s) : m_server(s), m_guard(s->m_mutex)
    {
        m_fd = ::open(QFile::encodeName(s->m_folder + QStringLiteral("/lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
        s->m_planned.clear();
        s->refreshLocked();
    }
    ~WriteLock()
    {
        // Members are destroyed after this body, so the file lock is released before the mutex
        // guard.
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }

private:
    EmbeddedCloudServer *m_server;
    std::lock_guard<std::recursive_mutex> m_guard;
    int m_fd = -1;
};

// The folders are created first; then, under the write lock, the whole journal is replayed
// (m_offset starts at 0) and parts left by processes that no longer run are deleted.
EmbeddedCloudServer::EmbeddedCloudServer(const QString &folder) : m_folder(folder)
{
    AppHome::makePrivateFolder(m_folder + QStringLiteral("/blobs"));
    AppHome::makePrivateFolder(m_folder + QStringLiteral("/uploads"));
    WriteLock lock(this);
    removeDeadParts();
}

EmbeddedCloudServer::~EmbeddedCloudServer() = default;

QString EmbeddedCloudServer::blobPath(const QString &version) const
{
    return m_folder + QStringLiteral("/blobs/") + version;
}

// A part is named like <folder>/uploads/1234-5-00ab12ef.part; the leading decimal field is the
// writer's process id, which removeDeadParts reads back.
QString EmbeddedCloudServer::partPath(const QString &token) const
{
    return m_folder + QStringLiteral("/uploads/") + token + QStringLiteral(".part");
}

void EmbeddedCloudServer::removeDeadParts()
{
    QDir dir(m_folder + QStringLiteral("/uploads"));
    for (const QString &name : dir.entryList(QDir::Files)) {
        // section takes the text before the first dash; a name without a positive number there
        // yields 0 and is removed.
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong();
        // kill with signal 0 only probes the process: success, or EPERM for a process owned by
        // another user, means it still exists, so its part is kept; any other failure removes the
        // file.
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue; // its writer still runs
        dir.remove(name);
    }
}

void EmbeddedCloudServer::refreshLocked()
{
    // LineJournal::read starts at m_offset, calls apply for each record it reads and returns the
    // offset to resume from, so each call costs only the lines appended since the last one.
    // Callers must hold m_mutex.
    m_offset = LineJournal::read(m_folder + QStringLiteral("/journal.log"), m_offset,
                                 [this](const QStringList &r) { apply(r); });
}

void EmbeddedCloudServer::apply(const QStringList &r)
{
    // Records with fewer than two fields have no sequence number and are ignored.
    if (r.size() < 2)
        return;
    if (!isSoundRecord(r)) {
        qWarning("[server] skipped a journal record with an invalid path, version or container");
        return;
    }
    const QString op = r[0];
    const qint64 seq = r[1].toLongLong();
    // m_lastSeq is the highest sequence seen, not the last one read; writers number new records
    // from it.
    m_lastSeq = std::max(m_lastSeq, seq);
    const QString path = r.value(2);
    // A repeated container identifier is ignored and logs no change, so the first display name
    // wins.
    if (op == QLatin1String("C")) {
        // C seq id name
        for (const ServerContainer &c : std::as_const(m_containers))
            if (c.identifier == path)
                return;
        m_containers.append({path, r.value(3)});
        m_changes.append({seq, ServerChange::Containers, {}, {}});
        return;
    }
    // A P record with fewer than nine fields is ignored.
    if (op == QLatin1String("P") && r.size() >= 9) {
        // P seq path version size created modified hash device
        ServerItem &it = m_items[path];
        // m_items[path] inserts an empty item when none exists, which the empty path reveals;
        // created comes only from the first P for a path, while later P records update version,
        // size, modified and hash and leave others untouched.
        const bool fresh = it.path.isEmpty();
        it.path = path;
        it.isDirectory = false;
        it.version = r[3];
        it.size = r[4].toLongLong();
        it.created = fresh ? fromMs(r[5]) : it.created;
        it.modified = fromMs(r[6]);
        it.hash = r[7];
        m_changes.append({seq, ServerChange::Changed, path, {}});
    } else if (op == QLatin1String("F")) {
        ServerItem &it = m_items[path];
        // A folder record only creates: if any file or folder already holds the path, nothing
        // changes. Its version is "v" plus its sequence, e.g. sequence 42 gives "v42", with no
        // blob behind it.
        if (it.path.isEmpty()) {
            it.path = path;
            it.isDirectory = true;
            it.version = QStringLiteral("v") + r[1];
            it.created = it.modified = fromMs(r.value(3));
            m_changes.append({seq, ServerChange::Changed, path, {}});
        }
    } else if (op == QLatin1String("D")) {
        // Deletes the item and every descendant: all keys starting with "a/b/" are contiguous in
        // the ordered map, so the loop runs from lower_bound until the first key not inside "a/b".
        // A change is logged even if nothing was there.
        m_items.erase(path);
        for (auto itr = m_items.lower_bound(path + QLatin1Char('/'));
             itr != m_items.end() && isInside(itr->first, path);)
            itr = m_items.erase(itr);
        m_changes.append({seq, ServerChange::Deleted, path, {}});
    } else if (op == QLatin1String("M")) {
        const QString to = r.value(3);
        std::vector<ServerItem> moved;
        // Collects the item and its descendants, erases them, then reinserts each under the new
        // prefix: moving "a/b" to "x/y" turns "a/b/c" into "x/y/c". Collecting first keeps the
        // erase loop from meeting reinserted keys. A move of a missing path logs nothing.
        auto one = m_items.find(path);
        if (one == m_items.end())
            return;
        moved.push_back(one->second);
        m_items.erase(one);
        for (auto itr = m_items.lower_bound(path + QLatin1Char('/'));
             itr != m_items.end() && isInside(itr->first, path);) {
            moved.push_back(itr->second);
            itr = m_items.erase(itr);
        }
        for (ServerItem &it : moved) {
            it.path = to + it.path.mid(path.size());
            m_items[it.path] = it;
        }
        m_changes.append({seq, ServerChange::Moved, path, to});
    } else if (op == QLatin1String("O") && r.size() >= 9) {
        // O seq path version size modified hash device unresolved
        auto itr = m_items.find(path);
        // An O for a path that no longer exists is dropped; otherwise it is appended to others and
        // the item's current fields stay, with a ninth field of "1" marking it unresolved.
        if (itr == m_items.end())
            return;
        itr->second.others.append({r[3], r[4].toLongLong(), fromMs(r[5]), r[6], r[7], r[8] == QLatin1String("1")});
        m_changes.append({seq, ServerChange::Changed, path, {}});
    } else if (op == QLatin1String("X")) {
        auto itr = m_items.find(path);
        if (itr == m_items.end())
            return;
        // Clears the flag on every other version with that name, which stays listed; a change is
        // logged even when none matched.
        for (ServerVersion &v : itr->second.others)
            if (v.version == r.value(3))
                v.unresolved = false;
        m_changes.append({seq, ServerChange::Changed, path, {}});
    } else if (op == QLatin1String("R")) {
        auto itr = m_items.find(path);
        if (itr == m_items.end())
            return;
        // Drops the whole list; removeOtherVersions deletes the blobs after this record is
        // written.
        itr->second.others.clear();
        m_changes.append({seq, ServerChange::Changed, path, {}});
    } else if (op == QLatin1String("T")) {
        // The rate sits in the path slot and non-numeric text reads as 0. Neither T nor the L
        // record below adds to m_changes, and an L reusing a token replaces the earlier share.
        m_rate = path.toLongLong();
    } else if (op == QLatin1String("L")) {
        // L seq token path version expiration
        m_shares.insert(path, {r.value(3), r.value(4), fromMs(r.value(5))});
    }
}

Error EmbeddedCloudServer::appendLocked(const QList<QStringList> &records)
{
    // m_planned is cleared because the planned folders are now either written or abandoned. A
    // negative end is failure with errno set; on success the records are replayed at once, so the
    // maps reflect them when this returns.
    m_planned.clear();
    const qint64 end = LineJournal::append(m_folder + QStringLiteral("/journal.log"), m_offset, records);
    if (end < 0)
        return Error::fromErrno(errno, QStringLiteral("Could not write the server journal"));
    refreshLocked();
    return {};
}

// Adds an F record for each ancestor below the first segment that neither exists nor is already
// planned, numbering each from *seq. For "box/a/b/file.txt" it plans "box/a" and "box/a/b", never
// "box" nor the file itself. m_planned lets several calls in one batch share folders, as putMany
// does for files in one folder.
void EmbeddedCloudServer::ensureParents(const QString &path, QList<QStringList> *records, qint64 *seq,
                                        const QDateTime &now)
{
    // Folders below the container folder exist for every item inside them.
    const QStringList parts = path.split(QLatin1Char('/'));
    QString folder = parts.value(0);
    for (int i = 1; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts[i];
        if (m_items.count(folder) || m_planned.contains(folder))
            continue;
        m_planned.insert(folder);
        records->append({QStringLiteral("F"), QString::number(++*seq), folder, ms(now)});
    }
}

// Returns every change with a sequence above cursor, and the highest sequence so far to use as the
// next cursor; cursor 0 yields the whole history in memory. With cursor 5 and changes at 3, 6 and
// 9, upper_bound starts at 6.
qint64 EmbeddedCloudServer::changesSince(qint64 cursor, QList<ServerChange> *changes)
{
    std::lock_guard guard(m_mutex);
    refreshLocked();
    // Changes are in sequence order; find the first after the cursor.
    auto first = std::upper_bound(m_changes.cbegin(), m_changes.cend(), cursor,
                                  [](qint64 c, const ServerChange &ch) { return c < ch.sequence; });
    for (auto itr = first; itr != m_changes.cend(); ++itr)
        changes->append(*itr);
    return m_lastSeq;
}

// Returns a copy reflecting the latest journal records, or nullopt when no item holds that exact
// path.
std::optional<ServerItem> EmbeddedCloudServer::item(const QString &path)
{
    std::lock_guard guard(m_mutex);
    refreshLocked();
    auto itr = m_items.find(path);
    if (itr == m_items.end())
        return std::nullopt;
    return itr->second;
}

QList<ServerItem> EmbeddedCloudServer::items(const QString &prefix)
{
    std::lock_guard guard(m_mutex);
    refreshLocked();
    QList<ServerItem> out;
    // Keys sharing a prefix are contiguous from lower_bound(prefix), so "box/a" returns "box/a",
    // "box/a/x" and also "box/ab"; the empty default returns every item.
    for (auto itr = m_items.lower_bound(prefix); itr != m_items.end() && itr->first.startsWith(prefix); ++itr)
        out.append(itr->second);
    return out;
}

QList<ServerContainer> EmbeddedCloudServer::containers()
{
    std::lock_guard guard(m_mutex);
    refreshLocked();
    return m_containers;
}

Error EmbeddedCloudServer::addContainer(const ServerContainer &container)
{
    // The identifier is checked before locking; adding an identifier that already exists succeeds
    // without writing.
    if (Error e = CloudPath::checkContainer(container.identifier))
        return e;
    WriteLock lock(this);
    for (const ServerContainer &c : std::as_const(m_containers))
        if (c.identifier == container.identifier)
            return {};
    return appendLocked(
        {{QStringLiteral("C"), QString::number(m_lastSeq + 1), container.identifier, container.displayName}});
}

Error EmbeddedCloudServer::readVersion(const QString &version, qint64 offset, qint64 maxBytes, QByteArray *data)
{
    // Checking the name before building the blob path keeps any other string from reaching the
    // file system; data receives up to maxBytes starting at offset.
    if (!isVersionName(version))
        return noVersion(version);
    QFile f(blobPath(version));
    if (!f.open(QIODevice::ReadOnly))
        return noVersion(version);
    if (!f.seek(offset))
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown, QStringLiteral("Bad offset"));
    *data = f.read(maxBytes);
    return {};
}

Error EmbeddedCloudServer::beginUpload(QString *token)
{
    // The token joins this process's id, a per-object counter and 32 random bits as eight hex
    // digits, e.g. "1234-7-00ab12ef", which lets removeDeadParts tell whose part it is. Opening
    // WriteOnly creates an empty part, truncating one of the same name.
    std::lock_guard guard(m_mutex);
    *token = QStringLiteral("%1-%2-%3")
                 .arg(::getpid())
                 .arg(++m_uploadCounter)
                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QFile f(partPath(*token));
    if (!f.open(QIODevice::WriteOnly))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not start the upload."));
    return {};
}

Error EmbeddedCloudServer::writeUpload(const QString &token, const QByteArray &data)
{
    // The token check keeps it from naming a file outside uploads; Append mode creates the part if
    // it is missing.
    if (!isUploadToken(token))
        return noUpload();
    QFile f(partPath(token));
    if (!f.open(QIODevice::Append) || f.write(data) != data.size())
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not write the upload."));
    return {};
}

void EmbeddedCloudServer::abortUpload(const QString &token)
{
    // Malformed tokens are ignored; a part already gone is left as is.
    if (!isUploadToken(token))
        return;
    QFile::remove(partPath(token));
}

CommitResult EmbeddedCloudServer::commitUpload(const QString &token, const QString &path, const QString &baseVersion,
                                               const QDateTime &modified, const QString &device)
{
    // The part is hashed outside the lock; under the lock the outcome is an error for a folder at
    // the path, the existing item for identical content, a conflict, or a plain new version.
    CommitResult result;
    if (!isUploadToken(token)) {
        result.error = noUpload();
        return result;
    }
    if ((result.error = CloudPath::check(path))) {
        // A bad path discards the part now rather than leaving it to removeDeadParts.
        abortUpload(token);
        return result;
    }
    const QString part = partPath(token);
    const QString hash = ContentHash::ofFile(part);
    const qint64 size = QFileInfo(part).size();
    // An empty hash alone is not failure; the upload counts as gone only when the part file is
    // also missing.
    if (hash.isEmpty() && !QFile::exists(part)) {
        result.error = noUpload();
        return result;
    }
    WriteLock lock(this);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime mod = modified.isValid() ? modified : now;
    auto existing = m_items.find(path);
    if (existing != m_items.end() && existing->second.isDirectory) {
        QFile::remove(part);
        result.error = Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                                   QStringLiteral("A folder exists at %1.").arg(path));
        return result;
    }
    if (existing != m_items.end() && existing->second.hash == hash) {
        // Same content as the server's: nothing to store.
        QFile::remove(part);
        result.item = existing->second;
        return result;
    }
    qint64 seq = m_lastSeq;
    QList<QStringList> records;
    // A conflict means the file exists and its current version differs from baseVersion; a new
    // path never conflicts. With the server holding "v8", m_lastSeq 8 and a client based on "v5",
    // the upload becomes "v9" in an O record marked unresolved, and the current file stays "v8".
    result.conflict = existing != m_items.end() && existing->second.version != baseVersion;
    // Only a new current version needs parent folders; an O record attaches to an item that
    // already exists.
    if (!result.conflict)
        ensureParents(path, &records, &seq, now);
    // The version takes the sequence after any F records, so the blob name matches the record's
    // sequence.
    const QString version = QStringLiteral("v%1").arg(++seq);
    // The blob is renamed into place before its record is written, so the record never names a
    // blob that is not yet there.
    if (!QFile::rename(part, blobPath(version))) {
        result.error =
            Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not store the upload."));
        return result;
    }
    if (result.conflict)
        records.append({QStringLiteral("O"), QString::number(seq), path, version, QString::number(size), ms(mod), hash,
                        device, QStringLiteral("1")});
    else
        records.append({QStringLiteral("P"), QString::number(seq), path, version, QString::number(size), ms(now),
                        ms(mod), hash, device});
    // A successful append has already replayed into m_items, so result.item is the new state;
    // after a conflict that is the unchanged current file with the new entry in others.
    result.error = appendLocked(records);
    if (!result.error)
        result.item = m_items[path];
    return result;
}

CommitResult EmbeddedCloudServer::putFile(const QString &path, const QByteArray &content, const QString &baseVersion,
                                          const QString &device, const QDateTime &modified)
{
    QString token;
    CommitResult r;
    // The path is checked first so no part is created for an upload commitUpload would reject.
    if ((r.error = CloudPath::check(path)))
        return r;
    if ((r.error = beginUpload(&token)) || (r.error = writeUpload(token, content))) {
        abortUpload(token);
        return r;
    }
    return commitUpload(token, path, baseVersion, modified, device);
}

Error EmbeddedCloudServer::putMany(const QList<QPair<QString, QByteArray>> &files, const QString &device)
{
    // Every path is checked before anything is written, and all records go out in one append, so
    // readers see the whole batch at once.
    for (const auto &file : files)
        if (Error e = CloudPath::check(file.first))
            return e;
    WriteLock lock(this);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 seq = m_lastSeq;
    QList<QStringList> records;
    for (const auto &[path, content] : files) {
        ensureParents(path, &records, &seq, now);
        const QString version = QStringLiteral("v%1").arg(++seq);
        QFile f(blobPath(version));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                               QStringLiteral("Could not store %1.").arg(path));
        // version.mid(1) is the same number as text, e.g. "v12" gives "12". No conflict check is
        // made here: a file already on the server simply gets a new current version.
        records.append({QStringLiteral("P"), version.mid(1), path, version, QString::number(content.size()), ms(now),
                        ms(now), ContentHash::ofData(content), device});
    }
    return appendLocked(records);
}

Error EmbeddedCloudServer::makeDirectory(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    WriteLock lock(this);
    // An existing folder makes this succeed without writing; an existing file is an error.
    if (m_items.count(path))
        return m_items[path].isDirectory ? Error{}
                                         : Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                                                       QStringLiteral("A file exists at %1.").arg(path));
    qint64 seq = m_lastSeq;
    QList<QStringList> records;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The appended "/x" makes ensureParents treat the path itself as a folder to plan, so
    // "box/a/b" yields F records for any of "box/a" and "box/a/b" that are missing.
    ensureParents(path + QStringLiteral("/x"), &records, &seq, now);
    return appendLocked(records);
}

Error EmbeddedCloudServer::remove(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    WriteLock lock(this);
    if (!m_items.count(path))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No item at %1.").arg(path));
    // One D record removes the item and, on replay, all of its descendants.
    return appendLocked({{QStringLiteral("D"), QString::number(m_lastSeq + 1), path}});
}

Error EmbeddedCloudServer::move(const QString &from, const QString &to)
{
    if (Error e = CloudPath::check(from))
        return e;
    if (Error e = CloudPath::check(to))
        return e;
    // Rejects moving onto itself or into its own subtree, such as "a/b" to "a/b/c"; "a/b" to
    // "a/bc" is allowed since only a '/' after the prefix counts.
    if (to == from || to.startsWith(from + QLatin1Char('/')))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("%1 cannot be moved into itself.").arg(from));
    WriteLock lock(this);
    if (!m_items.count(from))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No item at %1.").arg(from));
    if (m_items.count(to))
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("An item exists at %1.").arg(to));
    qint64 seq = m_lastSeq;
    QList<QStringList> records;
    // The destination's missing parents are planned and numbered before the M record, which takes
    // the next sequence.
    ensureParents(to, &records, &seq, QDateTime::currentDateTimeUtc());
    records.append({QStringLiteral("M"), QString::number(++seq), from, to});
    return appendLocked(records);
}

Error EmbeddedCloudServer::addOtherVersion(const QString &path, const QByteArray &content, const QString &device,
                                           bool unresolved)
{
    if (Error e = CloudPath::check(path))
        return e;
    WriteLock lock(this);
    // Only files take other versions.
    if (!m_items.count(path) || m_items[path].isDirectory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    const qint64 seq = m_lastSeq + 1;
    const QString version = QStringLiteral("v%1").arg(seq);
    // The blob is written to a .tmp name and then renamed, so its final name never shows partial
    // content; the version number is the sequence of the O record that names it.
    QFile f(blobPath(version) + QStringLiteral(".tmp"));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush() ||
        !QFile::rename(f.fileName(), blobPath(version)))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not store the version."));
    return appendLocked({{QStringLiteral("O"), QString::number(seq), path, version, QString::number(content.size()),
                          ms(QDateTime::currentDateTimeUtc()), ContentHash::ofData(content), device,
                          unresolved ? QStringLiteral("1") : QStringLiteral("0")}});
}

Error EmbeddedCloudServer::removeOtherVersions(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    WriteLock lock(this);
    if (!m_items.count(path))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    // The list is copied before appending because replaying the R record empties it; blobs are
    // deleted only after the record is written, so a failed append leaves every version readable.
    const QList<ServerVersion> others = m_items[path].others;
    if (others.isEmpty())
        return {};
    Error e = appendLocked({{QStringLiteral("R"), QString::number(m_lastSeq + 1), path}});
    if (!e)
        for (const ServerVersion &v : others)
            QFile::remove(blobPath(v.version));
    return e;
}

Error EmbeddedCloudServer::setResolved(const QString &path, const QString &version)
{
    if (Error e = CloudPath::check(path))
        return e;
    WriteLock lock(this);
    if (!m_items.count(path))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    // The version is passed as given; an X record naming none of the item's versions still logs a
    // change on replay.
    return appendLocked({{QStringLiteral("X"), QString::number(m_lastSeq + 1), path, version}});
}

ShareLink EmbeddedCloudServer::shareLink(const QString &path, int validDays)
{
    // An invalid path, a missing item, a folder or a failed write all yield an empty link.
    if (!CloudPath::isValid(path))
        return {};
    WriteLock lock(this);
    auto itr = m_items.find(path);
    if (itr == m_items.end() || itr->second.isDirectory)
        return {};
    // The token is the first 24 hex characters of a SHA-1 over 64 random bits and the path; the
    // record pins the version current now, so later uploads do not change what the link serves.
    const QString token = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(QRandomGenerator::global()->generate64()) + path.toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(24));
    const QDateTime expiration = QDateTime::currentDateTimeUtc().addDays(validDays);
    if (appendLocked({{QStringLiteral("L"), QString::number(m_lastSeq), token, itr->second.path, itr->second.version,
                       ms(expiration)}}))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("clouddrive"));
    url.setHost(QStringLiteral("share"));
    url.setPath(QLatin1Char('/') + token + QLatin1Char('/') + path.section(QLatin1Char('/'), -1));
    return {url, expiration};
}

Error EmbeddedCloudServer::resolveShareLink(const QUrl &url, QByteArray *content)
{
    std::lock_guard guard(m_mutex);
    refreshLocked();
    // Only the second path segment, the token, is looked up; the file name after it plays no part.
    const QString token = url.path().section(QLatin1Char('/'), 1, 1);
    auto itr = m_shares.constFind(token);
    if (url.scheme() != QLatin1String("clouddrive") || itr == m_shares.cend())
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("Unknown share link."));
    // Expired shares stay in m_shares and are refused here; a live one reads its pinned version
    // from offset 0, up to half of INT_MAX bytes.
    if (itr->expiration < QDateTime::currentDateTimeUtc())
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown, QStringLiteral("The share link has expired."));
    return readVersion(itr->version, 0, std::numeric_limits<int>::max() / 2, content);
}

qint64 EmbeddedCloudServer::transferRate()
{
    std::lock_guard guard(m_mutex);
    refreshLocked();
    return m_rate;
}

Error EmbeddedCloudServer::setTransferRate(qint64 bytesPerSecond)
{
    WriteLock lock(this);
    // The rate goes through the journal like any change, so every process that refreshes from this
    // folder reads the same value.
    return appendLocked({{QStringLiteral("T"), QString::number(m_lastSeq), QString::number(bytesPerSecond)}});
}

} // namespace platform
