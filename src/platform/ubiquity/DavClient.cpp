#include "DavClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QMutexLocker>
#include <QXmlStreamReader>

#include <curl/curl.h>

#include <atomic>

namespace platform {

namespace {

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurl()
{
    static CurlInit init;
}

std::atomic<int> g_mainThreadRequests{0};

struct Sink {
    QByteArray *body = nullptr;
    QString etag;
};

size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<Sink *>(user)->body->append(data, qsizetype(size * count));
    return size * count;
}

size_t readHeader(char *data, size_t size, size_t count, void *user)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "etag")
        static_cast<Sink *>(user)->etag = DavClient::normaliseEtag(QString::fromLatin1(line.mid(colon + 1)));
    return size * count;
}

QDateTime httpDate(const QString &text)
{
    QDateTime d = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    return d.isValid() ? d.toUTC() : d;
}

} // namespace

DavClient::DavClient(const QUrl &base, const QString &user, const QString &password)
    : m_base(base), m_user(user.toUtf8()), m_password(password.toUtf8())
{
    ensureCurl();
    m_basePath = m_base.path(QUrl::FullyDecoded);
    if (!m_basePath.endsWith(QLatin1Char('/')))
        m_basePath += QLatin1Char('/');
    m_base.setPath(m_basePath);
}

DavClient::~DavClient()
{
    for (void *h : std::as_const(m_idle))
        curl_easy_cleanup(static_cast<CURL *>(h));
}

QUrl DavClient::url(const QString &path) const
{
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
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    if (!p.startsWith(m_basePath))
        return {};
    p = p.mid(m_basePath.size());
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.isNull() ? QStringLiteral("") : p;
}

QString DavClient::normaliseEtag(QString etag)
{
    etag = etag.trimmed();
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
        if (!m_idle.isEmpty())
            return m_idle.takeLast();
    }
    return curl_easy_init();
}

void DavClient::returnHandle(void *handle)
{
    QMutexLocker lock(&m_mutex);
    if (m_idle.size() < 8)
        m_idle.append(handle);
    else
        curl_easy_cleanup(static_cast<CURL *>(handle));
}

int DavClient::requestsOnMainThread() { return g_mainThreadRequests.load(); }

void DavClient::prepare(void *handle, const QByteArray &method, const QString &path)
{
    // Only a program with screens counts: a command-line tool may wait.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread()) {
        ++g_mainThreadRequests;
        qWarning("[webdav] %s %s on the main thread", method.constData(), qPrintable(path));
    }
    CURL *c = static_cast<CURL *>(handle);
    curl_easy_reset(c);
    const QByteArray u = url(path).toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!m_user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
}

DavResponse DavClient::request(const QByteArray &method, const QString &path, const Headers &headers,
                               const QByteArray &body)
{
    CURL *c = static_cast<CURL *>(takeHandle());
    prepare(c, method, path);
    DavResponse r;
    Sink sink{&r.body, {}};
    curl_slist *list = nullptr;
    for (const auto &[name, value] : headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (method == "HEAD")
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (!body.isNull()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        r.status = int(status);
        long avail = 0;
        if (curl_easy_getinfo(c, CURLINFO_HTTPAUTH_AVAIL, &avail) == CURLE_OK && avail) {
            QMutexLocker lock(&m_mutex);
            m_authAvailable = avail;
        }
    } else {
        r.error = QString::fromUtf8(curl_easy_strerror(rc));
    }
    r.etag = sink.etag;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    returnHandle(c);
    return r;
}

DavResponse DavClient::get(const QString &path, qint64 offset, qint64 length, QByteArray *out)
{
    Headers h;
    if (offset > 0 || length >= 0)
        h.append({"Range", "bytes=" + QByteArray::number(offset) + "-" +
                               (length >= 0 ? QByteArray::number(offset + length - 1) : QByteArray())});
    DavResponse r = request("GET", path, h);
    if (r.status == 200 && offset > 0) // the server ignored the range
        r.body = r.body.mid(offset, length >= 0 ? length : -1);
    *out = r.body;
    return r;
}

DavResponse DavClient::propfind(const QString &path, int depth, QList<DavEntry> *entries)
{
    static const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                   "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                   "<D:resourcetype/><D:getetag/><D:getcontentlength/>"
                                   "<D:getlastmodified/><D:creationdate/>"
                                   "</D:prop></D:propfind>";
    DavResponse r = request("PROPFIND", path,
                            {{"Depth", QByteArray::number(depth)}, {"Content-Type", "application/xml; charset=utf-8"}},
                            body);
    if (r.status == 207)
        *entries = parseMultistatus(r.body, *this);
    return r;
}

QList<DavEntry> DavClient::parseMultistatus(const QByteArray &xml, const DavClient &client, QString *syncToken)
{
    QList<DavEntry> out;
    QXmlStreamReader x(xml);
    DavEntry cur;
    QString hrefText;
    bool inResponse = false, okProps = false, inPropstat = false;
    DavEntry props;
    static const QString dav = QStringLiteral("DAV:");
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.namespaceUri() == dav) {
            const QStringView n = x.name();
            if (n == u"sync-token" && !inResponse) {
                if (syncToken)
                    *syncToken = x.readElementText().trimmed();
            } else if (n == u"response") {
                inResponse = true;
                cur = DavEntry{};
                hrefText.clear();
            } else if (!inResponse) {
                continue;
            } else if (n == u"href") {
                hrefText = x.readElementText();
            } else if (n == u"propstat") {
                props = DavEntry{};
                okProps = false;
                inPropstat = true;
            } else if (n == u"collection") {
                props.isCollection = true;
            } else if (n == u"getetag") {
                props.etag = normaliseEtag(x.readElementText());
            } else if (n == u"getcontentlength") {
                props.size = x.readElementText().trimmed().toLongLong();
            } else if (n == u"getlastmodified") {
                props.modified = httpDate(x.readElementText());
            } else if (n == u"creationdate") {
                props.created = QDateTime::fromString(x.readElementText().trimmed(), Qt::ISODate).toUTC();
            } else if (n == u"status") {
                const QString s = x.readElementText();
                if (inPropstat)
                    okProps = s.section(QLatin1Char(' '), 1, 1).startsWith(QLatin1Char('2'));
                else
                    cur.removed = s.section(QLatin1Char(' '), 1, 1) == QLatin1String("404"); // a member that went away
            }
        } else if (x.isEndElement() && x.namespaceUri() == dav) {
            if (x.name() == u"propstat")
                inPropstat = false;
            if (x.name() == u"propstat" && okProps) {
                cur.isCollection = cur.isCollection || props.isCollection;
                if (!props.etag.isEmpty())
                    cur.etag = props.etag;
                if (props.size)
                    cur.size = props.size;
                if (props.modified.isValid())
                    cur.modified = props.modified;
                if (props.created.isValid())
                    cur.created = props.created;
            } else if (x.name() == u"response" && inResponse) {
                inResponse = false;
                const QUrl u(hrefText.trimmed());
                const QString path = client.itemPath(u.path(QUrl::FullyDecoded));
                if (path.isNull())
                    continue;
                cur.href = path;
                out.append(cur);
            }
        }
    }
    return out;
}

