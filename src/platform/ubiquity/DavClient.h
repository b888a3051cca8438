#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {

// What a WebDAV server said about one resource in a PROPFIND answer.
struct DavEntry {
    QString href; // decoded path on the server, without a trailing slash
    bool isCollection = false;
    QString etag; // without W/ and without quotes
    qint64 size = 0;
    QDateTime modified;
    QDateTime created;
    bool removed = false; // a sync report's member that no longer exists
};

struct DavResponse {
    int status = 0;      // HTTP status; 0 when no answer came (connection refused, timeout)
    QString error;       // the transport's message when status is 0
    QByteArray body;
    QString etag;        // normalised, when the answer carried one
    bool ok() const { return status >= 200 && status < 300; }
};

/*
 * A small HTTP client for WebDAV on libcurl. Each call is one blocking
 * request on the calling thread; finished connections are kept in a pool
 * so that a series of requests reuses them. TLS certificates and host
 * names are verified. The password never leaves this object except on the
 * wire.
 */
class DavClient {
public:
    DavClient(const QUrl &base, const QString &user, const QString &password);
    ~DavClient();

    QUrl base() const { return m_base; }
    // Requests started on the main thread of a program with screens so far (each is also
    // logged): the screens must never wait on the network, tests check it.
    static int requestsOnMainThread();
    // The URL of an item path ("a/b c.txt"); components are percent-encoded.
    QUrl url(const QString &path) const;
    // The item path of a server path from an answer ("" for the base itself;
    // null when outside the base).
    QString itemPath(const QString &serverPath) const;

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    DavResponse request(const QByteArray &method, const QString &path, const Headers &headers = {},
                        const QByteArray &body = {});
    // GET of a byte range into `out`.
    DavResponse get(const QString &path, qint64 offset, qint64 length, QByteArray *out);
    // Lists a collection (depth 1) or one resource (depth 0).
    DavResponse propfind(const QString &path, int depth, QList<DavEntry> *entries);
    // A header that makes a request conditional on the item still having `etag`.
    Headers ifEtag(const QString &path, const QString &etag) const;

    // Streaming uploads: bytes are handed over as they come, the request body
    // is chunked. finish() answers the server's final response.
    class Upload;
    std::unique_ptr<Upload> startUpload(const QString &path);

    static QString normaliseEtag(QString etag);
    // The entries of a multistatus answer; `syncToken` gets a sync report's new token.
    static QList<DavEntry> parseMultistatus(const QByteArray &xml, const DavClient &client, QString *syncToken = nullptr);

private:
    void *takeHandle();
    void returnHandle(void *handle);
    void prepare(void *handle, const QByteArray &method, const QString &path);

    QUrl m_base;
    QString m_basePath; // decoded, ending in '/'
    QByteArray m_user, m_password;
    QMutex m_mutex;
    QList<void *> m_idle;
    long m_authAvailable = 0; // schemes the server offered when it asked for a password
    friend class Upload;
};

class DavClient::Upload {
public:
    ~Upload();
    // Sends `data`; false when the request failed meanwhile.
    bool write(const QByteArray &data);
    DavResponse finish();
    void abort();

private:
    friend class DavClient;
    Upload() = default;
    bool pump(bool untilDone);
    static size_t readCallback(char *buffer, size_t size, size_t count, void *self);
    static size_t writeCallback(char *buffer, size_t size, size_t count, void *self);

    void *m_multi = nullptr;
    void *m_easy = nullptr;
    void *m_headers = nullptr;
    QByteArray m_pending;
    QByteArray m_body;
    bool m_finished = false; // no more data will come
    bool m_done = false;     // the request ended
    bool m_paused = false;
    int m_result = 0;
};

} // namespace platform
