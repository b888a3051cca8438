#include "WebDavCloudServer.h"

#include "CloudPath.h"
#include "LineJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>

#include <set>
#include <unistd.h>

namespace platform {

namespace {

const QString kMeta = QStringLiteral(".cloud-drive");
const QString kVersions = QStringLiteral(".cloud-drive/versions");
const QString kUploads = QStringLiteral(".cloud-drive/uploads");
const QString kContainers = QStringLiteral(".cloud-drive/containers");
const QString kOtherPrefix = QStringLiteral("o:");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

bool isInside(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Names of other versions: "<ms>~<0|1>~<device as hex>".
bool isVersionFileName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,16}~[01]~[0-9a-f]{0,256}$"));
    return re.match(name).hasMatch();
}

bool isVersionsKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{40}$"));
    return re.match(key).hasMatch();
}

ServerVersion versionFromName(const QString &key, const QString &name, qint64 size)
{
    const QStringList parts = name.split(QLatin1Char('~'));
    ServerVersion v;
    v.version = kOtherPrefix + key + QLatin1Char('/') + name;
    v.size = size;
    v.modified = QDateTime::fromMSecsSinceEpoch(parts.value(0).toLongLong(), Qt::UTC);
    v.unresolved = parts.value(1) == QLatin1String("1");
    v.device = QString::fromUtf8(QByteArray::fromHex(parts.value(2).toLatin1()));
    return v;
}

// The container folder's identifier ("iCloud~a~b" -> "iCloud.a.b"); empty
// when the folder is not one of a valid container.
QString identifierOfFolder(const QString &folder)
{
    QString id = folder;
    id.replace(QLatin1Char('~'), QLatin1Char('.'));
    if (!CloudPath::containerProblem(id).isEmpty() || CloudPath::folderForIdentifier(id) != folder)
        return {};
    return id;
}

bool sameVersions(const QList<ServerVersion> &a, const QList<ServerVersion> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].version != b[i].version || a[i].unresolved != b[i].unresolved)
            return false;
    return true;
}

Error error(int code, const QString &text) { return Error::make(Error::CocoaDomain, code, text); }

} // namespace

WebDavCloudServer::WebDavCloudServer(const Options &options)
    : m_options(options), m_client(std::make_unique<DavClient>(options.url, options.user, options.password))
{
    loadCache();
}

WebDavCloudServer::~WebDavCloudServer()
{
    std::lock_guard lock(m_mutex);
    m_uploads.clear();
    saveCacheLocked();
}

