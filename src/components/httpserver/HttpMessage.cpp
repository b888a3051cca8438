/*
 * Defines the request and response values and the date and markup helpers. A Response body takes
 * one of three forms, checked in this order: an open file range, a producer, then plain bytes.
 * bodyBytes() follows the same order. error() is the only builder of error bodies and chooses
 * JSON, WebDAV XML or HTML. FileBody owns its descriptor until release() hands it on, after which
 * its destructor leaves it open.
 */
#include "HttpMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace http {

FileBody::~FileBody()
{
    // After release() the descriptor is -1, so a handed-on descriptor is not closed here.
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileBody::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Response::setHeader(const QByteArray &name, const QByteArray &value)
{
    // The first case-insensitive match keeps its original spelling and position and only gets the
    // new value. For example, setting "content-type" after "Content-Type" still sends
    // "Content-Type".
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray Response::header(const QByteArray &name) const
{
    // An absent header and a header with an empty value both return empty bytes.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray Response::bodyBytes() const
{
    if (file) {
        QByteArray out(fileLength, Qt::Uninitialized);
        qint64 done = 0;
        while (done < fileLength) {
            // pread reads at an absolute offset without moving the descriptor's file position, and
            // the loop handles short reads. An error or end of file stops the loop, so a file
            // shorter than fileLength gives a shorter body.
            const ssize_t n = ::pread(file->fd(), out.data() + done, fileLength - done, fileOffset + done);
            if (n <= 0)
                break;
            done += n;
        }
        out.truncate(done);
        return out;
    }
    if (producer) {
        QByteArray out;
        char buffer[16384];
        for (;;) {
            // The producer is drained in 16 KiB pieces until it returns 0 or less.
            const qint64 n = producer(buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }
    return body;
}

Response Response::empty(int status)
{
    Response r;
    r.status = status;
    return r;
}

Response Response::json(const QByteArray &document, int status)
{
    Response r;
    r.status = status;
    r.body = document;
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    return r;
}

Response Response::error(int status, const QString &detail, ErrorStyle style, const QByteArray &condition)
{
    Response r;
    r.status = status;
    // An empty detail falls back to the reason phrase; for example, 404 becomes "Not Found".
    const QString text = detail.isEmpty() ? QString::fromLatin1(reasonPhrase(status)) : detail;
    switch (style) {
    case ErrorStyle::Json:
        // For example, an empty detail for 404 gives {"error":"Not Found","status":404}.
        r.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), text}, {QStringLiteral("status"), status}})
                     .toJson(QJsonDocument::Compact);
        r.setHeader("Content-Type", "application/json; charset=utf-8");
        break;
    case ErrorStyle::Xml:
        // A condition such as "lock-token-submitted" becomes the element
        // <D:lock-token-submitted/>. An Xml error without a condition falls through to the HTML
        // body.
        if (!condition.isEmpty()) {
            r.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:error xmlns:D=\"DAV:\"><D:" + condition +
                "/></D:error>\n";
            r.setHeader("Content-Type", "application/xml; charset=utf-8");
            break;
        }
        [[fallthrough]];
    case ErrorStyle::Html:
        // Only the detail text is escaped; the reason phrase comes from the fixed table in
        // reasonPhrase().
        r.body = "<!DOCTYPE html>\n<html><head><title>" + QByteArray::number(status) + ' ' + reasonPhrase(status) +
            "</title></head><body><h1>" + reasonPhrase(status) + "</h1><p>" + escapeMarkup(text).toUtf8() +
            "</p></body></html>\n";
        r.setHeader("Content-Type", "text/html; charset=utf-8");
        break;
    }
    return r;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    // Any code not in the table gets the generic phrase "Status".
    default: return "Status";
    }
}

QByteArray httpDate(const QDateTime &time) { return httpDate(time.toSecsSinceEpoch()); }

// Formats the fixed HTTP date form; for example, 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
QByteArray httpDate(qint64 secondsSinceEpoch)
{
    // Written digit by digit: this runs for every file response.
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const time_t t = static_cast<time_t>(secondsSinceEpoch);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buffer[40];
    char *p = buffer;
    const auto two = [&p](int v) {
        *p++ = char('0' + v / 10 % 10);
        *p++ = char('0' + v % 10);
    };
    // tm_wday 0 is Sunday, and each day and month name is three letters at index times three.
    p = std::copy_n(days + 3 * tm.tm_wday, 3, p);
    *p++ = ',';
    *p++ = ' ';
    two(tm.tm_mday);
    *p++ = ' ';
    p = std::copy_n(months + 3 * tm.tm_mon, 3, p);
    *p++ = ' ';
    const int year = tm.tm_year + 1900;
    // Years 0 to 9999 are written as four zero-padded digits; for example, 999 becomes "0999".
    if (year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        p = std::to_chars(p, buffer + 16, year).ptr;
    }
    *p++ = ' ';
    two(tm.tm_hour);
    *p++ = ':';
    two(tm.tm_min);
    *p++ = ':';
    two(tm.tm_sec);
    p = std::copy_n(" GMT", 4, p);
    return QByteArray(buffer, p - buffer);
}

QByteArray isoDate(qint64 secondsSinceEpoch)
{
    const time_t t = static_cast<time_t>(secondsSinceEpoch);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buffer[32];
    // For example, 0 gives "1970-01-01T00:00:00Z"; the month is shifted from 0-based tm_mon.
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return QByteArray(buffer, n);
}

QDateTime parseHttpDate(const QByteArray &text)
{
    const QString s = QString::fromLatin1(text).trimmed();
    const QLocale c = QLocale::c();
    // Three formats are tried in order: the fixed form, the two-digit-year form with a full
    // weekday, and the asctime form. Text that matches none gives an invalid QDateTime.
    for (const char *format :
         {"ddd, dd MMM yyyy HH:mm:ss 'GMT'", "dddd, dd-MMM-yy HH:mm:ss 'GMT'", "ddd MMM d HH:mm:ss yyyy"}) {
        QDateTime t = c.toDateTime(s, QString::fromLatin1(format));
        if (t.isValid()) {
            // This sets the zone on the parsed clock time rather than converting it, so the fields
            // read as written and are taken as GMT.
            t.setTimeSpec(Qt::UTC);
            return t;
        }
    }
    return {};
}

QString escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // These five characters are replaced so the text can go into element content and into quoted
    // attributes of either quote style. Every other character is copied unchanged.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace http
