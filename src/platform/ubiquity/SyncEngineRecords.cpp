// The sync engine's records: the in-memory map, its state journal and the
// observers told of changed paths.
#include "SyncEngine.h"

#include "CloudPath.h"
#include "LineJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace platform {

// Takes no lock, so it is meant for the engine thread, which does all writing; the pointer lasts
// until erase removes that entry, and a later store of the same path changes what it points at.
const SyncItem *SyncEngine::find(const QString &path) const
{
    auto itr = m_items.find(path);
    return itr == m_items.end() ? nullptr : &itr->second;
}

// The write is under m_mutex so readers on other threads get a whole record; a persistent store
// queues the path for flushState and withdraws a queued forget, so whichever of store and erase
// came last decides the journal line.
void SyncEngine::store(const SyncItem &item, bool persistent)
{
    {
        std::lock_guard lock(m_mutex);
        m_items[item.path] = item;
    }
    if (persistent) {
        m_toPersist.insert(item.path);
        m_toForget.remove(item.path);
    }
    changed(item.path);
}

// Drops the record together with the engine's own bookkeeping for it (pending transfer check,
// back-off) and queues a "U" line so a reload drops it too.
void SyncEngine::erase(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.erase(path);
    }
    m_toPersist.remove(path);
    m_toForget.insert(path);
    m_pending.remove(path);
    m_retries.remove(path);
    changed(path);
}

std::optional<SyncItem> SyncEngine::item(const QString &relativePath) const
{
    std::lock_guard lock(m_mutex);
    auto itr = m_items.find(relativePath);
    if (itr == m_items.end())
        return std::nullopt;
    return itr->second;
}

QList<SyncItem> SyncEngine::items(const QString &prefix) const
{
    std::lock_guard lock(m_mutex);
    QList<SyncItem> out;
    // lower_bound lands on the first key not below the prefix; keys sharing a prefix sort together
    // from there, so the loop stops at the first key without it; the match is on plain characters,
    // so "a/b" also takes "a/bc".
    for (auto itr = m_items.lower_bound(prefix); itr != m_items.end() && itr->first.startsWith(prefix); ++itr)
        out.append(itr->second);
    return out;
}

int SyncEngine::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_items.size());
}

void SyncEngine::changed(const QString &path)
{
    // m_changedSet keeps each path once per batch while m_changed keeps the order in which paths
    // were first noted.
    if (!m_changedSet.contains(path)) {
        m_changedSet.insert(path);
        m_changed.append(path);
    }
}

void SyncEngine::flushObservers()
{
    if (m_changed.isEmpty())
        return;
    // The batch is copied and cleared before any observer runs, so paths noted later go to the
    // next batch; observers are called in id order while m_observerMutex is held.
    const QStringList paths = m_changed;
    m_changed.clear();
    m_changedSet.clear();
    std::lock_guard lock(m_observerMutex);
    for (auto &[id, observer] : m_observers)
        observer(paths);
}

int SyncEngine::addObserver(Observer observer)
{
    std::lock_guard lock(m_observerMutex);
    // Ids start at 1 and count up, so an id is not handed out twice by one engine.
    const int id = m_nextObserver++;
    m_observers[id] = std::move(observer);
    return id;
}

void SyncEngine::removeObserver(int id)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(id);
}

void SyncEngine::setAccountObserver(std::function<void()> observer) { m_accountObserver = std::move(observer); }

void SyncEngine::loadState()
{
    const QString path = m_stateFolder + QStringLiteral("/state.log");
    qint64 lines = 0;
    std::map<QString, SyncItem> items;
    // Replays state.log from the start: "S" sets a record (skipped when its path is invalid), "U"
    // removes one, "K" and "Q" restore the change cursor and the request-journal offset; a later
    // line overrides an earlier one.
    LineJournal::read(path, 0, [&](const QStringList &r) {
        ++lines;
        const QString op = r.value(0);
        if (op == QLatin1String("S")) {
            SyncItem it = SyncItem::decode(r);
            if (CloudPath::isValid(it.path))
                items[it.path] = it;
        } else if (op == QLatin1String("U")) {
            items.erase(r.value(1));
        } else if (op == QLatin1String("K")) {
            m_cursor = r.value(1).toLongLong();
        } else if (op == QLatin1String("Q")) {
            m_requestOffset = r.value(1).toLongLong();
        }
    });
    {
        std::lock_guard lock(m_mutex);
        m_items = std::move(items);
    }
    // The pending set is rebuilt from the records: items with unsent edits or a requested download
    // are looked at again by the transfer scheduler.
    m_pending.clear();
    for (const auto &[p, it] : m_items)
        if (it.dirty || it.downloadRequested)
            m_pending.insert(p);
    // Rewrite the journal when it carries much more history than state.
    if (lines > qint64(m_items.size()) * 2 + 1000) {
        // Compaction starts past twice the record count plus 1000 lines, e.g. 10,000 records at
        // 21,001 lines; the compact copy is written to state.log.new and renamed over the journal,
        // so a crash leaves one whole file, and if either step fails the old journal and line
        // count stay.
        QList<QStringList> records;
        for (const auto &[p, it] : m_items)
            records.append(it.encode());
        records.append({QStringLiteral("K"), QString::number(m_cursor)});
        records.append({QStringLiteral("Q"), QString::number(m_requestOffset)});
        const QString tmp = path + QStringLiteral(".new");
        QFile::remove(tmp);
        if (LineJournal::append(tmp, 0, records) >= 0 &&
            ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0)
            lines = records.size();
    }
    m_stateLines = lines;
    // Upload snapshots of an earlier run are stale; download parts are resumed.
    QDir staging(m_stateFolder + QStringLiteral("/staging"));
    // Only "up-" files go; every other staging file is left so a download can resume from it.
    for (const QString &name : staging.entryList(QDir::Files))
        if (name.startsWith(QLatin1String("up-")))
            staging.remove(name);
}

void SyncEngine::flushState()
{
    if (m_toPersist.isEmpty() && m_toForget.isEmpty())
        return;
    // One batch: forgets first, then the current record of each persisted path (a path with no
    // record adds nothing), then cursor and offset, so every batch ends with both; it is appended
    // at the file's current size and the queues are cleared whatever the write returned.
    QList<QStringList> records;
    for (const QString &p : std::as_const(m_toForget))
        records.append({QStringLiteral("U"), p});
    for (const QString &p : std::as_const(m_toPersist))
        if (const SyncItem *it = find(p))
            records.append(it->encode());
    records.append({QStringLiteral("K"), QString::number(m_cursor)});
    records.append({QStringLiteral("Q"), QString::number(m_requestOffset)});
    const QString path = m_stateFolder + QStringLiteral("/state.log");
    const qint64 end = LineJournal::append(path, QFileInfo(path).size(), records);
    if (end < 0)
        qWarning() << "[sync] could not write the state journal";
    m_stateLines += records.size();
    m_toPersist.clear();
    m_toForget.clear();
}
} // namespace platform