QString WebDavCloudServer::versionsKey(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

Error WebDavCloudServer::httpError(const DavResponse &r, const QString &what) const
{
    if (r.status == 0)
        return error(Error::FileReadUnknown, QStringLiteral("%1: the server %2 could not be reached (%3).")
                                                 .arg(what, m_client->base().toDisplayString(QUrl::RemoveUserInfo),
                                                      r.error));
    if (r.status == 401 || r.status == 403)
        return error(Error::FileWriteNoPermission,
                     QStringLiteral("%1: the server refused the user name or password (%2).").arg(what).arg(r.status));
    if (r.status == 404)
        return error(Error::FileNoSuchFile, QStringLiteral("%1: not on the server.").arg(what));
    if (r.status == 412)
        return error(Error::FileWriteUnknown, QStringLiteral("%1: changed on the server meanwhile.").arg(what));
    return error(Error::FileWriteUnknown, QStringLiteral("%1: the server answered %2.").arg(what).arg(r.status));
}

// --- the cache of the last walk ---

void WebDavCloudServer::loadCache()
{
    std::lock_guard lock(m_mutex);
    m_seq = nowMs() * 1000; // above any cursor a lost cache could have handed out
    if (m_options.cacheFolder.isEmpty())
        return;
    LineJournal::read(m_options.cacheFolder + QStringLiteral("/walk"), 0, [this](const QStringList &r) {
        if (r.value(0) == QLatin1String("S")) {
            m_seq = std::max(m_seq, r.value(1).toLongLong());
        } else if (r.value(0) == QLatin1String("I") && r.size() >= 7 && CloudPath::isValid(r[1])) {
            ServerItem it;
            it.path = r[1];
            it.isDirectory = r[2] == QLatin1String("1");
            it.version = r[3];
            it.size = r[4].toLongLong();
            it.created = QDateTime::fromMSecsSinceEpoch(r[5].toLongLong(), Qt::UTC);
            it.modified = QDateTime::fromMSecsSinceEpoch(r[6].toLongLong(), Qt::UTC);
            m_snap.items[it.path] = it;
            if (!it.isDirectory)
                m_pathOfVersion.insert(it.version, it.path);
        } else if (r.value(0) == QLatin1String("C") && r.size() >= 3) {
            m_snap.containers.append({r[1], r[2]});
        }
    });
    m_firstSeq = m_seq;
}

void WebDavCloudServer::saveCacheLocked()
{
    if (m_options.cacheFolder.isEmpty() || !m_cacheDirty)
        return;
    QDir().mkpath(m_options.cacheFolder);
    QSaveFile f(m_options.cacheFolder + QStringLiteral("/walk"));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(LineJournal::encode({QStringLiteral("S"), QString::number(m_seq)}));
    for (const ServerContainer &c : std::as_const(m_snap.containers))
        f.write(LineJournal::encode({QStringLiteral("C"), c.identifier, c.displayName}));
    for (const auto &[path, it] : m_snap.items)
        f.write(LineJournal::encode({QStringLiteral("I"), path, it.isDirectory ? QStringLiteral("1") : QStringLiteral("0"),
                                     it.version, QString::number(it.size),
                                     QString::number(it.created.toMSecsSinceEpoch()),
                                     QString::number(it.modified.toMSecsSinceEpoch())}));
    if (f.commit())
        m_cacheDirty = false;
}

// --- walking the share ---

QList<ServerVersion> WebDavCloudServer::listVersions(const QString &key, QString *errorText)
{
    QList<DavEntry> entries;
    const DavResponse r = m_client->propfind(kVersions + QLatin1Char('/') + key, 1, &entries);
    QList<ServerVersion> out;
    if (r.status != 207) {
        if (r.status != 404 && errorText)
            *errorText = r.error.isEmpty() ? QString::number(r.status) : r.error;
        return out;
    }
    for (const DavEntry &e : std::as_const(entries)) {
        const QString name = e.href.section(QLatin1Char('/'), -1);
        if (!e.isCollection && isVersionFileName(name))
            out.append(versionFromName(key, name, e.size));
    }
    std::sort(out.begin(), out.end(), [](const ServerVersion &a, const ServerVersion &b) { return a.version < b.version; });
    return out;
}

bool WebDavCloudServer::walk(Snapshot *out, QString *errorText)
{
    QStringList queue{QString()};
    QStringList containerFolders;
    while (!queue.isEmpty()) {
        const QString folder = queue.takeFirst();
        QList<DavEntry> entries;
        const DavResponse r = m_client->propfind(folder, 1, &entries);
        if (r.status != 207) {
            *errorText = r.status ? QStringLiteral("listing answered %1").arg(r.status) : r.error;
            return false;
        }
        for (const DavEntry &e : std::as_const(entries)) {
            if (e.href == folder || !(folder.isEmpty() || isInside(e.href, folder)))
                continue;
            const QString name = e.href.section(QLatin1Char('/'), -1);
            if (name.startsWith(QLatin1Char('.')) || e.href.mid(folder.isEmpty() ? 0 : folder.size() + 1).contains('/'))
                continue;
            if (folder.isEmpty()) {
                if (e.isCollection && !identifierOfFolder(name).isEmpty()) {
                    containerFolders << name;
                    out->tops.insert(name);
                    queue << name;
                }
                continue; // only container folders live at the top
            }
            if (!CloudPath::isValid(e.href))
                continue;
            ServerItem it;
            it.path = e.href;
            it.isDirectory = e.isCollection;
            it.version = e.etag;
            it.size = e.isCollection ? 0 : e.size;
            it.modified = e.modified;
            it.created = e.created.isValid() ? e.created : e.modified;
            if (e.isCollection)
                queue << e.href;
            else if (it.version.isEmpty())
                it.version = QStringLiteral("m%1-%2").arg(e.modified.toMSecsSinceEpoch()).arg(e.size);
            out->items[it.path] = it;
        }
    }
    std::sort(containerFolders.begin(), containerFolders.end());
    return readNames(containerFolders, out, errorText) && readVersions(out, errorText);
}

bool WebDavCloudServer::readNames(const QStringList &containerFolders, Snapshot *out, QString *errorText)
{
    Q_UNUSED(errorText); // a missing list of names leaves the identifiers' last parts
    out->containers.clear();
    QHash<QString, QString> names;
    QByteArray text;
    const DavResponse cr = m_client->get(kContainers, 0, -1, &text);
    if (cr.ok())
        for (const QByteArray &line : text.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 2)
                names.insert(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]));
        }
    for (const QString &folder : std::as_const(containerFolders)) {
        const QString id = identifierOfFolder(folder);
        out->containers.append({id, names.value(id, id.section(QLatin1Char('.'), -1))});
    }
    return true;
}

bool WebDavCloudServer::readVersions(Snapshot *out, QString *errorText)
{
    out->versions.clear();
    QList<DavEntry> keys;
    const DavResponse vr = m_client->propfind(kVersions, 1, &keys);
    if (vr.status == 207) {
        for (const DavEntry &e : std::as_const(keys)) {
            const QString key = e.href.section(QLatin1Char('/'), -1);
            if (!e.isCollection || !isVersionsKey(key))
                continue;
            QString err;
            const QList<ServerVersion> list = listVersions(key, &err);
            if (!err.isEmpty()) {
                *errorText = err;
                return false;
            }
            if (!list.isEmpty())
                out->versions.insert(key, list);
        }
    } else if (vr.status != 404) {
        *errorText = vr.status ? QStringLiteral("listing answered %1").arg(vr.status) : vr.error;
        return false;
    }
    for (auto &[path, it] : out->items)
        if (!it.isDirectory)
            it.others = out->versions.value(versionsKey(path));
    return true;
}

