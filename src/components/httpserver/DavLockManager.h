#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace http {

struct DavLock {
    QString token;          // "opaquelocktoken:<uuid>"
    QString root;           // decoded relative path of the locked resource ("/" or "/a/b")
    bool exclusive = true;
    bool infinite = false;  // depth infinity (collections)
    QByteArray ownerXml;    // content of the owner element, self-contained XML
    qint64 timeoutSeconds = 0; // 0 = infinite
    QDateTime expires;

    bool covers(const QString &relative) const;
};

// The write locks of one server, in memory. Expired locks vanish on the next
// look-up. Thread-safe.
class DavLockManager {
public:
    // Locks that apply to `relative`: on it, or depth-infinity locks above it.
    QList<DavLock> locksCovering(const QString &relative);
    // Locks rooted at `relative` or anywhere below it.
    QList<DavLock> locksWithin(const QString &relative);
    // Adds a new lock unless it conflicts; answers the granted lock.
    bool add(DavLock &lock);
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

/*
 * The If request header of WebDAV: lists of conditions (lock tokens and entity
 * tags, each possibly negated), untagged (about the request's resource) or
 * tagged with a resource. The header holds when any list holds; a list holds
 * when all its conditions hold.
 */
class DavIfHeader {
public:
    struct Condition {
        bool negated = false;
        bool isEtag = false;
        QByteArray value; // token without <>, or the quoted entity tag
    };
    struct List {
        QByteArray resource; // encoded path of the tag; empty when untagged
        QList<Condition> conditions;
    };

    // Parses the header; `tagPath` turns a tag (absolute URL or path) into an
    // encoded path on this server (empty when it names another server).
    static DavIfHeader parse(const QByteArray &text);

    bool present() const { return m_present; }
    bool malformed() const { return m_malformed; }
    const QList<List> &lists() const { return m_lists; }
    // Every lock token named anywhere in the header.
    QSet<QString> tokens() const;

    // `etagOf` and `tokenApplies` answer about a resource given as decoded
    // relative path; `resolveTag` maps a tag to such a path (empty = not ours).
    bool evaluate(const QString &requestResource, const std::function<QByteArray(const QString &)> &etagOf,
                  const std::function<bool(const QString &token, const QString &resource)> &tokenApplies,
                  const std::function<QString(const QByteArray &tag)> &resolveTag) const;

private:
    bool m_present = false;
    bool m_malformed = false;
    QList<List> m_lists;
};

} // namespace http
