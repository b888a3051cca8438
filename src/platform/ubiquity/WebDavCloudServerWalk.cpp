// WebDavCloudServer's walks: the share listed folder by folder (or read from
// a sync report), each entry compared with the snapshot as it arrives, and
// only the difference kept and applied as changes.
#include "WebDavCloudServer.h"

#include "WebDavCloudServerInternal.h"

#include <QDebug>

#include <algorithm>

namespace platform {

using namespace webdav;

namespace {

constexpr size_t kNameSeed = 0x5bd1e995;

// Names are compared as 64-bit qHash values with a fixed seed, so a folder's member list costs 8
// bytes per entry rather than a string.
quint64 nameHash(const QString &name) { return quint64(qHash(name, kNameSeed)); }

} // namespace

ServerItem WebDavCloudServer::itemOf(const DavEntry &e) const
{
    ServerItem it;
    it.path = e.href;
    it.isDirectory = e.isCollection;
    it.version = e.etag;
    // Folders get size 0, so a size the server gives for a folder does not make it differ.
    it.size = e.isCollection ? 0 : e.size;
    it.modified = e.modified;
    // A missing creation date falls back to the modification date.
    it.created = e.created.isValid() ? e.created : e.modified;
    // Without an ETag a file's version is built from its modification time and size, e.g.
    // "m1700000000000-42", so a change in either still shows as a new version.
    if (!e.isCollection && it.version.isEmpty())
        it.version = QStringLiteral("m%1-%2").arg(e.modified.toMSecsSinceEpoch()).arg(e.size);
    return it;
}

bool WebDavCloudServer::differsLocked(const ServerItem &it) const
{
    const auto o = m_snap.items.find(it.path);
    // An item counts as changed if the snapshot lacks it or its version, kind or size differ; a
    // new modification date alone does not count.
    return o == m_snap.items.end() || o->second.version != it.version || o->second.isDirectory != it.isDirectory ||
        o->second.size != it.size;
}

bool WebDavCloudServer::countSeen(Delta *out, QString *errorText) const
{
    // Counts every entry kept across the whole walk or report; passing maxItems fails it, with the
    // message in errorText.
    if (++out->seen <= m_options.maxItems)
        return true;
    *errorText = QStringLiteral("the share holds more than %1 items").arg(m_options.maxItems);
    return false;
}

QStringList WebDavCloudServer::topsLocked() const
{
    QStringList tops;
    // After a top is taken, the search jumps to the first key not below the top followed by the
    // character after '/', which passes over its "top/..." entries. E.g. keys "A", "A/x", "A/y",
    // "B" give the tops A and B.
    for (auto itr = m_snap.items.begin(); itr != m_snap.items.end();) {
        const QString top = itr->first.section(QLatin1Char('/'), 0, 0);
        tops << top;
        itr = m_snap.items.lower_bound(top + QChar(u'/' + 1)); // past everything under it
    }
    return tops;
}

// --- walking ---

bool WebDavCloudServer::walk(Delta *out, QString *errorText)
{
    // Breadth-first from the share's root; listFolder appends subfolders to the queue, and any
    // failure ends the walk with nothing applied.
    std::deque<QString> queue{QString()};
    while (!queue.empty()) {
        const QString folder = queue.front();
        queue.pop_front();
        if (!listFolder(folder, out, &queue, errorText))
            return false;
    }
    // Sorted so the tops and the container list read from them keep a stable order, which
    // applyDelta's position-by-position container comparison depends on.
    std::sort(out->tops.begin(), out->tops.end());
    return readNames(out->tops, &out->containers, errorText) && readVersions(out, errorText);
}

bool WebDavCloudServer::listFolder(const QString &folder, Delta *out, std::deque<QString> *queue, QString *errorText)
{
    std::vector<quint64> seen; // the members' names, hashed: 8 bytes each
    QString problem;
    const DavResponse r = m_client->propfind(folder, 1, [&](const DavEntry &e) {
        // The folder's own entry and anything outside it are passed over; returning true keeps the
        // listing going, false stops it.
        if (e.href == folder || !(folder.isEmpty() || isInside(e.href, folder)))
            return true;
        const QString name = folder.isEmpty() ? e.href : e.href.mid(folder.size() + 1);
        // Only direct members are taken, and dot-named ones are ignored, which keeps the metadata
        // tree out of the items.
        if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            return true;
        if (folder.isEmpty()) { // only container folders live at the top
            // At the top only folders whose names map to a valid container identifier are taken,
            // each once; they become tops and are queued, up to kMaxContainers.
            if (e.isCollection && !identifierOfFolder(name).isEmpty() && !out->tops.contains(name)) {
                if (out->tops.size() >= kMaxContainers) {
                    problem = QStringLiteral("the share holds more than %1 container folders").arg(kMaxContainers);
                    return false;
                }
                out->tops << name;
                queue->push_back(name);
            }
            return true;
        }
        if (!CloudPath::isValid(e.href))
            return true;
        if (!countSeen(out, &problem))
            return false;
        // Every valid member's name is recorded, changed or not, so the removal pass below can
        // tell what still exists.
        seen.push_back(nameHash(name));
        ServerItem it = itemOf(e);
        if (it.isDirectory)
            queue->push_back(it.path);
        // m_mutex is taken per entry, only around the snapshot comparison.
        std::lock_guard lock(m_mutex);
        if (differsLocked(it))
            out->upserts.push_back(std::move(it));
        return true;
    });
    if (!problem.isEmpty()) {
        *errorText = problem;
        return false;
    }
    if (!folder.isEmpty() && (r.status == 404 || r.status == 403)) {
        // Listed by its parent but not listable itself (gone meanwhile, or
        // closed to us): what is known of it stays, the rest goes on.
        out->skipped.insert(folder);
        return true;
    }
    if (r.status != 207) {
        const QString what = folder.isEmpty() ? QStringLiteral("the share") : folder;
        *errorText = r.status ? QStringLiteral("listing %1 answered %2").arg(what).arg(r.status)
                              : QStringLiteral("listing %1: %2").arg(what, r.error);
        return false;
    }
    // Members the snapshot has and the listing had not are gone.
    std::sort(seen.begin(), seen.end());
    std::lock_guard lock(m_mutex);
    // At the root, a container folder the snapshot has but this listing did not name is removed
    // whole; applyDelta takes its members with it.
    if (folder.isEmpty()) {
        for (const QString &top : topsLocked())
            if (!out->tops.contains(top))
                out->removed << top;
        return true;
    }
    const QString from = folder + QLatin1Char('/');
    // Walks the snapshot's keys under "folder/", jumping past each member's insides, so only
    // direct members are checked against the hashed names.
    for (auto itr = m_snap.items.lower_bound(from); itr != m_snap.items.end() && itr->first.startsWith(from);) {
        const QString rest = itr->first.mid(from.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            itr = m_snap.items.lower_bound(from + rest.left(slash) + QChar(u'/' + 1)); // past that member's insides
            continue;
        }
        if (!std::binary_search(seen.begin(), seen.end(), nameHash(rest)))
            out->removed << itr->first;
        ++itr;
    }
    return true;
}

bool WebDavCloudServer::readNames(const QStringList &containerFolders, QList<ServerContainer> *out, QString *errorText)
{
    Q_UNUSED(errorText); // a missing or broken list of names leaves the identifiers' last parts
    out->clear();
    QHash<QString, QString> names;
    QByteArray text;
    DavClient::Expect expect;
    expect.maxBytes = kMaxContainersFile;
    // A missing or oversized list leaves the names empty; each line is "identifier<TAB>display
    // name", other shapes are skipped, and names are cut to 255 characters.
    const DavResponse cr = m_client->get(kContainers, 0, -1, &text, expect);
    if (cr.ok())
        for (const QByteArray &line : text.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 2)
                names.insert(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]).left(255));
        }
    for (const QString &folder : std::as_const(containerFolders)) {
        const QString id = identifierOfFolder(folder);
        // Without a listed name, the identifier's last dotted part is shown, e.g. "iCloud.a.b"
        // gives "b".
        out->append({id, names.value(id, id.section(QLatin1Char('.'), -1))});
    }
    return true;
}