WebDavCloudServer::SyncOutcome WebDavCloudServer::syncReport(Snapshot *out, QString *errorText)
{
    QString token;
    {
        std::lock_guard lock(m_mutex);
        token = m_syncToken;
        if (!token.isEmpty())
            *out = m_snap;
    }
    static const QByteArray props = "<D:prop><D:resourcetype/><D:getetag/><D:getcontentlength/>"
                                    "<D:getlastmodified/><D:creationdate/></D:prop>";
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                            token.toHtmlEscaped().toUtf8() + "</D:sync-token><D:sync-level>infinite</D:sync-level>" +
                            props + "</D:sync-collection>";
    const DavResponse r = m_client->request(
        "REPORT", QString(), {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}}, body);
    if (r.status == 0 || r.status >= 500 || r.status == 401) {
        if (r.status == 501 && token.isEmpty())
            return SyncOutcome::Unsupported;
        *errorText = r.status ? QStringLiteral("the sync report answered %1").arg(r.status) : r.error;
        return SyncOutcome::Failed;
    }
    if (r.status != 207) {
        if (token.isEmpty())
            return SyncOutcome::Unsupported; // no sync-collection here: walk instead
        // The token is no longer valid: start over from nothing.
        {
            std::lock_guard lock(m_mutex);
            m_syncToken.clear();
        }
        *out = Snapshot{};
        return syncReport(out, errorText);
    }
    QString newToken;
    const QList<DavEntry> entries = DavClient::parseMultistatus(r.body, *m_client, &newToken);
    if (newToken.isEmpty())
        return SyncOutcome::Unsupported;
    const bool full = token.isEmpty();
    QSet<QString> versionKeys;
    bool namesChanged = full;
    for (const DavEntry &e : entries) {
        if (e.href.isEmpty())
            continue;
        if (e.href.startsWith(kMeta + QLatin1Char('/'))) {
            if (e.href == kContainers)
                namesChanged = true;
            else if (e.href.startsWith(kVersions + QLatin1Char('/')))
                versionKeys.insert(e.href.section(QLatin1Char('/'), 2, 2));
            continue;
        }
        const QStringList parts = e.href.split(QLatin1Char('/'));
        if (std::any_of(parts.begin(), parts.end(), [](const QString &p) { return p.startsWith(QLatin1Char('.')); }))
            continue;
        if (e.removed) {
            out->items.erase(e.href);
            for (auto itr = out->items.lower_bound(e.href + QLatin1Char('/'));
                 itr != out->items.end() && isInside(itr->first, e.href);)
                itr = out->items.erase(itr);
            if (parts.size() == 1)
                out->tops.remove(e.href);
            continue;
        }
        if (parts.size() == 1) {
            if (e.isCollection && !identifierOfFolder(e.href).isEmpty())
                out->tops.insert(e.href);
            continue;
        }
        if (!out->tops.contains(parts.first()) && !identifierOfFolder(parts.first()).isEmpty())
            out->tops.insert(parts.first()); // a report may name the members before their folder
        if (!CloudPath::isValid(e.href))
            continue;
        ServerItem it;
        it.path = e.href;
        it.isDirectory = e.isCollection;
        it.version = e.etag;
        it.size = e.isCollection ? 0 : e.size;
        it.modified = e.modified;
        it.created = e.created.isValid() ? e.created : e.modified;
        if (!e.isCollection && it.version.isEmpty())
            it.version = QStringLiteral("m%1-%2").arg(e.modified.toMSecsSinceEpoch()).arg(e.size);
        out->items[it.path] = it;
    }
    // Members of a container folder that went away went with it.
    for (auto itr = out->items.begin(); itr != out->items.end();)
        itr = out->tops.contains(itr->first.section(QLatin1Char('/'), 0, 0)) ? std::next(itr) : out->items.erase(itr);
    if (namesChanged || out->containers.size() != out->tops.size()) {
        QStringList folders = out->tops.values();
        std::sort(folders.begin(), folders.end());
        if (!readNames(folders, out, errorText))
            return SyncOutcome::Failed;
    }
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
            if (list.isEmpty())
                out->versions.remove(key);
            else
                out->versions.insert(key, list);
        }
        for (auto &[path, it] : out->items)
            if (!it.isDirectory)
                it.others = out->versions.value(versionsKey(path));
    }
    out->syncToken = newToken;
    return SyncOutcome::Done;
}

void WebDavCloudServer::addChangeLocked(ServerChange::Kind kind, const QString &path, const QString &to)
{
    m_changes.append({++m_seq, kind, path, to});
    m_cacheDirty = true;
}

