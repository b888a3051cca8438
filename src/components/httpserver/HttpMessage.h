#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace http {

// An open file whose descriptor the server hands to the socket (sendfile).
// Closed on destruction unless released.
class FileBody {
public:
    explicit FileBody(int fd) : m_fd(fd) {}
    ~FileBody();
    FileBody(const FileBody &) = delete;
    FileBody &operator=(const FileBody &) = delete;
    int fd() const { return m_fd; }
    int release();

private:
    int m_fd;
};

// One request as the handlers see it. `target` is the path exactly as sent
// (still percent-encoded, without the query); `query` holds decoded values as
// bytes, not yet checked to be UTF-8.
// The body is either in `body`, or streamed to the file `bodyFile`.
struct Request {
    QByteArray method;
    QByteArray target;
    QByteArray clientAddress; // numeric address of the peer; empty without a socket
    QMap<QByteArray, QByteArray> query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString bodyFile;
    qint64 bodySize = 0;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    bool hasHeader(const QByteArray &lowerName) const { return headers.contains(lowerName); }
    bool hasBody() const { return bodySize > 0 || !body.isEmpty(); }
};

// A response: status, headers and a body that is bytes, a range of an open
// file, or produced piece by piece (`producer` fills a buffer and answers the
// bytes written, 0 at the end).
struct Response {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::shared_ptr<FileBody> file;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    std::function<qint64(char *, qint64)> producer;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
    // The whole body as bytes (reads the file range or drains the producer).
    QByteArray bodyBytes() const;

    // Kind of body an error response carries.
    enum class ErrorStyle {
        Html,
        Json,
        Xml
    };
    // The one place error responses are built. `condition` is the name of a
    // WebDAV precondition element (DAV: namespace) for Xml errors.
    static Response error(int status, const QString &detail = {}, ErrorStyle style = ErrorStyle::Html,
                          const QByteArray &condition = {});
    static Response empty(int status);
    static Response json(const QByteArray &document, int status = 200);
};

QByteArray reasonPhrase(int status);
QByteArray httpDate(const QDateTime &time);
QByteArray httpDate(qint64 secondsSinceEpoch);
// ISO 8601 in UTC ("2026-12-13T01:02:03Z").
QByteArray isoDate(qint64 secondsSinceEpoch);
QDateTime parseHttpDate(const QByteArray &text);
// Escapes text for HTML and XML content and attribute values.
QString escapeMarkup(const QString &text);

} // namespace http