bool WebDavCloudServer::readVersions(Delta *out, QString *errorText)
{
    out->versions.clear();
    // allVersions tells applyDelta the list is complete, so keys missing from it are cleared.
    out->allVersions = true;
    QStringList keys;
    QString problem;
    const DavResponse vr = m_client->propfind(kVersions, 1, [&](const DavEntry &e) {
        const QString key = e.href.section(QLatin1Char('/'), -1);
        // Only direct subfolders of the versions tree named as 40-digit hex keys are taken, and
        // each counts toward maxItems.
        if (e.isCollection && e.href == kVersions + QLatin1Char('/') + key && isVersionsKey(key)) {
            if (!countSeen(out, &problem))
                return false;
            keys << key;
        }
        return true;
    });
    if (!problem.isEmpty()) {
        *errorText = problem;
        return false;
    }
    // No versions tree yet means no other versions, not an error.
    if (vr.status == 404)
        return true;
    if (vr.status != 207) {
        *errorText = vr.status ? QStringLiteral("listing the versions answered %1").arg(vr.status) : vr.error;
        return false;
    }
    for (const QString &key : std::as_const(keys)) {
        QString err;
        const QList<ServerVersion> list = listVersions(key, &err);
        if (!err.isEmpty()) {
            *errorText = err;
            return false;
        }
        // Empty lists are left out; with allVersions set, applyDelta clears their keys.
        if (!list.isEmpty())
            out->versions.insert(key, list);
    }
    return true;
}

