#include "DavLockManager.h"

#include <QUuid>

#include <algorithm>

namespace http {

bool DavLock::covers(const QString &relative) const
{
    if (relative == root)
        return true;
    if (!infinite)
        return false;
    return root == QLatin1String("/") || relative.startsWith(root + QLatin1Char('/'));
}

static bool isWithin(const QString &relative, const QString &root)
{
    return relative == root || root == QLatin1String("/") || relative.startsWith(root + QLatin1Char('/'));
}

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

bool DavLockManager::add(DavLock &lock)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    for (const DavLock &l : m_locks) {
        const bool overlaps = l.covers(lock.root) || (lock.infinite && isWithin(l.root, lock.root));
        if (overlaps && (l.exclusive || lock.exclusive))
            return false;
    }
    lock.token = newToken();
    lock.expires = QDateTime::currentDateTimeUtc().addSecs(lock.timeoutSeconds);
    m_locks.push_back(lock);
    return true;
}

bool DavLockManager::refresh(const QString &token, const QString &relative, qint64 timeoutSeconds, DavLock *out)
{
    std::lock_guard guard(m_mutex);
    purgeExpired();
    for (DavLock &l : m_locks) {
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

void DavLockManager::removeWithin(const QString &relative)
{
    std::lock_guard guard(m_mutex);
    m_locks.erase(std::remove_if(m_locks.begin(), m_locks.end(),
                                 [&](const DavLock &l) { return isWithin(l.root, relative); }),
                  m_locks.end());
}

QString DavLockManager::newToken()
{
    return QStringLiteral("opaquelocktoken:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DavIfHeader DavIfHeader::parse(const QByteArray &text)
{
    DavIfHeader h;
    h.m_present = !text.trimmed().isEmpty();
    if (!h.m_present)
        return h;
    QByteArray tag;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == ',' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    auto fail = [&] {
        h.m_malformed = true;
        h.m_lists.clear();
        return h;
    };
    while (true) {
        skipSpace();
        if (i >= n)
            break;
        if (text[i] == '<') { // resource tag
            const qsizetype end = text.indexOf('>', i);
            if (end < 0)
                return fail();
            tag = text.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (text[i] != '(')
            return fail();
        ++i;
        List list;
        list.resource = tag;
        while (true) {
            skipSpace();
            if (i >= n)
                return fail();
            if (text[i] == ')') {
                ++i;
                break;
            }
            Condition c;
            if (text.mid(i, 3).compare("Not", Qt::CaseInsensitive) == 0) {
                c.negated = true;
                i += 3;
                skipSpace();
            }
            if (i < n && text[i] == '<') {
                const qsizetype end = text.indexOf('>', i);
                if (end < 0)
                    return fail();
                c.value = text.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
            } else if (i < n && text[i] == '[') {
                const qsizetype end = text.indexOf(']', i);
                if (end < 0)
                    return fail();
                c.isEtag = true;
                c.value = text.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
            } else {
                return fail();
            }
            list.conditions.append(c);
        }
        if (list.conditions.isEmpty())
            return fail();
        h.m_lists.append(list);
    }
    if (h.m_lists.isEmpty())
        return fail();
    return h;
}

QSet<QString> DavIfHeader::tokens() const
{
    QSet<QString> out;
    for (const List &l : m_lists)
        for (const Condition &c : l.conditions)
            if (!c.isEtag && !c.negated)
                out.insert(QString::fromUtf8(c.value));
    return out;
}

bool DavIfHeader::evaluate(const QString &requestResource, const std::function<QByteArray(const QString &)> &etagOf,
                           const std::function<bool(const QString &, const QString &)> &tokenApplies,
                           const std::function<QString(const QByteArray &)> &resolveTag) const
{
    if (!m_present)
        return true;
    if (m_malformed)
        return false;
    for (const List &l : m_lists) {
        const QString resource = l.resource.isEmpty() ? requestResource : resolveTag(l.resource);
        if (resource.isEmpty())
            continue;
        bool holds = true;
        for (const Condition &c : l.conditions) {
            bool match;
            if (c.isEtag) {
                QByteArray want = c.value;
                if (want.startsWith("W/"))
                    want = want.mid(2);
                match = etagOf(resource) == want;
            } else {
                match = tokenApplies(QString::fromUtf8(c.value), resource);
            }
            if (match == c.negated) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

} // namespace http
