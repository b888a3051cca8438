// WebDavCloudServer's refresh: when a walk runs, what it found applied to
// the snapshot as changes, and the back-off after a walk that failed.
#include "WebDavCloudServer.h"

#include "WebDavCloudServerInternal.h"

#include <QDebug>

namespace platform {

using namespace webdav;

void WebDavCloudServer::applyDelta(Delta &&d)
{
    // m_mutex is held for the whole merge, so readers that lock it see either the old snapshot or
    // the merged one, never removals without the matching upserts.
    std::lock_guard lock(m_mutex);
    auto &items = m_snap.items;
    // Sorted by path so that upserted() can test membership by binary search while the removals
    // are scanned.
    std::sort(d.upserts.begin(), d.upserts.end(), [](const ServerItem &a, const ServerItem &b) { return a.path < b.path; });
    const auto upserted = [&](const QString &path) {
        const auto itr = std::lower_bound(d.upserts.begin(), d.upserts.end(), path,
                                          [](const ServerItem &a, const QString &p) { return a.path < p; });
        return itr != d.upserts.end() && itr->path == path;
    };

    // What went, with what it held.
    std::vector<ServerItem> gone;
    QSet<QString> goneSet;
    // Each removed path takes itself and everything under it from the ordered map; a path the same
    // delta also upserts is being replaced, not lost, so it is skipped. goneSet drops duplicates
    // when both a removed folder and one of its members are listed.
    for (const QString &p : std::as_const(d.removed))
        for (auto itr = items.lower_bound(p); itr != items.end() && (itr->first == p || isInside(itr->first, p)); ++itr)
            if (!goneSet.contains(itr->first) && !upserted(itr->first)) {
                goneSet.insert(itr->first);
                gone.push_back(itr->second);
            }
    goneSet.clear();
    std::sort(gone.begin(), gone.end(), [](const ServerItem &a, const ServerItem &b) { return a.path < b.path; });

    // A file that left one place and turned up at another with the same ETag moved.
    QHash<QString, QString> goneByTag;
    QSet<QString> ambiguous;
    // An ETag found on two gone files is marked ambiguous and not used for a move, since its
    // source cannot be told; folders and files without a version are left out.
    for (const ServerItem &it : gone) {
        if (it.isDirectory || it.version.isEmpty())
            continue;
        if (goneByTag.contains(it.version))
            ambiguous.insert(it.version);
        goneByTag.insert(it.version, it.path);
    }
    QList<QPair<QString, QString>> moves;
    QSet<QString> movedFrom, movedTo;
    // A move is recognised only for a file path the snapshot did not have, whose ETag belongs to
    // one gone file; take() removes the tag so that no second new path can claim the same source.
    // Example: "C/a.txt" gone with tag "x" and new "C/b.txt" with tag "x" yield the move C/a.txt
    // to C/b.txt.
    for (const ServerItem &it : d.upserts) {
        if (goneByTag.isEmpty())
            break;
        if (it.isDirectory || items.count(it.path) || ambiguous.contains(it.version) || !goneByTag.contains(it.version))
            continue;
        const QString from = goneByTag.take(it.version);
        moves.append({from, it.path});
        movedFrom.insert(from);
        movedTo.insert(it.path);
    }

    // Identifier and display name are compared by position, so a reordered list also counts as a
    // change.
    const bool containersChanged = [&] {
        if (d.containers.size() != m_snap.containers.size())
            return true;
        for (int i = 0; i < d.containers.size(); ++i)
            if (d.containers[i].identifier != m_snap.containers[i].identifier ||
                d.containers[i].displayName != m_snap.containers[i].displayName)
                return true;
        return false;
    }();

    // Other versions: the keys whose lists differ.
    QSet<QString> changedKeys;
    auto setList = [&](const QString &key, const QList<ServerVersion> &list) {
        if (sameVersions(m_snap.versions.value(key), list))
            return;
        changedKeys.insert(key);
        if (list.isEmpty())
            m_snap.versions.remove(key);
        else
            m_snap.versions.insert(key, list);
    };
    // A walk lists every versions folder (allVersions), so keys it did not return are cleared; an
    // incremental report names only the keys it touched and leaves the rest alone.
    if (d.allVersions)
        for (const QString &key : m_snap.versions.keys())
            if (!d.versions.contains(key))
                setList(key, {});
    for (auto itr = d.versions.cbegin(); itr != d.versions.cend(); ++itr)
        setList(itr.key(), itr.value());
    m_snap.containers = d.containers;
    // An empty token, which a walk leaves, makes the next syncReport ask for a full report.
    m_syncToken = d.syncToken;
    if (containersChanged)
        addChangeLocked(ServerChange::Containers, {});

    // The snapshot takes the difference, item by item, so that what the walk
    // kept is handed over rather than copied.
    for (const ServerItem &it : gone) {
        // A version maps to this path only while the path still owns it; if the entry already
        // points at another path it stays.
        if (!it.isDirectory && m_pathOfVersion.value(it.version) == it.path)
            m_pathOfVersion.remove(it.version);
        items.erase(it.path);
    }
    while (!d.upserts.empty()) {
        ServerItem it = std::move(d.upserts.front());
        d.upserts.pop_front();
        auto old = items.find(it.path);
        // The replaced item's version entry goes only if it pointed here, so a tag now owned by
        // another path is kept.
        if (old != items.end() && !old->second.isDirectory && m_pathOfVersion.value(old->second.version) == it.path)
            m_pathOfVersion.remove(old->second.version);
        if (!it.isDirectory) {
            // Other versions come from the lists merged above, so items and version lists agree
            // once the merge is done.
            it.others = m_snap.versions.value(versionsKey(it.path));
            m_pathOfVersion.insert(it.version, it.path);
        }
        const QString path = it.path;
        // A moved file that has other versions is also reported as Changed, so its version list is
        // seen at the new path.
        const bool quietMove = movedTo.contains(path) && it.others.isEmpty(); // told as a move below
        items[path] = std::move(it);
        if (!quietMove)
            addChangeLocked(ServerChange::Changed, path);
    }
    // Files whose version lists changed without being in the delta take the new list and are
    // reported as Changed; files just upserted already carry it and are skipped by the comparison.
    if (!changedKeys.isEmpty())
        for (auto &[path, it] : items) {
            if (it.isDirectory || !changedKeys.contains(versionsKey(path)))
                continue;
            const QList<ServerVersion> list = m_snap.versions.value(versionsKey(path));
            if (sameVersions(it.others, list))
                continue; // came with the walk
            it.others = list;
            addChangeLocked(ServerChange::Changed, path);
        }
    for (const auto &[from, to] : std::as_const(moves))
        addChangeLocked(ServerChange::Moved, from, to);
    // Deletions are reported last, after moves, and the source of a move is not reported as
    // deleted.
    for (const ServerItem &it : gone)
        if (!movedFrom.contains(it.path))
            addChangeLocked(ServerChange::Deleted, it.path);
    m_walked = true;
    saveCacheLocked(false);
}

bool WebDavCloudServer::refreshDue()
{
    std::lock_guard lock(m_mutex);
    const qint64 now = nowMs();
    // After failures only the back-off time decides; otherwise a walk is due if none has finished
    // yet or the poll interval has passed since the last one started.
    if (m_failures > 0)
        return now >= m_retryAtMs;
    return !m_walked || now - m_lastWalkMs >= m_options.pollIntervalMs;
}

void WebDavCloudServer::noteRefresh(bool ok, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (ok) {
        if (m_failures > 0)
            qInfo("[webdav] the share can be listed again");
        m_failures = 0;
        m_loggedError.clear();
        return;
    }
    if (m_client->isCancelling())
        return; // stopped on purpose, not the server's fault
    ++m_failures;
    // Example: with a poll interval of 1000 ms the first failure waits 2000 ms, the second 4000,
    // and so on up to kMaxRetryDelayMs; the shift stops at 20 and the base is at least 100 ms.
    const qint64 base = std::max(m_options.pollIntervalMs, 100);
    const qint64 delay = std::min<qint64>(base << std::min(m_failures, 20), kMaxRetryDelayMs);
    m_retryAtMs = nowMs() + delay;
    if (errorText != m_loggedError) { // once, not at every try
        qWarning("[webdav] %s; trying again later (after %lld ms, then less often)", qPrintable(errorText),
                 static_cast<long long>(delay));
        m_loggedError = errorText;
    }
}

bool WebDavCloudServer::refresh()
{
    // m_walkMutex lets one refresh run at a time, while m_mutex is taken only briefly, so other
    // calls go on during the walk.
    std::lock_guard walking(m_walkMutex);
    bool useReport;
    {
        std::lock_guard lock(m_mutex);
        // Stamped at the start, so the poll interval counts from when this walk began.
        m_lastWalkMs = nowMs();
        useReport = !m_reportUnsupported;
    }
    Delta delta;
    QString err;
    if (useReport) {
        // Failed does not fall back to a walk; only Unsupported does, and it sets the flag that
        // makes later refreshes walk straight away.
        switch (syncReport(&delta, &err)) {
        case SyncOutcome::Done:
            applyDelta(std::move(delta));
            noteRefresh(true, {});
            return true;
        case SyncOutcome::Failed:
            noteRefresh(false, QStringLiteral("could not read the changes of the share: ") + err);
            return false;
        case SyncOutcome::Unsupported: {
            std::lock_guard lock(m_mutex);
            m_reportUnsupported = true; // this server is walked from now on
            // The report may have filled part of the delta before it turned out unsupported, so
            // the walk starts from an empty one.
            delta = Delta{};
            break;
        }
        }
    }
    if (!walk(&delta, &err)) {
        noteRefresh(false, QStringLiteral("could not list the share: ") + err);
        return false;
    }
    // Skipped folders are logged only when the set changes, with their count and one of them cut
    // to 200 characters.
    if (delta.skipped != m_loggedSkips) {
        if (!delta.skipped.isEmpty())
            qWarning("[webdav] folders of the share that could not be listed are left as they were: %lld (%s)",
                     static_cast<long long>(delta.skipped.size()), qPrintable(delta.skipped.values().first().left(200)));
        m_loggedSkips = delta.skipped;
    }
    applyDelta(std::move(delta));
    noteRefresh(true, {});
    return true;
}

Error WebDavCloudServer::check()
{
    QList<DavEntry> entries;
    // Depth 0 on the share's root; only a 207 multistatus counts as reachable.
    const DavResponse r = m_client->propfind(QString(), 0, &entries, 16);
    if (r.status == 207)
        return {};
    return httpError(r, QStringLiteral("The share"));
}

} // namespace platform