// --- streaming uploads ---

std::unique_ptr<DavClient::Upload> DavClient::startUpload(const QString &path)
{
    std::unique_ptr<Upload> up(new Upload);
    CURL *c = curl_easy_init();
    prepare(c, "PUT", path);
    up->m_easy = c;
    up->m_multi = curl_multi_init();
    curl_slist *list = curl_slist_append(nullptr, "Expect:");
    list = curl_slist_append(list, "Content-Type: application/octet-stream");
    up->m_headers = list;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    if (!m_user.isEmpty()) {
        // A streamed body cannot be sent twice, so no probing for the scheme:
        // the one the server asked for before (basic when it never asked).
        QMutexLocker lock(&m_mutex);
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, (m_authAvailable & CURLAUTH_DIGEST) ? long(CURLAUTH_DIGEST) : long(CURLAUTH_BASIC));
    }
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Upload::readCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, up.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Upload::writeCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, up.get());
    curl_multi_add_handle(static_cast<CURLM *>(up->m_multi), c);
    return up;
}

DavClient::Upload::~Upload() { abort(); }

void DavClient::Upload::abort()
{
    if (m_multi) {
        curl_multi_remove_handle(static_cast<CURLM *>(m_multi), static_cast<CURL *>(m_easy));
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
        curl_slist_free_all(static_cast<curl_slist *>(m_headers));
        m_multi = m_easy = m_headers = nullptr;
    }
    m_done = true;
}

size_t DavClient::Upload::readCallback(char *buffer, size_t size, size_t count, void *self)
{
    Upload *u = static_cast<Upload *>(self);
    if (u->m_pending.isEmpty()) {
        if (u->m_finished)
            return 0;
        u->m_paused = true;
        return CURL_READFUNC_PAUSE;
    }
    const size_t n = std::min(size * count, size_t(u->m_pending.size()));
    memcpy(buffer, u->m_pending.constData(), n);
    u->m_pending.remove(0, qsizetype(n));
    return n;
}

size_t DavClient::Upload::writeCallback(char *buffer, size_t size, size_t count, void *self)
{
    static_cast<Upload *>(self)->m_body.append(buffer, qsizetype(size * count));
    return size * count;
}

bool DavClient::Upload::pump(bool untilDone)
{
    if (!m_multi)
        return false;
    CURLM *multi = static_cast<CURLM *>(m_multi);
    if (m_paused) {
        m_paused = false;
        curl_easy_pause(static_cast<CURL *>(m_easy), CURLPAUSE_CONT);
    }
    QElapsedTimer idle;
    idle.start();
    qsizetype lastPending = m_pending.size();
    while (!m_done) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) {
                m_done = true;
                m_result = msg->data.result;
            }
        if (m_done || (!untilDone && m_pending.isEmpty()))
            break;
        if (m_pending.size() != lastPending) {
            lastPending = m_pending.size();
            idle.restart();
        } else if (idle.elapsed() > 30000) {
            return false; // the server stopped reading
        }
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    return !m_done || m_result == CURLE_OK;
}

bool DavClient::Upload::write(const QByteArray &data)
{
    if (m_done)
        return false;
    m_pending += data;
    return pump(false) && !m_done;
}

DavResponse DavClient::Upload::finish()
{
    DavResponse r;
    m_finished = true;
    if (!m_done && !pump(true) && !m_done) {
        r.error = QStringLiteral("The server stopped reading the upload.");
        abort();
        return r;
    }
    if (m_result == CURLE_OK && m_easy) {
        long status = 0;
        curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_RESPONSE_CODE, &status);
        r.status = int(status);
    } else {
        r.error = QString::fromUtf8(curl_easy_strerror(CURLcode(m_result)));
    }
    r.body = m_body;
    abort();
    return r;
}

} // namespace platform
