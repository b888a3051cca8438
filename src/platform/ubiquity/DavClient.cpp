/*
 * Runs blocking WebDAV requests through pooled libcurl easy handles. Every request goes through
 * perform(): it takes a handle from the idle pool, prepare() resets it, configures it and binds
 * the Exchange callbacks, then curl runs it and the handle goes back to the pool. request(), get()
 * and listing() differ mainly in the body function they set on the Exchange: keeping a bounded
 * copy, checking a ranged read through DavGetReader, or streaming XML into DavMultistatus. The
 * cancel flag is shared across threads, and the mutex guards the handle pool and the remembered
 * authentication schemes.
 */
#include "DavClient.h"

#include "DavClientExchange.h"
#include "DavGetReader.h"

#include <QCoreApplication>
#include <QThread>
#include <QMutexLocker>

#include <curl/curl.h>

#include <atomic>

namespace platform {

namespace {

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurl()
{
    // A function-local static runs curl_global_init once, when the first client is constructed,
    // and the language makes that first initialisation thread-safe.
    static CurlInit init;
}

// Counts requests started on the GUI thread by all clients together; requestsOnMainThread() reads
// it.
std::atomic<int> g_mainThreadRequests{0};

// What an error answer may leave in memory; the rest is not read.
constexpr qint64 kErrorBodyKept = 64 * 1024;

int defaultPort(const QString &scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

} // namespace

DavClient::DavClient(const QUrl &base, const QString &user, const QString &password, const Limits &limits)
    : m_base(base), m_user(user.toUtf8()), m_password(password.toUtf8()), m_limits(limits)
{
    ensureCurl();
    m_basePath = m_base.path(QUrl::FullyDecoded);
    // The trailing slash makes itemPath()'s prefix test match whole components: base "/dav/" is
    // not a prefix of "/davx/a/".
    if (!m_basePath.endsWith(QLatin1Char('/')))
        m_basePath += QLatin1Char('/');
    m_base.setPath(m_basePath);
}

DavClient::~DavClient()
{
    // Only idle pooled handles are cleaned up here.
    for (void *h : std::as_const(m_idle))
        curl_easy_cleanup(static_cast<CURL *>(h));
}

QUrl DavClient::url(const QString &path) const
{
    // Each component is percent-encoded on its own and joined with '/', so empty components vanish
    // and a space is escaped: "a//b c.txt" gives the base followed by "a/b%20c.txt".
    QByteArray encoded = m_base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        encoded += QUrl::toPercentEncoding(parts[i]);
        if (i + 1 < parts.size())
            encoded += '/';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString DavClient::itemPath(const QString &serverPath) const
{
    QString p = serverPath;
    // The slash is added before the prefix test so that the base itself ("/dav" for base "/dav/")
    // matches and maps to the empty path.
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    if (!p.startsWith(m_basePath))
        return {};
    p = p.mid(m_basePath.size());
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // Turns a null result into an empty one, so that null keeps meaning only "outside the base".
    return p.isNull() ? QStringLiteral("") : p;
}

QString DavClient::itemPathOfHref(const QString &href) const
{
    const QUrl ref(href.trimmed());
    if (!ref.isValid() || href.trimmed().isEmpty())
        return {};
    // Relative hrefs resolve against the base; the result must keep its scheme, host
    // (case-insensitively) and effective port, or it is refused as null.
    const QUrl u = m_base.resolved(ref);
    if (u.scheme() != m_base.scheme() || u.host().compare(m_base.host(), Qt::CaseInsensitive) != 0 ||
        u.port(defaultPort(u.scheme())) != m_base.port(defaultPort(m_base.scheme())))
        return {}; // another server (or a file:, ftp: ... address): nothing of this share
    return itemPath(u.path(QUrl::FullyDecoded));
}

QString DavClient::normaliseEtag(QString etag)
{
    etag = etag.trimmed();
    // Strips a weak prefix and the surrounding quotes: 'W/"abc"' and '"abc"' both give 'abc'.
    if (etag.startsWith(QLatin1String("W/")))
        etag = etag.mid(2); // the same validator, compared weakly
    if (etag.size() >= 2 && etag.startsWith(QLatin1Char('"')) && etag.endsWith(QLatin1Char('"')))
        etag = etag.mid(1, etag.size() - 2);
    return etag;
}

DavClient::Headers DavClient::ifEtag(const QString &path, const QString &etag) const
{
    // The If header compares entity tags weakly, so it also holds while the
    // server still calls its tag weak (a file changed within the last second).
    return {{"If", "<" + url(path).toEncoded() + "> ([\"" + etag.toUtf8() + "\"])"}};
}

void *DavClient::takeHandle()
{
    {
        QMutexLocker lock(&m_mutex);
        // Reuses the most recently returned idle handle under the lock; a new one is created
        // outside the lock only when the pool is empty.
        if (!m_idle.isEmpty())
            return m_idle.takeLast();
    }
    return curl_easy_init();
}

void DavClient::returnHandle(void *handle)
{
    QMutexLocker lock(&m_mutex);
    // The pool keeps at most 8 idle handles; any handle beyond that is cleaned up at once.
    if (m_idle.size() < 8)
        m_idle.append(handle);
    else
        curl_easy_cleanup(static_cast<CURL *>(handle));
}

int DavClient::requestsOnMainThread() { return g_mainThreadRequests.load(); }

void DavClient::prepare(void *handle, const QByteArray &method, const QString &path, Exchange *exchange)
{
    // Only a program with screens counts: a command-line tool may wait.
    const QCoreApplication *app = QCoreApplication::instance();
    // The request is only counted and logged here; it still runs on this thread.
    if (app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread()) {
        ++g_mainThreadRequests;
        qWarning("[webdav] %s %s on the main thread", method.constData(), qPrintable(path));
    }
    CURL *c = static_cast<CURL *>(handle);
    // Reset clears every option left on this pooled handle by its previous request, so no headers,
    // body or callbacks carry over.
    curl_easy_reset(c);
    const QByteArray u = url(path).toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L); // a redirect is answered as it is, never followed
    if (!m_user.isEmpty()) {
        // With both schemes set, libcurl first learns which ones the server offers and then
        // authenticates with one of them.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
    if (exchange) {
        // A transfer below lowSpeedBytes per second for stallSeconds, or one lasting longer than
        // requestTimeoutSeconds, ends with a curl error.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytes);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(m_limits.stallSeconds));
        curl_easy_setopt(c, CURLOPT_TIMEOUT, long(m_limits.requestTimeoutSeconds));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Exchange::bodyCallback);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, exchange);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Exchange::headerCallback);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, exchange);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Exchange::progressCallback);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, exchange);
        // Progress reports must be on for progressCallback to run, and that callback is what lets
        // the cancel flag abort a transfer in flight.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        // curl writes its own message into the Exchange, and perform() prefers that text over the
        // generic one for the code.
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, exchange->errorText);
    }
}

