/*
 * Keeps the server's WebDAV locks in a vector guarded by one mutex. Each public method locks the
 * mutex, and all except removeWithin() first drop expired locks, so lookups never see them. Paths
 * are decoded relative paths. Subtree tests rely on a prefix followed by '/', so "/a" contains
 * "/a/b" but not "/ab". add() checks for conflicts and enforces the size limits before it assigns
 * a token.
 */
#include "DavLockManager.h"

#include <QUuid>

#include <algorithm>

namespace http {

// Only a depth-infinity lock reaches below its root; a lock rooted at "/" with infinite depth
// covers every path.
bool DavLock::covers(const QString &relative) const
{
    if (relative == root)
        return true;
    if (!infinite)
        return false;
    return root == QLatin1String("/") || relative.startsWith(root + QLatin1Char('/'));
}

// Tests whether `relative` equals `root` or lies below it. Callers pass a lock's root first, to
// ask whether that lock lies inside a subtree.
static bool isWithin(const QString &relative, const QString &root)
{
    return relative == root || root == QLatin1String("/") || relative.startsWith(root + QLatin1Char('/'));
}

// The caller holds m_mutex. A timeout of 0 means the lock never expires, whatever value `expires`
// holds.
void DavLockManager::purgeExpired()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_locks.erase(std::remove_if(m_locks.begin(), m_locks.end(),
                                 [&](const DavLock &l) { return l.timeoutSeconds > 0 && l.expires < now; }),
                  m_locks.end());
}

QList<DavLock> DavLockManager::locksCovering(const QString &relative)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    QList<DavLock> out;
    for (const DavLock &l : m_locks)
        if (l.covers(relative))
            out.append(l);
    return out;
}

QList<DavLock> DavLockManager::locksWithin(const QString &relative)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    QList<DavLock> out;
    for (const DavLock &l : m_locks)
        if (isWithin(l.root, relative))
            out.append(l);
    return out;
}

DavLockManager::AddResult DavLockManager::add(DavLock &lock)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    int ofClient = 0;
    for (const DavLock &l : m_locks) {
        // Two locks overlap if the existing one covers the new root, or the new lock has infinite
        // depth and the existing one sits inside its subtree. Shared locks may overlap; any
        // exclusive lock involved makes it a conflict.
        const bool overlaps = l.covers(lock.root) || (lock.infinite && isWithin(l.root, lock.root));
        if (overlaps && (l.exclusive || lock.exclusive))
            return AddResult::Conflict;
        ofClient += l.client == lock.client;
    }
    // Conflicts are reported before the limits, because the loop returns on the first conflict; at
    // this point ofClient counts every lock of the same client address.
    if (ofClient >= kMaxLocksPerClient || m_locks.size() >= size_t(kMaxLocks))
        return AddResult::TooMany;
    lock.token = newToken();
    // With a timeout of 0, the expiry is simply now, but purgeExpired() ignores it.
    lock.expires = QDateTime::currentDateTimeUtc().addSecs(lock.timeoutSeconds);
    m_locks.push_back(lock);
    return AddResult::Added;
}

bool DavLockManager::refresh(const QString &token, const QString &relative, qint64 timeoutSeconds, DavLock *out)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    for (DavLock &l : m_locks) {
        // Renews the first lock with this token that applies to the path; a depth-infinity lock
        // can be refreshed from any path below its root.
        if (l.token == token && l.covers(relative)) {
            l.timeoutSeconds = timeoutSeconds;
            l.expires = QDateTime::currentDateTimeUtc().addSecs(timeoutSeconds);
            if (out)
                *out = l;
            return true;
        }
    }
    return false;
}

bool DavLockManager::remove(const QString &token, const QString &relative)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    const auto it = std::find_if(m_locks.begin(), m_locks.end(),
                                 [&](const DavLock &l) { return l.token == token && l.covers(relative); });
    if (it == m_locks.end())
        return false;
    m_locks.erase(it);
    return true;
}

// Used after a delete or move has taken the subtree away. It drops every lock rooted in the
// subtree, whether or not it has expired.
void DavLockManager::removeWithin(const QString &relative)
{
    std::lock_guard guard(m_mutex);
    m_locks.erase(
        std::remove_if(m_locks.begin(), m_locks.end(), [&](const DavLock &l) { return isWithin(l.root, relative); }),
        m_locks.end());
}

QString DavLockManager::newToken()
{
    // A fresh random UUID, written without braces, becomes the opaquelocktoken URI.
    return QStringLiteral("opaquelocktoken:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace http
