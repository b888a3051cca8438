#pragma once

#include "DavMultistatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct DavResponse {
    int status = 0;       // HTTP status; 0 when no answer was taken (see error)
    QString error;        // why, when status is 0: the transport's message or the rule the answer broke
    bool refused = false; // the server answered, but not within the rules below (error says which)
    bool cancelled = false; // ended by cancelRequests()
    QByteArray body;      // at most Limits::maxKeptBody bytes
    QString etag;         // normalised, when the answer carried one
    bool ok() const { return status >= 200 && status < 300; }
};

/*
 * A small HTTP client for WebDAV on libcurl. Each call is one blocking
 * request on the calling thread; finished connections are kept in a pool
 * so that a series of requests reuses them. TLS certificates and host
 * names are verified. The password never leaves this object except on the
 * wire.
 *
 * Nothing a server sends is taken without a bound: every request has a
 * connect time-out, a least speed it must keep up and an overall time
 * limit; bodies kept in memory stop at Limits::maxKeptBody; listings are read
 * as a stream (DavMultistatus) and never kept whole; a GET takes exactly the
 * range it asked for, of the size the listing announced. Redirects are not
 * followed (a 3xx is answered as it is), and a password is offered once per
 * request, so a server that keeps answering 401 costs one round trip.
 */
class DavClient {
public:
    struct Limits {
        int connectTimeoutMs = 10000;
        // A request that moves fewer than lowSpeedBytes a second for stallSeconds is given up.
        int stallSeconds = 20;
        long lowSpeedBytes = 256;
        int requestTimeoutSeconds = 900; // any one request, however steadily it moves
        qint64 maxKeptBody = 1024 * 1024; // an answer kept in memory (small files, error texts)
        DavMultistatus::Limits listing;
    };

    DavClient(const QUrl &base, const QString &user, const QString &password, const Limits &limits);
    DavClient(const QUrl &base, const QString &user, const QString &password)
        : DavClient(base, user, password, Limits{})
    {
    }
    ~DavClient();

    QUrl base() const { return m_base; }
    // Requests started on the main thread of a program with screens so far (each is also
    // logged): the screens must never wait on the network, tests check it.
    static int requestsOnMainThread();
    const Limits &limits() const { return m_limits; }
    // The URL of an item path ("a/b c.txt"); components are percent-encoded.
    QUrl url(const QString &path) const;
    // The item path of a server path from an answer ("" for the base itself;
    // null when outside the base).
    QString itemPath(const QString &serverPath) const;
    // The item path of an href of a listing: null unless it names a resource
    // under the base on the same scheme, host and port.
    QString itemPathOfHref(const QString &href) const;

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    DavResponse request(const QByteArray &method, const QString &path, const Headers &headers = {},
                        const QByteArray &body = {});

    // What a GET must bring back to be taken.
    struct Expect {
        qint64 total = -1; // the size the listing announced (-1: not known)
        QString etag;      // the version asked for: an answer with another ETag is stopped at once
        qint64 maxBytes = -1; // without a length: the most taken (-1: Limits::maxKeptBody)
    };
    // GET of `length` bytes from `offset` (length -1: to the end) into `out`.
    // A server that ignores the range, sends more than asked or than the
    // listing announced, or another version, is stopped at once and refused.
    DavResponse get(const QString &path, qint64 offset, qint64 length, QByteArray *out, const Expect &expect);
    DavResponse get(const QString &path, qint64 offset, qint64 length, QByteArray *out);
    // Lists a collection (depth 1) or one resource (depth 0), entry by entry;
    // `each` answers false to stop. The answer's body is never kept.
    DavResponse propfind(const QString &path, int depth, const DavMultistatus::Sink &each);
    // The same, collected (at most `maxEntries`: for small listings only).
    DavResponse propfind(const QString &path, int depth, QList<DavEntry> *entries, qsizetype maxEntries = 10000);
    // A REPORT whose multistatus answer is streamed to `each`; `syncToken`
    // gets a sync report's new token.
    DavResponse report(const QString &path, const Headers &headers, const QByteArray &body,
                       const DavMultistatus::Sink &each, QString *syncToken);
    // A header that makes a request conditional on the item still having `etag`.
    Headers ifEtag(const QString &path, const QString &etag) const;

    // While set, requests in flight end at once and new ones fail (cancelled).
    void cancelRequests(bool cancel) { m_cancelled = cancel; }
    bool isCancelling() const { return m_cancelled; }

    // Streaming uploads: bytes are handed over as they come, the request body
    // is chunked. finish() answers the server's final response.
    class Upload;
    std::unique_ptr<Upload> startUpload(const QString &path);

    static QString normaliseEtag(QString etag);
    // The entries of a whole multistatus answer (tests, small bodies).
    static QList<DavEntry> parseMultistatus(const QByteArray &xml, const DavClient &client, QString *syncToken = nullptr);

private:
    struct Exchange;
    void *takeHandle();
    void returnHandle(void *handle);
    void prepare(void *handle, const QByteArray &method, const QString &path, Exchange *exchange);
    DavResponse perform(const QByteArray &method, const QString &path, const Headers &headers, const QByteArray &body,
                        Exchange &exchange);
    DavResponse listing(const QByteArray &method, const QString &path, const Headers &headers, const QByteArray &body,
                        const DavMultistatus::Sink &each, QString *syncToken);

    QUrl m_base;
    QString m_basePath; // decoded, ending in '/'
    QByteArray m_user, m_password;
    Limits m_limits;
    std::atomic<bool> m_cancelled{false};
    QMutex m_mutex;
    QList<void *> m_idle;
    long m_authAvailable = 0; // schemes the server offered when it asked for a password
    friend class Upload;
    friend class DavGetReader;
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
    static int progressCallback(void *self, std::int64_t, std::int64_t, std::int64_t, std::int64_t);

    const DavClient *m_client = nullptr;
    void *m_multi = nullptr;
    void *m_easy = nullptr;
    void *m_headers = nullptr;
    QByteArray m_pending;
    QByteArray m_body;
    bool m_finished = false; // no more data will come
    bool m_done = false;     // the request ended
    bool m_paused = false;
    bool m_bodyTooLong = false;
    int m_result = 0;
};

} // namespace platform