// --- sync reports ---

bool WebDavCloudServer::takeReportEntry(const DavEntry &e, bool full, Delta *out, QSet<QString> *tops,
                                        QSet<QString> *versionKeys, bool *namesChanged, std::vector<quint64> *seen)
{
    // Entries without a path are ignored.
    if (e.href.isEmpty())
        return true;
    // Changes inside the metadata tree only flag what to read again: the container list, or the
    // third path segment as a versions key, up to maxItems keys.
    if (e.href.startsWith(kMeta + QLatin1Char('/'))) {
        if (e.href == kContainers)
            *namesChanged = true;
        else if (e.href.startsWith(kVersions + QLatin1Char('/')) && versionKeys->size() < m_options.maxItems)
            versionKeys->insert(e.href.section(QLatin1Char('/'), 2, 2));
        return true;
    }
    const QStringList parts = e.href.split(QLatin1Char('/'));
    // Any dot-named segment hides the entry.
    if (std::any_of(parts.begin(), parts.end(), [](const QString &p) { return p.startsWith(QLatin1Char('.')); }))
        return true;
    // A removal is taken before the container check, and a removed top-level name stops being a
    // top; removals count toward maxItems too.
    if (e.removed) {
        out->removed << e.href;
        if (parts.size() == 1)
            tops->remove(e.href);
        return countSeen(out, &out->problem);
    }
    // Nothing outside a valid container folder is taken.
    if (identifierOfFolder(parts.first()).isEmpty())
        return true;
    if (parts.size() == 1) {
        if (e.isCollection && tops->size() < kMaxContainers)
            tops->insert(e.href);
        return true;
    }
    tops->insert(parts.first()); // a report may name the members before their folder
    // Passing kMaxContainers fails the whole report through out->problem, which syncReport checks
    // after the request.
    if (tops->size() > kMaxContainers) {
        out->problem = QStringLiteral("the share holds more than %1 container folders").arg(kMaxContainers);
        return false;
    }
    if (!CloudPath::isValid(e.href))
        return true;
    if (!countSeen(out, &out->problem))
        return false;
    // Only a full report records hashed full paths, since only then does an absent path mean a
    // gone one.
    if (full)
        seen->push_back(nameHash(e.href));
    ServerItem it = itemOf(e);
    std::lock_guard lock(m_mutex);
    if (differsLocked(it))
        out->upserts.push_back(std::move(it));
    return true;
}

