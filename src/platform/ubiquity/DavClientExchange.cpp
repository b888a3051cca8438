/*
 * Implements the libcurl callbacks behind an Exchange: header lines update the status, length,
 * range and ETag, body pieces go to the body function, and progress reports check the cancel flag.
 */
#include "DavClientExchange.h"

namespace platform {

size_t DavClient::Exchange::headerCallback(char *data, size_t size, size_t count, void *self)
{
    auto *ex = static_cast<Exchange *>(self);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) { // a new response begins
        // Takes the field after the first space: "HTTP/1.1 206 Partial Content" gives 206.
        ex->status = line.split(' ').value(1).toInt();
        ex->contentLength = -1;
        ex->contentRange.clear();
        ex->etag.clear();
        return size * count;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return size * count;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "etag") {
        ex->etag = DavClient::normaliseEtag(QString::fromLatin1(value));
    } else if (name == "content-length") {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // -2 tells a malformed length such as "abc" or "-5" apart from -1, which means no header
        // at all.
        ex->contentLength = ok && n >= 0 ? n : -2; // -2: present but not a size
    } else if (name == "content-range") {
        ex->contentRange = value;
    }
    return size * count;
}

size_t DavClient::Exchange::bodyCallback(char *data, size_t size, size_t count, void *self)
{
    auto *ex = static_cast<Exchange *>(self);
    const size_t n = size * count;
    if (!ex->body || ex->body(data, qsizetype(n)))
        return n;
    // Any count other than n makes curl end with a write error; an empty piece answers 1, because
    // 0 would equal n.
    return n == 0 ? 1 : 0; // any other count ends the transfer
}

int DavClient::Exchange::progressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *ex = static_cast<Exchange *>(self);
    // A non-zero return makes curl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return ex->cancelled && ex->cancelled->load() ? 1 : 0;
}

} // namespace platform
