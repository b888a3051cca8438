// The sync engine's back-off: a transfer that failed waits before its next
// try, twice as long each time, and says why once.
#include "SyncEngine.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QStorageInfo>

#include <chrono>

namespace platform {

void SyncEngine::setRetryPolicy(const RetryPolicy &policy)
{
    perform([this, policy] {
        m_retryPolicy = policy;
        return Error{};
    });
}

// The policy's clock, when set, replaces steady_clock, whose time never jumps when the wall clock
// is changed.
qint64 SyncEngine::nowMs() const
{
    if (m_retryPolicy.clock)
        return m_retryPolicy.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SyncEngine::transferFailed(const QString &path, bool upload, const QString &reason)
{
    // The path is only queued again: no failure is counted and no retry time is set.
    if (m_stopping) { // cancelled on the way out: not the server's fault
        m_pending.insert(path);
        return;
    }
    Retry &r = m_retries[path];
    ++r.failures;
    // The wait doubles with each failure, starting from firstMs (at least 1 ms) and capped at
    // mostMs, or at firstMs if mostMs is smaller; the shift stops at 30. With 1000 and 60000,
    // failures 1, 2 and 3 wait 1000, 2000 and 4000 ms, and the seventh waits 60000 instead of
    // 64000.
    const qint64 first = std::max<qint64>(1, m_retryPolicy.firstMs);
    const qint64 delay = std::min(first << std::min(r.failures - 1, 30), std::max(first, m_retryPolicy.mostMs));
    r.atMs = nowMs() + delay;
    if (r.reported != reason) { // once for each reason, not at every try
        qWarning().noquote() << "[sync]" << (upload ? "upload of" : "download of") << path << "failed:" << reason
                             << QStringLiteral("(trying again in %1 s, then less often)").arg(double(delay) / 1000.0);
        r.reported = reason;
    }
    m_pending.insert(path);
    // Both transfer flags go off and this direction's error shows the reason; store is told
    // whether that text changed.
    if (const SyncItem *cur = find(path)) {
        SyncItem it = *cur;
        it.downloading = it.uploading = false;
        QString &shown = upload ? it.uploadError : it.downloadError;
        const bool changedText = shown != reason;
        shown = reason;
        store(it, changedText);
    }
}

void SyncEngine::transferSucceeded(const QString &path, bool upload)
{
    // Success ends the back-off; "went through" is logged only after a failure was logged.
    if (auto itr = m_retries.find(path); itr != m_retries.end()) {
        if (!itr->reported.isEmpty())
            qInfo().noquote() << "[sync]" << (upload ? "upload of" : "download of") << path << "went through";
        m_retries.erase(itr);
    }
    if (const SyncItem *cur = find(path)) {
        SyncItem it = *cur;
        QString &shown = upload ? it.uploadError : it.downloadError;
        if (!shown.isEmpty()) {
            shown.clear();
            store(it);
        }
    }
}

bool SyncEngine::waitingToRetry(const QString &path) const
{
    const auto itr = m_retries.constFind(path);
    // A path without a retry record is never waiting.
    return itr != m_retries.cend() && nowMs() < itr->atMs;
}

qint64 SyncEngine::msUntilPendingReady() const
{
    // Returns -1 with nothing pending and 0 when a pending path has no retry record or its time
    // has come; otherwise it returns the soonest wait. With now at 1000 and atMs values of 1500
    // and 1300, it returns 300.
    if (m_pending.isEmpty())
        return -1;
    const qint64 now = nowMs();
    qint64 soonest = -1;
    for (const QString &p : m_pending) {
        const auto itr = m_retries.constFind(p);
        if (itr == m_retries.cend() || itr->atMs <= now)
            return 0;
        soonest = soonest < 0 ? itr->atMs - now : std::min(soonest, itr->atMs - now);
    }
    return soonest;
}

QString SyncEngine::stagingName(const QString &path, const QString &version) const
{
    // Hashes only: a server's version string (an ETag with "/" in it, or a
    // thousand bytes long) never becomes part of a file name.
    const auto hex = [](const QString &s, int n) {
        // Hex SHA-1 is 40 characters; the path keeps all of them and the version 16, so every part
        // of one path starts with "dl-" and the same path hash.
        return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha1).toHex().left(n));
    };
    return m_stateFolder + QStringLiteral("/staging/dl-") + hex(path, 40) + QLatin1Char('-') + hex(version, 16) +
        QStringLiteral(".part");
}

QString SyncEngine::downloadProblem(const SyncItem &it, qint64 alreadyFetched) const
{
    if (it.size < 0)
        return QStringLiteral("the server lists a size that is not one");
    const QStorageInfo disk(m_stateFolder);
    // Storage that can't be read gives -1, which skips the space check.
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    // Only the remainder must fit: 100 MB listed with 30 MB already fetched needs 70 MB free.
    if (free >= 0 && it.size - alreadyFetched > free)
        return QStringLiteral("the server lists %1 bytes, more than are free on this device").arg(it.size);
    return {};
}

} // namespace platform
