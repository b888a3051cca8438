// The sync engine's transfers: downloads into staging parts and uploads of
// snapshots, moved a slice at a time at the server's transfer rate.
#include "SyncEngine.h"

#include "CloudPath.h"
#include "ContentHash.h"

#include "platform/foundation/FileCoordinator.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// At most six transfers run at once; scheduleTransfers stops starting new ones at this count.
constexpr int kMaxTransfers = 6;
// Bytes moved per transfer in each step when the server gives no positive rate.
constexpr qint64 kUnlimitedSlice = 4 * 1024 * 1024;
} // namespace

void SyncEngine::scheduleTransfers()
{
    if (m_pending.isEmpty() || int(m_transfers.size()) >= kMaxTransfers)
        return;
    // A copy is taken because the loop removes paths from m_pending as it goes.
    const QStringList pending = m_pending.values();
    for (const QString &p : pending) {
        if (int(m_transfers.size()) >= kMaxTransfers)
            return;
        // Paths already moving or still in back-off stay pending for a later turn.
        if (m_transfers.count(p) || waitingToRetry(p))
            continue;
        const SyncItem *cur = find(p);
        if (!cur) {
            m_pending.remove(p);
            continue;
        }
        SyncItem it = *cur;
        // Dirty folders are made on the server right here, not as a transfer; the path leaves
        // m_pending even when makeDirectory fails, and the record then stays dirty.
        if (it.dirty && it.isDirectory) {
            const Error e = m_server->makeDirectory(p);
            if (!e) {
                it.dirty = false;
                it.onServer = true;
                store(it);
            }
            m_pending.remove(p);
            continue;
        }
        if (it.dirty) {
            // A folder must reach the server before what it holds.
            const QString parent = p.section(QLatin1Char('/'), 0, -2);
            if (const SyncItem *pi = find(parent); pi && pi->dirty)
                continue;
            m_pending.remove(p);
            startUpload(it);
            continue;
        }
        // Clean files leave m_pending. They download only when requested, not current and on the
        // server; otherwise a leftover request is cleared.
        m_pending.remove(p);
        if (it.downloadRequested && it.status() != DownloadStatus::Current && it.onServer)
            startDownload(it);
        else if (it.downloadRequested) {
            it.downloadRequested = false;
            store(it);
        }
    }
}

void SyncEngine::advanceTransfers(double seconds)
{
    QStringList finished;
    for (auto &[path, t] : m_transfers) {
        // With a rate, each step adds rate times the elapsed seconds (at most 0.5) to carry and
        // moves the whole bytes, keeping the fraction: at 1000 B/s and 0.0015 s, a carry of 1.5
        // gives a budget of 1 and keeps 0.5.
        qint64 budget = kUnlimitedSlice;
        if (m_rate > 0) {
            t->carry += m_rate * std::min(seconds, 0.5);
            budget = qint64(t->carry);
            t->carry -= double(budget);
        }
        // A transfer whose carry is still under one byte waits for a later step.
        if (budget <= 0)
            continue;
        const bool done = t->upload ? stepUpload(*t, budget) : stepDownload(*t, budget);
        if (done)
            finished << path;
    }
    // Finished paths are gathered first so the map isn't changed while it is iterated. extract
    // then takes each one out of m_transfers, while node keeps the Transfer alive for finishUpload
    // or finishDownload.
    for (const QString &p : finished) {
        auto node = m_transfers.extract(p);
        Transfer &t = *node.mapped();
        if (t.upload)
            finishUpload(t);
        else
            finishDownload(t);
    }
}

void SyncEngine::cancelTransfer(const QString &path)
{
    auto itr = m_transfers.find(path);
    if (itr == m_transfers.end())
        return;
    Transfer &t = *itr->second;
    // An upload is aborted on the server and its copy deleted; a download's part stays in staging
    // for a later resume.
    if (t.upload) {
        m_server->abortUpload(t.token);
        QFile::remove(t.staging);
    }
    m_transfers.erase(itr);
    if (const SyncItem *cur = find(path)) {
        SyncItem it = *cur;
        it.uploading = it.downloading = false;
        store(it, false);
    }
}

