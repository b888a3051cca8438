#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace http {

struct DavLock {
    QString token; // "opaquelocktoken:<uuid>"
    QString root;  // decoded relative path of the locked resource ("/" or "/a/b")
    bool exclusive = true;
    bool infinite = false;     // depth infinity (collections)
    QByteArray ownerXml;       // content of the owner element, self-contained XML
    qint64 timeoutSeconds = 0; // 0 = infinite
    QDateTime expires;
    QByteArray client; // address of the client that took it

    bool covers(const QString &relative) const;
};

// The write locks of one server, in memory. Expired locks vanish on the next
// look-up. The table is bounded per client address and in all, since every
// lock is kept until it expires. Thread-safe.
class DavLockManager {
public:
    static constexpr int kMaxLocksPerClient = 100;
    static constexpr int kMaxLocks = 1000;
    // The owner element is kept with the lock and repeated in every answer.
    static constexpr qsizetype kMaxOwnerLength = 4096;

    enum class AddResult {
        Added,
        Conflict,
        TooMany
    };

    // Locks that apply to `relative`: on it, or depth-infinity locks above it.
    QList<DavLock> locksCovering(const QString &relative);
    // Locks rooted at `relative` or anywhere below it.
    QList<DavLock> locksWithin(const QString &relative);
    // Adds a new lock unless it conflicts or the table is full; fills in the
    // token and expiry of the granted lock.
    AddResult add(DavLock &lock);
    // Renews a lock identified by token that applies to `relative`.
    bool refresh(const QString &token, const QString &relative, qint64 timeoutSeconds, DavLock *out);
    // Removes the lock with that token when it applies to `relative`.
    bool remove(const QString &token, const QString &relative);
    void removeWithin(const QString &relative);

    static QString newToken();

private:
    void purgeExpired();

    std::mutex m_mutex;
    std::vector<DavLock> m_locks;
};

} // namespace http
