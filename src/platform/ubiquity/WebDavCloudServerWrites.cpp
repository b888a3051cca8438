// WebDavCloudServer's writes and reads of content: downloads by range,
// uploads under a temporary name moved into place, folders, deletes, moves.
#include "WebDavCloudServer.h"

#include "WebDavCloudServerInternal.h"

#include <QRandomGenerator>

#include <unistd.h>

namespace platform {

using namespace webdav;

QList<ServerVersion> WebDavCloudServer::listVersions(const QString &key, QString *errorText)
{
    QList<DavEntry> entries;
    // A 404 means no versions folder and gives an empty list without error; other failures set
    // errorText, when given, to the client's error or else the status number.
    const DavResponse r = m_client->propfind(kVersions + QLatin1Char('/') + key, 1, &entries, kMaxVersionsPerItem + 1);
    QList<ServerVersion> out;
    if (r.status != 207) {
        if (r.status != 404 && errorText)
            *errorText = r.error.isEmpty() ? QString::number(r.status) : r.error;
        return out;
    }
    for (const DavEntry &e : std::as_const(entries)) {
        const QString name = e.href.section(QLatin1Char('/'), -1);
        // Subfolders and names not in the version format are skipped; the result is sorted by
        // identifier, the order sameVersions relies on.
        if (!e.isCollection && isVersionFileName(name))
            out.append(versionFromName(key, name, e.size));
    }
    std::sort(out.begin(), out.end(), [](const ServerVersion &a, const ServerVersion &b) { return a.version < b.version; });
    return out;
}

Error WebDavCloudServer::ensureFolder(const QString &davPath)
{
    QString sofar;
    // Each ancestor is handled in turn from the first segment down; e.g. "a/b/c" tries "a", then
    // "a/b", then "a/b/c".
    for (const QString &part : davPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += (sofar.isEmpty() ? QString() : QStringLiteral("/")) + part;
        {
            std::lock_guard lock(m_mutex);
            auto itr = m_snap.items.find(sofar);
            // A level is skipped if the snapshot already holds it as a folder or it is a metadata
            // folder made earlier; the lock is released before the request.
            if ((itr != m_snap.items.end() && itr->second.isDirectory) || m_knownFolders.contains(sofar))
                continue;
        }
        const DavResponse r = m_client->request("MKCOL", sofar);
        if (!r.ok() && r.status != 405) // 405: it exists
            return httpError(r, sofar);
        // Only metadata folders are remembered here, since walks and reports skip dot-named paths
        // and so leave them out of the snapshot.
        if (sofar.startsWith(kMeta)) {
            std::lock_guard lock(m_mutex);
            m_knownFolders.insert(sofar);
        }
        // A new folder inside a container is read back and stored, so the snapshot knows it before
        // the next walk; if a file turns out to be there, the call fails.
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
    // A path with no slash, such as a container folder, or one starting with a slash has no
    // parents to make.
    return slash > 0 ? ensureFolder(path.left(slash)) : Error{};
}

Error WebDavCloudServer::addContainer(const ServerContainer &container)
{
    if (Error e = CloudPath::checkContainer(container.identifier))
        return e;
    // The container's folder and the metadata folder are made first; then the list is read,
    // changed and written back whole.
    const QString folder = CloudPath::folderForIdentifier(container.identifier);
    if (Error e = ensureFolder(folder))
        return e;
    if (Error e = ensureFolder(kMeta))
        return e;
    QByteArray text;
    DavClient::Expect expect;
    expect.maxBytes = kMaxContainersFile;
    const DavResponse g = m_client->get(kContainers, 0, -1, &text, expect);
    if (!g.ok() && g.status != 404)
        return httpError(g, QStringLiteral("The list of containers"));
    QStringList lines;
    // The list is rewritten with any line for this identifier dropped and a new one appended, so a
    // display name can be changed; a 404 starts from an empty list.
    if (g.ok())
        for (const QByteArray &l : text.split('\n'))
            if (!l.isEmpty() && !l.startsWith(container.identifier.toUtf8() + '\t'))
                lines << QString::fromUtf8(l);
    QString name = container.displayName;
    // Tabs and line breaks would break the one-line, tab-separated format that readNames parses.
    name.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << container.identifier + QLatin1Char('\t') + name;
    const DavResponse p = m_client->request("PUT", kContainers, {}, (lines.join(QLatin1Char('\n')) + '\n').toUtf8());
    if (!p.ok())
        return httpError(p, QStringLiteral("The list of containers"));
    std::lock_guard lock(m_mutex);
    // A known container only takes the new name, with no change reported; a new one is appended
    // and a Containers change reported.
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

QString WebDavCloudServer::pathOfVersion(const QString &version, qint64 *size)
{
    std::lock_guard lock(m_mutex);
    // An empty path and a size of -1 come back when no item in the snapshot owns the version.
    const QString path = m_pathOfVersion.value(version);
    const auto itr = m_snap.items.find(path);
    *size = itr != m_snap.items.end() ? itr->second.size : -1;
    return path;
}

Error WebDavCloudServer::readVersion(const QString &version, qint64 offset, qint64 maxBytes, QByteArray *data)
{
    data->clear();
    const auto gone = [&] {
        // Not the version itself in the text: a server that changes it at every
        // listing would make every failure read as a new one.
        return error(Error::FileReadUnknown, QStringLiteral("The version listed is no longer on the server."));
    };
    DavClient::Expect expect;
    expect.maxBytes = maxBytes;
    QString path;
    // Other versions are read from their file in the versions tree, with the expected size taken
    // from the snapshot's list when found; current versions are read from the item's path with its
    // ETag expected.
    if (version.startsWith(kOtherPrefix)) {
        const QString rest = version.mid(kOtherPrefix.size());
        const QString key = rest.section(QLatin1Char('/'), 0, 0), name = rest.section(QLatin1Char('/'), 1);
        if (!isVersionsKey(key) || !isVersionFileName(name))
            return gone();
        {
            std::lock_guard lock(m_mutex);
            for (const ServerVersion &v : m_snap.versions.value(key))
                if (v.version == version)
                    expect.total = v.size;
        }
        path = kVersions + QLatin1Char('/') + rest;
    } else {
        path = pathOfVersion(version, &expect.total);
        if (path.isEmpty())
            return gone();
        expect.etag = version;
    }
    // A current version whose size the snapshot lacks or holds as negative is refused before any
    // request.
    if (expect.total < 0 && !version.startsWith(kOtherPrefix))
        return error(Error::FileReadCorruptFile, QStringLiteral("%1: the server listed a size that is not one.").arg(path));
    const DavResponse r = m_client->get(path, offset, maxBytes, data, expect);
    // A range past the end after part has been read means the file shrank, so it counts as gone.
    if (r.status == 416 && offset > 0)
        return gone();
    if (!r.ok())
        return r.status == 404 ? gone() : httpError(r, path);
    // Checked only when both the expected and the answered ETag are known.
    if (!expect.etag.isEmpty() && !r.etag.isEmpty() && r.etag != expect.etag) {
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
    // The upload stays under its token until commitUpload or abortUpload takes it out.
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
    // An unknown token, or one already committed or aborted, gives an error.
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
        // Taken out under the lock and aborted after it, so the network calls run without m_mutex;
        // the partial file is then deleted on the server, whatever its answer.
        up = std::move(itr->second);
        m_uploads.erase(itr);
    }
    up->abort();
    m_client->request("DELETE", kUploads + QLatin1Char('/') + token);
}

std::optional<ServerItem> WebDavCloudServer::statItem(const QString &path)
{
    std::optional<DavEntry> found;
    const DavResponse r = m_client->propfind(path, 0, [&](const DavEntry &e) {
        if (e.href == path) // a depth-0 answer that names other resources says nothing of this one
            found = e;
        return true;
    });
    // Any answer but 207, or one that does not name the path, gives no item.
    if (r.status != 207 || !found)
        return std::nullopt;
    return itemOf(*found);
}

void WebDavCloudServer::storeLocked(const ServerItem &item)
{
    ServerItem it = item;
    // A file's stored copy carries its other versions from the snapshot's lists.
    if (!it.isDirectory)
        it.others = m_snap.versions.value(versionsKey(it.path));
    auto old = m_snap.items.find(it.path);
    // The old version entry goes before the new one is added, so a changed ETag no longer points
    // here.
    if (old != m_snap.items.end() && !old->second.isDirectory)
        m_pathOfVersion.remove(old->second.version);
    // A known creation date is kept, since itemOf may have filled the new one from the
    // modification date.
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
    // Called without errorText, so a failed listing reads as no versions and clears the key.
    const QList<ServerVersion> list = listVersions(key);
    std::lock_guard lock(m_mutex);
    if (list.isEmpty())
        m_snap.versions.remove(key);
    else
        m_snap.versions.insert(key, list);
    // Only an item already in the snapshot takes the list and is reported as Changed.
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
        // After a walk the snapshot counts as complete, so an absent path is not asked for.
        if (m_walked)
            return std::nullopt;
    }
    return statItem(path); // nothing listed yet (a short-lived process): ask for this one item
}

QString WebDavCloudServer::etagOf(const QString &path)
{
    const auto it = known(path);
    // An empty ETag means unknown, and remove and move then send no ETag condition.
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
        // The upload is taken out of m_uploads first, so a second commit or an abort on the same
        // token finds nothing.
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
    // The path is checked only after the content is on the server, so each failure from here on
    // deletes the temporary file.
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
        // Read back from the server so the stored item carries the ETag the server gave the new
        // content.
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
    // A 412, or a 409 for a new file, is a conflict; any other failure deletes the temporary file
    // and returns.
    if (mv.status != 412 && !(baseVersion.isEmpty() && mv.status == 409)) {
        result.error = httpError(mv, path);
        m_client->request("DELETE", temp);
        return result;
    }
    // Someone else's edit is current: ours becomes an unresolved other version.
    const QString key = versionsKey(path);
    const QString folder = kVersions + QLatin1Char('/') + key;
    // Flag 1 for unresolved, and the device's UTF-8 bytes cut to 128 and hex-encoded, the format
    // isVersionFileName accepts.
    const QString name = QStringLiteral("%1~1~%2").arg(nowMs()).arg(QString::fromLatin1(device.toUtf8().left(128).toHex()));
    if ((result.error = ensureFolder(folder))) {
        m_client->request("DELETE", temp);
        return result;
    }
    // The uploaded content is moved, not copied, into the versions folder.
    const DavResponse keep = m_client->request(
        "MOVE", temp, {{"Destination", m_client->url(folder + QLatin1Char('/') + name).toEncoded()}, {"Overwrite", "F"}});
    if (!keep.ok()) {
        result.error = httpError(keep, path);
        m_client->request("DELETE", temp);
        return result;
    }
    result.conflict = true;
    // The current item is read and stored after the version list is refreshed, so it carries the
    // new unresolved version.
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
    // Missing parents are made too.
    return ensureFolder(path);
}

Error WebDavCloudServer::remove(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    const QString etag = etagOf(path);
    // The delete is made conditional on the known ETag when there is one.
    const DavResponse r = m_client->request("DELETE", path, etag.isEmpty() ? DavClient::Headers{} : m_client->ifEtag(path, etag));
    if (!r.ok())
        return httpError(r, path);
    // The versions folder goes too, whatever its answer; the snapshot then drops the path,
    // everything under it and their version entries.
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
    // E.g. moving "a" to "a/b" is refused, while moving "a" to "ab" is allowed.
    if (to == from || isInside(to, from))
        return error(Error::FileWriteUnknown, QStringLiteral("%1 cannot be moved into itself.").arg(from));
    if (Error e = ensureParents(to))
        return e;
    const QString etag = etagOf(from);
    // Overwrite F keeps an existing item at the target; with no known ETag a 412 is read as that
    // case.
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
    // The versions folder follows with Overwrite T, its answer unchecked; it was forgotten first
    // so ensureFolder makes it again if needed.
    m_client->request("MOVE", kVersions + QLatin1Char('/') + versionsKey(from),
                      {{"Destination", m_client->url(kVersions + QLatin1Char('/') + versionsKey(to)).toEncoded()},
                       {"Overwrite", "T"}});
    std::lock_guard lock(m_mutex);
    std::vector<ServerItem> moved;
    // The moved subtree is taken out and put back under the new prefix; e.g. moving "C/a" to "C/b"
    // turns "C/a/x" into "C/b/x".
    for (auto itr = m_snap.items.lower_bound(from); itr != m_snap.items.end() && (itr->first == from || isInside(itr->first, from));) {
        moved.push_back(itr->second);
        m_pathOfVersion.remove(itr->second.version);
        itr = m_snap.items.erase(itr);
    }
    // Only the moved path's own version list is re-keyed; each moved item then takes whatever list
    // is stored at its new key.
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

} // namespace platform