bool SyncEngine::startDownload(SyncItem &it)
{
    // A path reached through a symbolic link is never downloaded; its request is dropped rather
    // than retried.
    if (!isConfined(it.path)) {
        qWarning() << "[sync] not downloading" << it.path << "through a symbolic link";
        it.downloadRequested = false;
        store(it);
        return false;
    }
    m_rate = m_server->transferRate(); // a transfer starts at the rate of the moment
    auto t = std::make_unique<Transfer>();
    t->path = it.path;
    t->version = it.serverVersion;
    t->hash = it.serverHash;
    t->total = it.size;
    t->staging = stagingName(it.path, it.serverVersion);
    // Parts of older versions of this file are useless now.
    const QString prefix = QFileInfo(stagingName(it.path, {})).fileName().section(QLatin1Char('-'), 0, 1);
    QDir staging(m_stateFolder + QStringLiteral("/staging"));
    for (const QString &name : staging.entryList({prefix + QStringLiteral("-*")}, QDir::Files))
        if (staging.filePath(name) != t->staging)
            staging.remove(name);
    // A missing part gives 0. A part longer than the listed size can't be a prefix of it, so the
    // download restarts from 0.
    t->done = QFileInfo(t->staging).size(); // resumes an interrupted download
    if (t->done > t->total) {
        QFile::remove(t->staging);
        t->done = 0;
    }
    // A problem found here goes through transferFailed, so it backs off like any other failure.
    if (const QString problem = downloadProblem(it, t->done); !problem.isEmpty()) {
        QFile::remove(t->staging);
        transferFailed(it.path, false, problem);
        return false;
    }
    it.downloading = true;
    it.percentDownloaded = t->total > 0 ? 100.0 * double(t->done) / double(t->total) : 0;
    store(it, false);
    m_transfers[it.path] = std::move(t);
    return true;
}

bool SyncEngine::stepDownload(Transfer &t, qint64 budget)
{
    if (t.done < t.total) {
        QByteArray data;
        // The request never exceeds the budget or the remaining bytes: with 9 of 10 MB done and a
        // 4 MiB budget, it asks for 1 MB.
        const qint64 want = std::min(budget, t.total - t.done);
        const Error e = m_server->readVersion(t.version, t.done, want, &data);
        if (e.isUserCancelled())
            return false; // the engine stops: the part stays to be resumed
        if (e || data.isEmpty() || data.size() > want) {
            // The version went away, or the server sent what was not asked
            // for: nothing of it is kept; the next try starts over.
            QFile::remove(t.staging);
            // With failed set, finishDownload drops the part and reports problem.
            t.failed = true;
            t.problem = e ? e.description
                          : QStringLiteral("the server sent %1 bytes where %2 were asked for").arg(data.size()).arg(want);
            return true;
        }
        QFile f(t.staging);
        // A failed open or a short write discards the whole part as well.
        if (!f.open(QIODevice::Append) || f.write(data) != data.size()) {
            t.problem = QStringLiteral("could not write the download: %1").arg(f.errorString());
            f.close();
            QFile::remove(t.staging);
            t.failed = true;
            return true;
        }
        t.done += data.size();
    }
    if (const SyncItem *cur = find(t.path)) {
        SyncItem it = *cur;
        it.percentDownloaded = t.total > 0 ? 100.0 * double(t.done) / double(t.total) : 100.0;
        store(it, false);
    }
    // With total 0 no read happens, so the first step finishes at once, at 100 %.
    return t.done >= t.total;
}

