/*
 * Serves web archives to the web engine from memory under the handler's own scheme, and limits
 * what pages may request. add gives each archive a random token as its host and computes a served
 * path for each resource. It also rewrites absolute addresses inside text resources so they point
 * into the archive, and stores each content type and its bytes in a per-token map. requestStarted
 * looks up the token, checks the initiator and method, and replies with the stored bytes. remove
 * drops a token, after which its requests fail as not found.
 */
#include "WebArchiveSchemeHandler.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>

namespace {

QString originOf(const QUrl &url)
{
    QString o = url.scheme().toLower() + QLatin1String("://") + url.host(QUrl::FullyEncoded).toLower();
    if (url.port() != -1)
        o += QLatin1Char(':') + QString::number(url.port());
    return o;
}

QString keyOf(const QString &path, const QUrl &url)
{
    QString key = path.isEmpty() ? QStringLiteral("/") : path;
    if (url.hasQuery())
        key += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return key;
}

// Decides which resources get their addresses rewritten. Matching is by substring, so
// "image/svg+xml" counts as text.
bool isText(const QString &mime)
{
    const QString m = mime.toLower();
    return m.startsWith(QLatin1String("text/")) || m.contains(QLatin1String("javascript")) ||
           m.contains(QLatin1String("xml")) || m.contains(QLatin1String("json"));
}

// Only tokens and the characters a MIME type or charset name may hold go into a header.
QByteArray headerSafe(const QString &s)
{
    // Every other character is dropped, including ';', spaces and line breaks, so "text/html; x"
    // becomes "text/htmlx".
    QByteArray out;
    for (const QChar c : s)
        if (c.isLetterOrNumber() || QStringLiteral("+-./_").contains(c))
            out += char(c.toLatin1());
    return out;
}

} // namespace

QByteArray WebArchiveSchemeHandler::scheme() { return QByteArrayLiteral("brevane-archive"); }

WebArchiveSchemeHandler::WebArchiveSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

WebArchiveSchemeHandler::~WebArchiveSchemeHandler() = default;

QUrl WebArchiveSchemeHandler::add(const WebArchive &archive)
{
    // Two 64-bit system random values, each written as 16 zero-padded hex digits, make the
    // 32-character host token.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    const QString token = QString::number(a, 16).rightJustified(16, QLatin1Char('0')) +
                          QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
    const QString base = QString::fromLatin1(scheme()) + QLatin1String("://") + token;
    const QString mainOrigin = originOf(archive.mainResource.url);

    auto site = std::make_shared<Site>();
    const QList<const WebResource *> resources = archive.allResources();
    // Absolute addresses in text resources that must point into the archive:
    // the main resource's origin, and each resource of another origin.
    QList<std::pair<QByteArray, QByteArray>> rewrites;
    rewrites.append({mainOrigin.toUtf8() + '/', base.toUtf8() + '/'});
    QHash<const WebResource *, QString> paths;
    for (const WebResource *r : resources) {
        QString path = r->url.path(QUrl::FullyEncoded);
        if (originOf(r->url) != mainOrigin) {
            QString hostPart = r->url.host(QUrl::FullyEncoded).toLower();
            if (r->url.port() != -1)
                hostPart += QLatin1Char(':') + QString::number(r->url.port());
            path = QLatin1String("/~") + r->url.scheme().toLower() + QLatin1Char('/') + hostPart +
                   (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
            QUrl original = r->url;
            original.setFragment({});
            rewrites.append({original.toString(QUrl::FullyEncoded).toUtf8(), (base + keyOf(path, r->url)).toUtf8()});
        }
        paths.insert(r, path);
    }
    // This second pass runs after every rewrite pair is known, so each text resource gets all of
    // them.
    for (const WebResource *r : resources) {
        const QString key = keyOf(paths.value(r), r->url);
        if (site->byPath.contains(key))
            continue; // the first one wins: the main resource over a copy of it
        Served served;
        QString mime = r->mimeType;
        // A missing type defaults to HTML only for the main resource.
        if (mime.isEmpty())
            mime = r == &archive.mainResource ? QStringLiteral("text/html") : QStringLiteral("application/octet-stream");
        served.contentType = headerSafe(mime);
        if (!r->textEncodingName.isEmpty())
            served.contentType += ";charset=" + headerSafe(r->textEncodingName);
        served.data = r->data;
        if (isText(mime))
            for (const auto &[from, to] : rewrites)
                served.data.replace(from, to);
        site->byPath.insert(key, served);
    }
    m_sites.insert(token, site);
    // The returned address is the base plus the main resource's own path and query.
    return QUrl(base + keyOf(paths.value(&archive.mainResource), archive.mainResource.url));
}

void WebArchiveSchemeHandler::remove(const QUrl &url)
{
    // The host of any address under the scheme is the token, so any of an archive's addresses
    // removes the whole archive.
    if (url.scheme() == QLatin1String(scheme()))
        m_sites.remove(url.host());
}

bool WebArchiveSchemeHandler::serves(const QUrl &url) const
{
    return url.scheme() == QLatin1String(scheme()) && m_sites.contains(url.host());
}

void WebArchiveSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    // The site is held through a shared pointer, so this copy stays usable even if the token is
    // removed meanwhile.
    const auto site = m_sites.value(url.host());
    if (!site) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Only the archive's own pages, or the browser itself, may read it.
    const QUrl initiator = job->initiator();
    // An empty initiator is taken to be the browser itself. Any other origin, including another
    // archive's token, is denied.
    if (!initiator.isEmpty() &&
        (initiator.scheme() != QLatin1String(scheme()) || initiator.host() != url.host())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = url.path(QUrl::FullyEncoded);
    // Tries the path with its query first, then the path alone, so "/a.css?v=2" is still found
    // when the resource was stored without a query.
    auto it = site->byPath.constFind(keyOf(path, url));
    if (it == site->byPath.constEnd())
        it = site->byPath.constFind(path.isEmpty() ? QStringLiteral("/") : path);
    if (it == site->byPath.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is parented to the job, so it is freed together with the job.
    auto *buffer = new QBuffer(job);
    buffer->setData(it->data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(it->contentType, buffer);
}

namespace {

// Whether `path` is inside `folder` once links and "..", "." are resolved.
bool insideFolder(const QString &path, const QString &folder)
{
    // canonicalFilePath is empty for a missing file, so requests for nonexistent paths are refused
    // as well.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty())
        return false;
    // The added trailing slash keeps "/home/a/pics2" from counting as inside "/home/a/pics".
    return real == root || real.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

void WebArchiveSchemeHandler::OfflineInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl first = info.firstPartyUrl();
    if (first.isLocalFile()) {
        // A page from a file reads the files of its own folder (its pictures
        // and styles) and nothing else on the disk.
        const QUrl url = info.requestUrl();
        // Top-level navigation and requests that are not for files are not restricted here.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !url.isLocalFile())
            return;
        // The allowed folder is the folder holding the page's own file.
        if (!insideFolder(url.toLocalFile(), QFileInfo(first.toLocalFile()).absolutePath()))
            info.block(true);
        return;
    }
    // Pages of any other scheme are not filtered.
    if (first.scheme() != QLatin1String(scheme()))
        return;
    // The person may follow a link out of the archive; the archive's own
    // requests stay inside it.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    const QUrl url = info.requestUrl();
    // Requests to the same archive token pass.
    if (url.scheme() == QLatin1String(scheme()) && url.host() == first.host())
        return;
    // data and blob addresses involve no network fetch, so they pass.
    if (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("blob"))
        return;
    // Everything else is blocked, including the network and other archives' tokens.
    info.block(true);
}