void WebDavCloudServer::applyWalk(Snapshot &&fresh)
{
    std::lock_guard lock(m_mutex);
    const auto &old = m_snap.items;
    QStringList added, changed, removed;
    for (const auto &[path, it] : fresh.items) {
        auto o = old.find(path);
        if (o == old.end())
            added << path;
        else if (o->second.version != it.version || o->second.isDirectory != it.isDirectory ||
                 !sameVersions(o->second.others, it.others))
            changed << path;
    }
    for (const auto &[path, it] : old)
        if (!fresh.items.count(path))
            removed << path;
    // A file that left one place and turned up at another with the same ETag moved.
    QHash<QString, QString> goneByTag;
    QSet<QString> ambiguous;
    for (const QString &p : std::as_const(removed)) {
        const ServerItem &it = old.at(p);
        if (it.isDirectory || it.version.isEmpty())
            continue;
        if (goneByTag.contains(it.version))
            ambiguous.insert(it.version);
        goneByTag.insert(it.version, p);
    }
    QList<QPair<QString, QString>> moves;
    QSet<QString> movedFrom, movedTo;
    for (const QString &p : std::as_const(added)) {
        const ServerItem &it = fresh.items.at(p);
        if (it.isDirectory || ambiguous.contains(it.version) || !goneByTag.contains(it.version))
            continue;
        const QString from = goneByTag.take(it.version);
        moves.append({from, p});
        movedFrom.insert(from);
        movedTo.insert(p);
    }
    const bool containersChanged = [&] {
        if (fresh.containers.size() != m_snap.containers.size())
            return true;
        for (int i = 0; i < fresh.containers.size(); ++i)
            if (fresh.containers[i].identifier != m_snap.containers[i].identifier ||
                fresh.containers[i].displayName != m_snap.containers[i].displayName)
                return true;
        return false;
    }();
    m_syncToken = fresh.syncToken;
    m_snap = std::move(fresh);
    m_pathOfVersion.clear();
    for (const auto &[path, it] : m_snap.items)
        if (!it.isDirectory)
            m_pathOfVersion.insert(it.version, path);
    if (containersChanged)
        addChangeLocked(ServerChange::Containers, {});
    QStringList upserts = added + changed;
    std::sort(upserts.begin(), upserts.end());
    for (const QString &p : std::as_const(upserts))
        if (!movedTo.contains(p) || !sameVersions({}, m_snap.items.at(p).others))
            addChangeLocked(ServerChange::Changed, p);
    for (const auto &[from, to] : std::as_const(moves))
        addChangeLocked(ServerChange::Moved, from, to);
    std::sort(removed.begin(), removed.end());
    for (const QString &p : std::as_const(removed))
        if (!movedFrom.contains(p))
            addChangeLocked(ServerChange::Deleted, p);
    m_walked = true;
    saveCacheLocked();
}

bool WebDavCloudServer::refresh()
{
    std::lock_guard walking(m_walkMutex);
    Snapshot fresh;
    QString err;
    {
        std::lock_guard lock(m_mutex);
        m_lastWalkMs = nowMs();
    }
    bool useReport;
    {
        std::lock_guard lock(m_mutex);
        useReport = !m_reportUnsupported;
    }
    if (useReport) {
        switch (syncReport(&fresh, &err)) {
        case SyncOutcome::Done:
            applyWalk(std::move(fresh));
            return true;
        case SyncOutcome::Failed:
            qWarning("[webdav] could not read the changes of the share: %s", qPrintable(err));
            return false;
        case SyncOutcome::Unsupported: {
            std::lock_guard lock(m_mutex);
            m_reportUnsupported = true; // this server is walked from now on
            fresh = Snapshot{};
            break;
        }
        }
    }
    if (!walk(&fresh, &err)) {
        qWarning("[webdav] could not list the share: %s", qPrintable(err));
        return false;
    }
    applyWalk(std::move(fresh));
    return true;
}

Error WebDavCloudServer::check()
{
    QList<DavEntry> entries;
    const DavResponse r = m_client->propfind(QString(), 0, &entries);
    if (r.status == 207)
        return {};
    return httpError(r, QStringLiteral("The share"));
}

void WebDavCloudServer::ensureWalked()
{
    bool due;
    {
        std::lock_guard lock(m_mutex);
        due = !m_walked && nowMs() - m_lastWalkMs >= std::min(m_options.pollIntervalMs, 1000);
    }
    if (due)
        refresh();
}

qint64 WebDavCloudServer::changesSince(qint64 cursor, QList<ServerChange> *changes)
{
    bool due;
    {
        std::lock_guard lock(m_mutex);
        due = !m_walked || nowMs() - m_lastWalkMs >= m_options.pollIntervalMs;
    }
    if (due)
        refresh();
    std::lock_guard lock(m_mutex);
    if (cursor < m_firstSeq) {
        // The reader's cursor is older than anything known here: everything is news.
        if (m_walked || !m_snap.items.empty()) {
            changes->append({m_seq, ServerChange::Containers, {}, {}});
            for (const auto &[path, it] : m_snap.items)
                changes->append({m_seq, ServerChange::Changed, path, {}});
        }
        for (const ServerChange &c : std::as_const(m_changes))
            if (c.kind == ServerChange::Deleted || c.kind == ServerChange::Moved)
                changes->append(c);
        return m_seq;
    }
    auto first = std::upper_bound(m_changes.cbegin(), m_changes.cend(), cursor,
                                  [](qint64 c, const ServerChange &ch) { return c < ch.sequence; });
    for (auto itr = first; itr != m_changes.cend(); ++itr)
        changes->append(*itr);
    return m_seq;
}