void SyncEngine::finishDownload(Transfer &t)
{
    const SyncItem *cur = find(t.path);
    // If the record is gone meanwhile, only the part is cleaned up.
    if (!cur) {
        QFile::remove(t.staging);
        return;
    }
    SyncItem it = *cur;
    it.downloading = false;
    // A zero-byte download never creates a part, so a missing part counts as lost only when bytes
    // were expected.
    if (t.failed || (!QFile::exists(t.staging) && t.total > 0)) {
        QFile::remove(t.staging);
        store(it, false);
        // Only the first such loss skips transferFailed: the empty Retry it inserts means
        // m_retries contains the path, so a second loss is reported and backs off.
        if (it.serverVersion != t.version && !m_retries.contains(t.path)) {
            // A newer version came meanwhile: fetched at once, the first time.
            m_retries.insert(t.path, Retry{});
            m_pending.insert(t.path);
            return;
        }
        transferFailed(t.path, false, t.problem.isEmpty() ? QStringLiteral("the download went away") : t.problem);
        return;
    }
    // The empty file for a zero-byte download is made here, so the size check and the rename below
    // treat it like any other download.
    if (t.total == 0) {
        QFile f(t.staging);
        f.open(QIODevice::WriteOnly);
    }
    // A part shorter or longer than listed, such as 900 bytes for 1000, is discarded and the
    // download fails.
    if (const qint64 got = QFileInfo(t.staging).size(); got != t.total) {
        QFile::remove(t.staging);
        store(it, false);
        transferFailed(t.path, false,
                       QStringLiteral("the server sent %1 bytes for a file listed at %2 bytes").arg(got).arg(t.total));
        return;
    }
    // A server that knows no content hash vouches for each piece instead (readVersion).
    const QString fetchedHash = ContentHash::ofFile(t.staging);
    if (!t.hash.isEmpty() && fetchedHash != t.hash) {
        QFile::remove(t.staging);
        store(it, false);
        transferFailed(t.path, false, QStringLiteral("the content fetched is not the one the server lists"));
        return;
    }
    const QString abs = absolute(t.path);
    // This is checked again right before the rename, and the request is dropped as in
    // startDownload.
    if (!isConfined(t.path)) { // a link appeared on the way while the download ran
        QFile::remove(t.staging);
        it.downloadRequested = false;
        store(it);
        return;
    }
    bool installed = false;
    FileCoordinator().coordinateWriting(abs, [&](const QString &a) {
        const Fingerprint now = Fingerprint::of(a);
        // For a downloaded file, any change in the fingerprint counts; for one never downloaded,
        // any regular file now at the path does, since Fingerprint::of gives a size of 0 or more
        // only for a regular file.
        const bool localChanged = it.downloaded ? now != it.local : now.size >= 0;
        if (localChanged) {
            // Edited here while the download ran: the edit goes up and meets the server's version.
            it.dirty = true;
            it.downloaded = true;
            it.local = now;
            // A file never downloaded here has no base version for its upload.
            if (!cur->downloaded)
                it.baseVersion.clear();
            return;
        }
        // The file's times are set to the server's modification time only when the fetched version
        // is still the listed one: 1500 ms gives 1 s and 500000000 ns.
        if (t.version == it.serverVersion && it.modified.isValid()) {
            const qint64 ms = it.modified.toMSecsSinceEpoch();
            const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
            ::utimensat(AT_FDCWD, QFile::encodeName(t.staging).constData(), times, 0);
        }
        QDir().mkpath(QFileInfo(a).absolutePath());
        // rename replaces any file at a in one step; if it fails, installed stays false and the
        // part is removed below.
        if (::rename(QFile::encodeName(t.staging).constData(), QFile::encodeName(a).constData()) == 0) {
            installed = true;
            it.local = Fingerprint::of(a);
        }
    });
    QFile::remove(t.staging);
    if (installed) {
        it.downloaded = true;
        it.baseVersion = t.version;
        it.baseHash = fetchedHash;
        it.percentDownloaded = 100;
        it.downloadError.clear();
        // If a newer server version was listed meanwhile, the request stays, so the path is queued
        // again below.
        if (it.baseVersion == it.serverVersion)
            it.downloadRequested = false;
    }
    if (it.dirty || it.downloadRequested)
        m_pending.insert(t.path);
    store(it);
    if (installed)
        transferSucceeded(t.path, false);
}