DavResponse DavClient::perform(const QByteArray &method, const QString &path, const Headers &headers,
                               const QByteArray &body, Exchange &ex)
{
    DavResponse r;
    // The Exchange points at this client's flag so that progressCallback sees a later
    // cancelRequests(); a flag that is already set fails the request before any handle is taken.
    ex.cancelled = &m_cancelled;
    if (m_cancelled) {
        r.cancelled = true;
        r.error = QStringLiteral("the request was cancelled");
        return r;
    }
    CURL *c = static_cast<CURL *>(takeHandle());
    prepare(c, method, path, &ex);
    curl_slist *list = nullptr;
    for (const auto &[name, value] : headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    // An empty Expect header keeps curl from sending "Expect: 100-continue" and waiting for an
    // answer before it sends a body.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (method == "HEAD")
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // Only a non-null body is sent, with an explicit size, so NUL bytes inside it go out too;
    // CUSTOMREQUEST keeps the method name.
    if (!body.isNull()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    const CURLcode rc = curl_easy_perform(c);
    // A write error from a body function that set enough still counts as an answer, and its status
    // is taken even though the rest of the body was dropped.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && ex.enough)) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        r.status = int(status);
        long avail = 0;
        // The authentication schemes the server named are stored under the lock, since the client
        // is shared across threads.
        if (curl_easy_getinfo(c, CURLINFO_HTTPAUTH_AVAIL, &avail) == CURLE_OK && avail) {
            QMutexLocker lock(&m_mutex);
            m_authAvailable = avail;
        }
    } else if (rc == CURLE_WRITE_ERROR && !ex.failure.isEmpty()) {
        r.refused = true;
        r.error = ex.failure;
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
        r.cancelled = true;
        r.error = QStringLiteral("the request was cancelled");
    } else {
        r.error = QString::fromUtf8(ex.errorText[0] ? ex.errorText : curl_easy_strerror(rc)).trimmed();
    }
    r.etag = ex.etag;
    // The header list and error buffer are detached before the list is freed and the Exchange goes
    // away, so the pooled handle keeps no pointers to them.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(list);
    returnHandle(c);
    return r;
}

DavResponse DavClient::request(const QByteArray &method, const QString &path, const Headers &headers,
                               const QByteArray &body)
{
    Exchange ex;
    QByteArray kept;
    ex.body = [&](const char *data, qsizetype n) {
        // The limit depends on the status already seen: a 2xx answer may keep up to maxKeptBody
        // bytes, any other answer 64 KiB. An oversized error answer stops with its status kept,
        // while an oversized success is refused.
        const bool success = ex.status >= 200 && ex.status < 300;
        const qint64 room = success ? m_limits.maxKeptBody : kErrorBodyKept;
        if (kept.size() + n > room) {
            if (!success) {
                ex.enough = true; // the status says what went wrong; the text is not needed whole
                return false;
            }
            ex.failure = QStringLiteral("the answer is longer than %1 bytes").arg(room);
            return false;
        }
        kept.append(data, n);
        return true;
    };
    DavResponse r = perform(method, path, headers, body, ex);
    r.body = std::move(kept);
    return r;
}

DavResponse DavClient::get(const QString &path, qint64 offset, qint64 length, QByteArray *out, const Expect &expect)
{
    out->clear();
    Headers h;
    // Offset 100 with length 50 sends "bytes=100-149", offset 100 with length -1 sends
    // "bytes=100-", and offset 0 with length -1 sends no Range header.
    const bool ranged = offset > 0 || length >= 0;
    if (ranged)
        h.append({"Range", "bytes=" + QByteArray::number(offset) + "-" +
                               (length >= 0 ? QByteArray::number(offset + length - 1) : QByteArray())});
    const qint64 cap = expect.maxBytes >= 0 ? expect.maxBytes : m_limits.maxKeptBody;
    Exchange ex;
    DavGetReader reader(ex, out, offset, length, expect, cap);
    ex.body = [&](const char *data, qsizetype n) { return reader.take(data, n); };
    DavResponse r = perform("GET", path, h, {}, ex);
    // A 2xx answer whose body the reader did not take in full drops to status 0 and is refused,
    // with the reader's reason.
    if (r.ok() && !reader.complete()) {
        r.status = 0;
        r.refused = true;
        r.error = reader.problem();
    }
    // On any failure `out` is emptied, so no partial content is handed on.
    if (!r.ok())
        out->clear();
    return r;
}

DavResponse DavClient::get(const QString &path, qint64 offset, qint64 length, QByteArray *out)
{
    return get(path, offset, length, out, Expect{});
}

DavResponse DavClient::listing(const QByteArray &method, const QString &path, const Headers &headers,
                               const QByteArray &body, const DavMultistatus::Sink &each, QString *syncToken)
{
    DavMultistatus parser([this](const QString &href) { return itemPathOfHref(href); }, each, m_limits.listing);
    Exchange ex;
    qint64 discarded = 0;
    ex.body = [&](const char *data, qsizetype n) {
        // A non-207 body is not parsed: it is counted and dropped, and past 64 KiB the transfer
        // stops with enough set, so the status still counts.
        if (ex.status != 207) {
            discarded += n;
            if (discarded > kErrorBodyKept)
                ex.enough = true;
            return !ex.enough;
        }
        // Each piece goes straight into the streaming parser; a parser error stops the transfer
        // and becomes the reason for the refusal.
        if (!parser.feed(data, n)) {
            ex.failure = parser.error();
            return false;
        }
        return true;
    };
    DavResponse r = perform(method, path, headers, body, ex);
    // finish() checks that the document really ended; an incomplete or malformed multistatus turns
    // the 207 into a refusal.
    if (r.status == 207 && !parser.finish()) {
        r.status = 0;
        r.refused = true;
        r.error = parser.error();
    }
    if (r.status == 207 && syncToken)
        *syncToken = parser.syncToken();
    return r;
}

DavResponse DavClient::propfind(const QString &path, int depth, const DavMultistatus::Sink &each)
{
    static const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                   "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                   "<D:resourcetype/><D:getetag/><D:getcontentlength/>"
                                   "<D:getlastmodified/><D:creationdate/>"
                                   "</D:prop></D:propfind>";
    return listing("PROPFIND", path,
                   {{"Depth", QByteArray::number(depth)}, {"Content-Type", "application/xml; charset=utf-8"}}, body,
                   each, nullptr);
}

DavResponse DavClient::propfind(const QString &path, int depth, QList<DavEntry> *entries, qsizetype maxEntries)
{
    entries->clear();
    bool tooMany = false;
    // The sink stops the listing once maxEntries entries are held; tooMany then sets an error text
    // that gives the limit.
    DavResponse r = propfind(path, depth, [&](const DavEntry &e) {
        if (entries->size() >= maxEntries) {
            tooMany = true;
            return false;
        }
        entries->append(e);
        return true;
    });
    if (tooMany)
        r.error = QStringLiteral("the listing holds more than %1 entries").arg(maxEntries);
    // Anything but a 207 leaves no entries, so callers never see a listing cut short by a failure.
    if (r.status != 207)
        entries->clear();
    return r;
}

DavResponse DavClient::report(const QString &path, const Headers &headers, const QByteArray &body,
                              const DavMultistatus::Sink &each, QString *syncToken)
{
    return listing("REPORT", path, headers, body, each, syncToken);
}

QList<DavEntry> DavClient::parseMultistatus(const QByteArray &xml, const DavClient &client, QString *syncToken)
{
    QList<DavEntry> out;
    DavMultistatus parser([&client](const QString &href) { return client.itemPathOfHref(href); },
                          [&out](const DavEntry &e) {
                              out.append(e);
                              return true;
                          },
                          client.m_limits.listing);
    // Feeds the whole buffer at once; a parse failure answers an empty list, just as an empty
    // listing would.
    if (!parser.feed(xml.constData(), xml.size()) || !parser.finish())
        return {};
    if (syncToken)
        *syncToken = parser.syncToken();
    return out;
}

} // namespace platform