WebDavCloudServer::SyncOutcome WebDavCloudServer::syncReport(Delta *out, QString *errorText)
{
    QString token;
    QSet<QString> tops;
    {
        std::lock_guard lock(m_mutex);
        token = m_syncToken;
        // With a token the known tops seed the set, since an incremental report names only what
        // changed; without one the set is built from the report alone.
        if (!token.isEmpty()) {
            const QStringList known = topsLocked();
            tops = QSet<QString>(known.begin(), known.end());
        }
    }
    static const QByteArray props = "<D:prop><D:resourcetype/><D:getetag/><D:getcontentlength/>"
                                    "<D:getlastmodified/><D:creationdate/></D:prop>";
    // The token is escaped into the XML body; an empty one asks for a full report.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                            token.toHtmlEscaped().toUtf8() + "</D:sync-token><D:sync-level>infinite</D:sync-level>" +
                            props + "</D:sync-collection>";
    const bool full = token.isEmpty();
    QSet<QString> versionKeys;
    // A full report always reads the container names again.
    bool namesChanged = full;
    std::vector<quint64> seen; // every path of a full report, hashed
    QString newToken;
    const DavResponse r = m_client->report(
        QString(), {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}}, body,
        [&](const DavEntry &e) { return takeReportEntry(e, full, out, &tops, &versionKeys, &namesChanged, &seen); },
        &newToken);
    if (!out->problem.isEmpty()) { // a limit was passed
        *errorText = out->problem;
        return SyncOutcome::Failed;
    }
    // No answer, a server error or 401 is a failure to retry later; a 501 to a full report means
    // the method is not supported.
    if (r.status == 0 || r.status >= 500 || r.status == 401) {
        if (r.status == 501 && full)
            return SyncOutcome::Unsupported;
        *errorText = r.status ? QStringLiteral("the sync report answered %1").arg(r.status) : r.error;
        return SyncOutcome::Failed;
    }
    if (r.status != 207) {
        if (full)
            return SyncOutcome::Unsupported; // no sync-collection here: walk instead
        // The token is no longer valid: start over from nothing.
        {
            std::lock_guard lock(m_mutex);
            m_syncToken.clear();
        }
        *out = Delta{};
        // With the token cleared this call asks for a full report, and a non-207 answer to that
        // returns Unsupported instead of recursing again.
        return syncReport(out, errorText);
    }
    // A 207 without a new token gives nothing to continue from, so the share is walked instead.
    if (newToken.isEmpty())
        return SyncOutcome::Unsupported;
    out->tops = tops.values();
    std::sort(out->tops.begin(), out->tops.end());
    {
        std::lock_guard lock(m_mutex);
        // Container folders that went away took their members with them; a
        // full report names everything there is, so what it left out is gone.
        for (const QString &top : topsLocked())
            if (!tops.contains(top))
                out->removed << top;
        if (full) {
            // E.g. a snapshot holding "C/a" and "C/b" under the reported top "C", with only "C/a"
            // named, gets "C/b" removed.
            std::sort(seen.begin(), seen.end());
            for (const auto &[path, it] : m_snap.items)
                if (tops.contains(path.section(QLatin1Char('/'), 0, 0)) &&
                    !std::binary_search(seen.begin(), seen.end(), nameHash(path)))
                    out->removed << path;
        }
        // Container names start from the snapshot and are read again only when flagged or when
        // their count no longer matches the tops.
        out->containers = m_snap.containers;
    }
    // Upserts whose container folder is not in the final set of tops, such as one removed later in
    // the same report, are dropped.
    std::erase_if(out->upserts, [&](const ServerItem &it) { return !tops.contains(it.path.section(QLatin1Char('/'), 0, 0)); });
    if (namesChanged || out->containers.size() != out->tops.size())
        readNames(out->tops, &out->containers, errorText);
    if (full) {
        if (!readVersions(out, errorText))
            return SyncOutcome::Failed;
    } else {
        for (const QString &key : std::as_const(versionKeys)) {
            if (!isVersionsKey(key))
                continue;
            QString err;
            const QList<ServerVersion> list = listVersions(key, &err);
            if (!err.isEmpty()) {
                *errorText = err;
                return SyncOutcome::Failed;
            }
            out->versions.insert(key, list); // empty: none left
        }
    }
    out->syncToken = newToken;
    return SyncOutcome::Done;
}

} // namespace platform