std::optional<ServerItem> WebDavCloudServer::item(const QString &path)
{
    ensureWalked();
    std::lock_guard lock(m_mutex);
    auto itr = m_snap.items.find(path);
    if (itr == m_snap.items.end())
        return std::nullopt;
    return itr->second;
}

QList<ServerItem> WebDavCloudServer::items(const QString &prefix)
{
    ensureWalked();
    std::lock_guard lock(m_mutex);
    QList<ServerItem> out;
    for (auto itr = m_snap.items.lower_bound(prefix); itr != m_snap.items.end() && itr->first.startsWith(prefix); ++itr)
        out.append(itr->second);
    return out;
}

QList<ServerContainer> WebDavCloudServer::containers()
{
    ensureWalked();
    std::lock_guard lock(m_mutex);
    return m_snap.containers;
}

Error WebDavCloudServer::ensureFolder(const QString &davPath)
{
    QString sofar;
    for (const QString &part : davPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += (sofar.isEmpty() ? QString() : QStringLiteral("/")) + part;
        {
            std::lock_guard lock(m_mutex);
            auto itr = m_snap.items.find(sofar);
            if ((itr != m_snap.items.end() && itr->second.isDirectory) || m_knownFolders.contains(sofar))
                continue;
        }
        const DavResponse r = m_client->request("MKCOL", sofar);
        if (!r.ok() && r.status != 405) // 405: it exists
            return httpError(r, sofar);
        if (sofar.startsWith(kMeta)) {
            std::lock_guard lock(m_mutex);
            m_knownFolders.insert(sofar);
        }
        if (CloudPath::isValid(sofar) && sofar.contains(QLatin1Char('/')))
            if (const auto it = statItem(sofar)) {
                std::lock_guard lock(m_mutex);
                if (!it->isDirectory)
                    return error(Error::FileWriteFileExists, QStringLiteral("A file exists at %1.").arg(sofar));
                storeLocked(*it);
            }
    }
    return {};
}

Error WebDavCloudServer::ensureParents(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? ensureFolder(path.left(slash)) : Error{};
}

Error WebDavCloudServer::addContainer(const ServerContainer &container)
{
    if (Error e = CloudPath::checkContainer(container.identifier))
        return e;
    const QString folder = CloudPath::folderForIdentifier(container.identifier);
    if (Error e = ensureFolder(folder))
        return e;
    if (Error e = ensureFolder(kMeta))
        return e;
    QByteArray text;
    const DavResponse g = m_client->get(kContainers, 0, -1, &text);
    if (!g.ok() && g.status != 404)
        return httpError(g, QStringLiteral("The list of containers"));
    QStringList lines;
    if (g.ok())
        for (const QByteArray &l : text.split('\n'))
            if (!l.isEmpty() && !l.startsWith(container.identifier.toUtf8() + '\t'))
                lines << QString::fromUtf8(l);
    QString name = container.displayName;
    name.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << container.identifier + QLatin1Char('\t') + name;
    const DavResponse p = m_client->request("PUT", kContainers, {}, (lines.join(QLatin1Char('\n')) + '\n').toUtf8());
    if (!p.ok())
        return httpError(p, QStringLiteral("The list of containers"));
    std::lock_guard lock(m_mutex);
    for (ServerContainer &c : m_snap.containers)
        if (c.identifier == container.identifier) {
            c.displayName = name;
            return {};
        }
    m_snap.containers.append({container.identifier, name});
    addChangeLocked(ServerChange::Containers, {});
    return {};
}

// --- content ---

QString WebDavCloudServer::pathOfVersion(const QString &version)
{
    std::lock_guard lock(m_mutex);
    return m_pathOfVersion.value(version);
}

Error WebDavCloudServer::readVersion(const QString &version, qint64 offset, qint64 maxBytes, QByteArray *data)
{
    const auto gone = [&] {
        return error(Error::FileReadUnknown, QStringLiteral("The version %1 is no longer on the server.").arg(version.left(60)));
    };
    if (version.startsWith(kOtherPrefix)) {
        const QString rest = version.mid(kOtherPrefix.size());
        const QString key = rest.section(QLatin1Char('/'), 0, 0), name = rest.section(QLatin1Char('/'), 1);
        if (!isVersionsKey(key) || !isVersionFileName(name))
            return gone();
        const DavResponse r = m_client->get(kVersions + QLatin1Char('/') + rest, offset, maxBytes, data);
        return r.ok() ? Error{} : (r.status == 404 ? gone() : httpError(r, QStringLiteral("A version")));
    }
    QString path = pathOfVersion(version);
    if (path.isEmpty())
        return gone();
    const DavResponse r = m_client->get(path, offset, maxBytes, data);
    if (r.status == 416 && offset > 0) {
        data->clear();
        return gone();
    }
    if (!r.ok())
        return r.status == 404 ? gone() : httpError(r, path);
    if (!r.etag.isEmpty() && r.etag != version) {
        data->clear(); // a newer content took its place: no mixing of the two
        return gone();
    }
    return {};
}