bool SyncEngine::startUpload(SyncItem &it)
{
    const QString abs = absolute(it.path);
    auto t = std::make_unique<Transfer>();
    t->upload = true;
    t->path = it.path;
    t->base = it.baseVersion;
    // The pid plus a counter gives each upload copy its own name.
    t->staging = m_stateFolder + QStringLiteral("/staging/up-%1-%2").arg(::getpid()).arg(++m_stagingCounter);
    bool copied = false;
    if (!isConfined(it.path)) {
        m_localDirty.insert(it.path); // the local check leaves it alone
        return false;
    }
    // The upload reads only the copy made here under coordinated reading, so later edits don't mix
    // into it; snapshot is taken just before the copy.
    FileCoordinator().coordinateReading(abs, [&](const QString &a) {
        t->snapshot = Fingerprint::of(a); // never a link: lstat
        QFile::remove(t->staging);
        copied = t->snapshot.size >= 0 && QFile::copy(a, t->staging);
        t->modified = QFileInfo(a).lastModified().toUTC();
    });
    if (!copied) {
        QFile::remove(t->staging);
        m_localDirty.insert(it.path); // gone meanwhile: the local check decides
        return false;
    }
    const QString hash = ContentHash::ofFile(t->staging);
    // Content equal to the server's only marks the record clean at the server's version, and no
    // transfer starts.
    if (it.onServer && hash == it.serverHash) {
        // The server already has this content.
        QFile::remove(t->staging);
        it.dirty = false;
        it.baseVersion = it.serverVersion;
        it.baseHash = hash;
        it.local = t->snapshot;
        store(it);
        return false;
    }
    m_rate = m_server->transferRate();
    if (const Error e = m_server->beginUpload(&t->token)) {
        QFile::remove(t->staging);
        transferFailed(it.path, true, e.description);
        return false;
    }
    t->total = t->snapshot.size;
    t->hash = hash;
    it.uploading = true;
    it.percentUploaded = 0;
    store(it, false);
    m_transfers[it.path] = std::move(t);
    return true;
}

bool SyncEngine::stepUpload(Transfer &t, qint64 budget)
{
    if (t.done < t.total) {
        QFile f(t.staging);
        // A copy that can't be read, or an empty read, returns false: the transfer stays and tries
        // again on the next step.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(t.done))
            return false;
        const QByteArray data = f.read(std::min(budget, t.total - t.done));
        if (data.isEmpty())
            return false;
        if (const Error e = m_server->writeUpload(t.token, data)) {
            t.failed = true; // the server lost the upload: start again later
            t.problem = e.description;
            return true;
        }
        t.done += data.size();
    }
    if (const SyncItem *cur = find(t.path)) {
        SyncItem it = *cur;
        it.percentUploaded = t.total > 0 ? 100.0 * double(t.done) / double(t.total) : 100.0;
        store(it, false);
    }
    return t.done >= t.total;
}

void SyncEngine::finishUpload(Transfer &t)
{
    // A failed upload is aborted, and it is reported only while the record still exists.
    if (t.failed) {
        m_server->abortUpload(t.token);
        QFile::remove(t.staging);
        if (find(t.path))
            transferFailed(t.path, true, t.problem);
        return;
    }
    // t.base tells the server which version the upload was made from; the copy is deleted whatever
    // the result.
    const CommitResult r = m_server->commitUpload(t.token, t.path, t.base, t.modified, m_deviceName);
    QFile::remove(t.staging);
    const SyncItem *cur = find(t.path);
    if (!cur)
        return;
    SyncItem it = *cur;
    it.uploading = false;
    if (r.error) {
        store(it, false);
        transferFailed(t.path, true, r.error.description);
        return;
    }
    it.percentUploaded = 100;
    it.onServer = true;
    it.serverVersion = r.item.version;
    it.serverHash = r.item.hash;
    it.size = r.item.size;
    it.created = r.item.created;
    it.modified = r.item.modified;
    it.unresolvedConflicts = r.item.unresolvedCount();
    it.otherVersions = int(r.item.others.size());
    it.local = t.snapshot;
    if (r.conflict) {
        // Our content is kept on the server as an unresolved version; the
        // server's current one comes down in its place.
        it.downloadRequested = true;
    } else {
        // Without a conflict, the committed version becomes the base; its hash is the server's or,
        // when the server lists none, the one computed before the upload.
        it.baseVersion = r.item.version;
        it.baseHash = r.item.hash.isEmpty() ? t.hash : r.item.hash;
    }
    // Edits made after the snapshot leave the record dirty and queued again.
    it.dirty = Fingerprint::of(absolute(t.path)) != t.snapshot;
    it.uploadError.clear();
    if (it.dirty || it.downloadRequested)
        m_pending.insert(t.path);
    store(it);
    transferSucceeded(t.path, true);
}

} // namespace platform
