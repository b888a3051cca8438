// WebDavCloudServer's other versions of files, share links and transfer rate.
#include "WebDavCloudServer.h"

#include "WebDavCloudServerInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

namespace platform {

using namespace webdav;

// --- other versions ---

Error WebDavCloudServer::addOtherVersion(const QString &path, const QByteArray &content, const QString &device,
                                         bool unresolved)
{
    if (Error e = CloudPath::check(path))
        return e;
    // known() asks the server when no walk has finished yet, so this works before the snapshot is
    // filled.
    if (const auto it = known(path); !it || it->isDirectory)
        return error(Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    // Each file's other versions live in a folder of their own under the versions tree, named by
    // versionsKey of the file's path.
    const QString folder = kVersions + QLatin1Char('/') + versionsKey(path);
    if (Error e = ensureFolder(folder))
        return e;
    // Multiplying the time by 100 and adding the counter modulo 100 keeps names made in the same
    // millisecond by this process apart for up to 100 calls; e.g. time 1700 with counter 7 gives
    // 170007.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("%1~%2~%3")
                             .arg(nowMs() * 100 + (counter++ % 100))
                             .arg(unresolved ? 1 : 0)
                             .arg(QString::fromLatin1(device.toUtf8().left(128).toHex()));
    const DavResponse r = m_client->request("PUT", folder + QLatin1Char('/') + name, {}, content);
    if (!r.ok())
        return httpError(r, path);
    // The versions folder is listed again so the snapshot and the file's item show the new entry.
    refreshVersions(path);
    return {};
}

Error WebDavCloudServer::removeOtherVersions(const QString &path)
{
    if (Error e = CloudPath::check(path))
        return e;
    const DavResponse r = m_client->request("DELETE", kVersions + QLatin1Char('/') + versionsKey(path));
    // A 404 means there were none, which counts as success.
    if (!r.ok() && r.status != 404)
        return httpError(r, path);
    {
        std::lock_guard lock(m_mutex);
        // Forgotten so that ensureFolder makes the folder again on the next addOtherVersion.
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
    // The identifier must be "o:<key>/<name>" with the key of this very path, so a version of
    // another file is refused.
    if (!version.startsWith(kOtherPrefix) || key != versionsKey(path) || !isVersionFileName(name))
        return error(Error::FileNoSuchFile, QStringLiteral("No such version of %1.").arg(path));
    QStringList parts = name.split(QLatin1Char('~'));
    // Resolving renames the file with its flag set to 0, e.g. "1700~1~ab" to "1700~0~ab"; an
    // already resolved version needs no request, and Overwrite F keeps an existing file of the
    // target name.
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
    // An invalid or unknown path gives an empty link.
    if (!CloudPath::isValid(path) || !item(path))
        return {};
    // The share's own address; who may read it is the server's business.
    return {m_client->url(path), QDateTime::currentDateTimeUtc().addDays(validDays)};
}

Error WebDavCloudServer::resolveShareLink(const QUrl &url, QByteArray *content)
{
    // The link must point into this share: the same scheme and authority as the client's base, and
    // a valid item path below it.
    const QString path = m_client->itemPath(url.path(QUrl::FullyDecoded));
    if (url.scheme() != m_client->base().scheme() || url.authority() != m_client->base().authority() ||
        path.isEmpty() || !CloudPath::isValid(path))
        return error(Error::FileNoSuchFile, QStringLiteral("Unknown share link."));
    DavClient::Expect expect;
    expect.maxBytes = kMaxShareContent;
    const DavResponse r = m_client->get(path, 0, -1, content, expect);
    return r.ok() ? Error{} : httpError(r, path);
}

qint64 WebDavCloudServer::transferRate()
{
    std::lock_guard lock(m_mutex);
    if (!m_options.rateFile.isEmpty()) {
        const QFileInfo info(m_options.rateFile);
        // The file's modification time decides when it is read again; a missing file gives an
        // invalid stamp, so its later creation is noticed. Unreadable or non-numeric content
        // counts as 0, as does a negative number.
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
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a reader
    // sees the old number or the new one.
    QSaveFile f(m_options.rateFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(m_rate)) < 0 || !f.commit())
        return error(Error::FileWriteUnknown, QStringLiteral("Could not keep the transfer rate."));
    // The stamp of this write is kept so transferRate does not read the value back.
    m_rateStamp = QFileInfo(m_options.rateFile).lastModified();
    return {};
}


} // namespace platform