Error WebDavCloudServer::beginUpload(QString *token)
{
    if (Error e = ensureFolder(kUploads))
        return e;
    std::lock_guard lock(m_mutex);
    *token = QStringLiteral("%1-%2-%3")
                 .arg(::getpid())
                 .arg(++m_uploadCounter)
                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_uploads[*token] = m_client->startUpload(kUploads + QLatin1Char('/') + *token);
    return {};
}

Error WebDavCloudServer::writeUpload(const QString &token, const QByteArray &data)
{
    DavClient::Upload *up = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto itr = m_uploads.find(token);
        if (itr != m_uploads.end())
            up = itr->second.get();
    }
    if (!up)
        return error(Error::FileWriteUnknown, QStringLiteral("The upload is gone."));
    if (!up->write(data))
        return error(Error::FileWriteUnknown, QStringLiteral("The server stopped taking the upload."));
    return {};
}

void WebDavCloudServer::abortUpload(const QString &token)
{
    std::unique_ptr<DavClient::Upload> up;
    {
        std::lock_guard lock(m_mutex);
        auto itr = m_uploads.find(token);
        if (itr == m_uploads.end())
            return;
        up = std::move(itr->second);
        m_uploads.erase(itr);
    }
    up->abort();
    m_client->request("DELETE", kUploads + QLatin1Char('/') + token);
}

std::optional<ServerItem> WebDavCloudServer::statItem(const QString &path)
{
    QList<DavEntry> entries;
    if (m_client->propfind(path, 0, &entries).status != 207 || entries.isEmpty())
        return std::nullopt;
    const DavEntry &e = entries.first();
    ServerItem it;
    it.path = path;
    it.isDirectory = e.isCollection;
    it.version = e.etag;
    it.size = e.isCollection ? 0 : e.size;
    it.modified = e.modified;
    it.created = e.created.isValid() ? e.created : e.modified;
    return it;
}

void WebDavCloudServer::storeLocked(const ServerItem &item)
{
    ServerItem it = item;
    if (!it.isDirectory)
        it.others = m_snap.versions.value(versionsKey(it.path));
    auto old = m_snap.items.find(it.path);
    if (old != m_snap.items.end() && !old->second.isDirectory)
        m_pathOfVersion.remove(old->second.version);
    if (old != m_snap.items.end() && old->second.created.isValid())
        it.created = old->second.created;
    m_snap.items[it.path] = it;
    if (!it.isDirectory)
        m_pathOfVersion.insert(it.version, it.path);
    addChangeLocked(ServerChange::Changed, it.path);
}

void WebDavCloudServer::refreshVersions(const QString &path)
{
    const QString key = versionsKey(path);
    const QList<ServerVersion> list = listVersions(key);
    std::lock_guard lock(m_mutex);
    if (list.isEmpty())
        m_snap.versions.remove(key);
    else
        m_snap.versions.insert(key, list);
    auto itr = m_snap.items.find(path);
    if (itr != m_snap.items.end()) {
        itr->second.others = list;
        addChangeLocked(ServerChange::Changed, path);
    }
}

std::optional<ServerItem> WebDavCloudServer::known(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        auto itr = m_snap.items.find(path);
        if (itr != m_snap.items.end())
            return itr->second;
        if (m_walked)
            return std::nullopt;
    }
    return statItem(path); // nothing listed yet (a short-lived process): ask for this one item
}

QString WebDavCloudServer::etagOf(const QString &path)
{
    const auto it = known(path);
    return it ? it->version : QString();
}

CommitResult WebDavCloudServer::commitUpload(const QString &token, const QString &path, const QString &baseVersion,
                                             const QDateTime &modified, const QString &device)
{
    Q_UNUSED(modified); // the server keeps its own modification date
    CommitResult result;
    std::unique_ptr<DavClient::Upload> up;
    {
        std::lock_guard lock(m_mutex);
        auto itr = m_uploads.find(token);
        if (itr != m_uploads.end()) {
            up = std::move(itr->second);
            m_uploads.erase(itr);
        }
    }
    if (!up) {
        result.error = error(Error::FileWriteUnknown, QStringLiteral("The upload is gone."));
        return result;
    }
    const QString temp = kUploads + QLatin1Char('/') + token;
    const DavResponse put = up->finish();
    if (!put.ok()) {
        std::lock_guard lock(m_mutex);
        m_knownFolders.clear(); // one of them may have gone: make them again next time
        result.error = httpError(put, path);
        m_client->request("DELETE", temp);
        return result;
    }
    if ((result.error = CloudPath::check(path)) || (result.error = ensureParents(path))) {
        m_client->request("DELETE", temp);
        return result;
    }
    if (const auto it = known(path); it && it->isDirectory) {
        result.error = error(Error::FileWriteFileExists, QStringLiteral("A folder exists at %1.").arg(path));
        m_client->request("DELETE", temp);
        return result;
    }
    DavClient::Headers headers{{"Destination", m_client->url(path).toEncoded()}};
    if (baseVersion.isEmpty())
        headers.append(qMakePair(QByteArray("Overwrite"), QByteArray("F"))); // a new file: only while there is none
    else
        headers += m_client->ifEtag(path, baseVersion);
    const DavResponse mv = m_client->request("MOVE", temp, headers);
    if (mv.ok()) {
        const auto it = statItem(path);
        if (!it) {
            result.error = error(Error::FileReadUnknown, QStringLiteral("%1 vanished after the upload.").arg(path));
            return result;
        }
        std::lock_guard lock(m_mutex);
        storeLocked(*it);
        result.item = m_snap.items[path];
        return result;
    }
    if (mv.status != 412 && !(baseVersion.isEmpty() && mv.status == 409)) {
        result.error = httpError(mv, path);
        m_client->request("DELETE", temp);
        return result;
    }
    // Someone else's edit is current: ours becomes an unresolved other version.
    const QString key = versionsKey(path);
    const QString folder = kVersions + QLatin1Char('/') + key;
    const QString name = QStringLiteral("%1~1~%2").arg(nowMs()).arg(QString::fromLatin1(device.toUtf8().left(128).toHex()));
    if ((result.error = ensureFolder(folder))) {
        m_client->request("DELETE", temp);
        return result;
    }
    const DavResponse keep = m_client->request(
        "MOVE", temp, {{"Destination", m_client->url(folder + QLatin1Char('/') + name).toEncoded()}, {"Overwrite", "F"}});
    if (!keep.ok()) {
        result.error = httpError(keep, path);
        m_client->request("DELETE", temp);
        return result;
    }
    result.conflict = true;
    const auto current = statItem(path);
    refreshVersions(path);
    std::lock_guard lock(m_mutex);
    if (current)
        storeLocked(*current);
    result.item = m_snap.items[path];
    return result;
}

Error WebDavCloudServer::makeDirectory(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    return ensureFolder(path);
}

Error WebDavCloudServer::remove(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    const QString etag = etagOf(path);
    const DavResponse r = m_client->request("DELETE", path, etag.isEmpty() ? DavClient::Headers{} : m_client->ifEtag(path, etag));
    if (!r.ok())
        return httpError(r, path);
    m_client->request("DELETE", kVersions + QLatin1Char('/') + versionsKey(path));
    std::lock_guard lock(m_mutex);
    m_knownFolders.remove(kVersions + QLatin1Char('/') + versionsKey(path));
    for (auto itr = m_snap.items.lower_bound(path); itr != m_snap.items.end() && (itr->first == path || isInside(itr->first, path));) {
        m_pathOfVersion.remove(itr->second.version);
        itr = m_snap.items.erase(itr);
    }
    m_snap.versions.remove(versionsKey(path));
    addChangeLocked(ServerChange::Deleted, path);
    return {};
}

Error WebDavCloudServer::move(const QString &from, const QString &to)
{
    if (Error e = CloudPath::check(from))
        return e;
    if (Error e = CloudPath::check(to))
        return e;
    if (to == from || isInside(to, from))
        return error(Error::FileWriteUnknown, QStringLiteral("%1 cannot be moved into itself.").arg(from));
    if (Error e = ensureParents(to))
        return e;
    const QString etag = etagOf(from);
    DavClient::Headers headers{{"Destination", m_client->url(to).toEncoded()}, {"Overwrite", "F"}};
    if (!etag.isEmpty())
        headers += m_client->ifEtag(from, etag);
    const DavResponse r = m_client->request("MOVE", from, headers);
    if (!r.ok())
        return r.status == 412 && etag.isEmpty()
            ? error(Error::FileWriteFileExists, QStringLiteral("An item exists at %1.").arg(to))
            : httpError(r, from);
    // Other versions follow the file.
    {
        std::lock_guard lock(m_mutex);
        m_knownFolders.remove(kVersions + QLatin1Char('/') + versionsKey(from));
    }
    m_client->request("MOVE", kVersions + QLatin1Char('/') + versionsKey(from),
                      {{"Destination", m_client->url(kVersions + QLatin1Char('/') + versionsKey(to)).toEncoded()},
                       {"Overwrite", "T"}});
    std::lock_guard lock(m_mutex);
    std::vector<ServerItem> moved;
    for (auto itr = m_snap.items.lower_bound(from); itr != m_snap.items.end() && (itr->first == from || isInside(itr->first, from));) {
        moved.push_back(itr->second);
        m_pathOfVersion.remove(itr->second.version);
        itr = m_snap.items.erase(itr);
    }
    if (m_snap.versions.contains(versionsKey(from)))
        m_snap.versions.insert(versionsKey(to), m_snap.versions.take(versionsKey(from)));
    for (ServerItem &it : moved) {
        it.path = to + it.path.mid(from.size());
        it.others = m_snap.versions.value(versionsKey(it.path));
        m_snap.items[it.path] = it;
        if (!it.isDirectory)
            m_pathOfVersion.insert(it.version, it.path);
    }
    addChangeLocked(ServerChange::Moved, from, to);
    return {};
}

// --- other versions ---

Error WebDavCloudServer::addOtherVersion(const QString &path, const QByteArray &content, const QString &device,
                                         bool unresolved)
{
    if (Error e = CloudPath::check(path))
        return e;
    if (const auto it = known(path); !it || it->isDirectory)
        return error(Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    const QString folder = kVersions + QLatin1Char('/') + versionsKey(path);
    if (Error e = ensureFolder(folder))
        return e;
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("%1~%2~%3")
                             .arg(nowMs() * 100 + (counter++ % 100))
                             .arg(unresolved ? 1 : 0)
                             .arg(QString::fromLatin1(device.toUtf8().left(128).toHex()));
    const DavResponse r = m_client->request("PUT", folder + QLatin1Char('/') + name, {}, content);
    if (!r.ok())
        return httpError(r, path);
    refreshVersions(path);
    return {};
}

Error WebDavCloudServer::removeOtherVersions(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    const DavResponse r = m_client->request("DELETE", kVersions + QLatin1Char('/') + versionsKey(path));
    if (!r.ok() && r.status != 404)
        return httpError(r, path);
    {
        std::lock_guard lock(m_mutex);
        m_knownFolders.remove(kVersions + QLatin1Char('/') + versionsKey(path));
    }
    refreshVersions(path);
    return {};
}

Error WebDavCloudServer::setResolved(const QString &path, const QString &version)
{
    if (Error e = CloudPath::check(path))
        return e;
    const QString rest = version.mid(kOtherPrefix.size());
    const QString key = rest.section(QLatin1Char('/'), 0, 0), name = rest.section(QLatin1Char('/'), 1);
    if (!version.startsWith(kOtherPrefix) || key != versionsKey(path) || !isVersionFileName(name))
        return error(Error::FileNoSuchFile, QStringLiteral("No such version of %1.").arg(path));
    QStringList parts = name.split(QLatin1Char('~'));
    if (parts[1] == QLatin1String("1")) {
        parts[1] = QStringLiteral("0");
        const QString folder = kVersions + QLatin1Char('/') + key;
        const DavResponse r = m_client->request(
            "MOVE", folder + QLatin1Char('/') + name,
            {{"Destination", m_client->url(folder + QLatin1Char('/') + parts.join(QLatin1Char('~'))).toEncoded()},
             {"Overwrite", "F"}});
        if (!r.ok())
            return httpError(r, path);
    }
    refreshVersions(path);
    return {};
}

// --- links and rate ---

ShareLink WebDavCloudServer::shareLink(const QString &path, int validDays)
{
    if (!CloudPath::isValid(path) || !item(path))
        return {};
    // The share's own address; who may read it is the server's business.
    return {m_client->url(path), QDateTime::currentDateTimeUtc().addDays(validDays)};
}

Error WebDavCloudServer::resolveShareLink(const QUrl &url, QByteArray *content)
{
    const QString path = m_client->itemPath(url.path(QUrl::FullyDecoded));
    if (url.scheme() != m_client->base().scheme() || url.authority() != m_client->base().authority() ||
        path.isEmpty() || !CloudPath::isValid(path))
        return error(Error::FileNoSuchFile, QStringLiteral("Unknown share link."));
    const DavResponse r = m_client->get(path, 0, -1, content);
    return r.ok() ? Error{} : httpError(r, path);
}

qint64 WebDavCloudServer::transferRate()
{
    std::lock_guard lock(m_mutex);
    if (!m_options.rateFile.isEmpty()) {
        const QFileInfo info(m_options.rateFile);
        const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
        if (stamp != m_rateStamp) {
            m_rateStamp = stamp;
            QFile f(m_options.rateFile);
            m_rate = f.open(QIODevice::ReadOnly) ? std::max<qint64>(0, f.readAll().trimmed().toLongLong()) : 0;
        }
    }
    return m_rate;
}

Error WebDavCloudServer::setTransferRate(qint64 bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    m_rate = std::max<qint64>(0, bytesPerSecond);
    if (m_options.rateFile.isEmpty())
        return {};
    QSaveFile f(m_options.rateFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(m_rate)) < 0 || !f.commit())
        return error(Error::FileWriteUnknown, QStringLiteral("Could not keep the transfer rate."));
    m_rateStamp = QFileInfo(m_options.rateFile).lastModified();
    return {};
}

} // namespace platform
