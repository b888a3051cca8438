#pragma once

#include "HttpMessage.h"
#include "platform/foundation/Error.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

struct MHD_Daemon;
struct MHD_Connection;

namespace http {

class AccessPassword;

// What happens to a request body, decided as soon as the request head has
// arrived (before the client is told to go on sending).
struct BodyPlan {
    enum Kind {
        Memory,
        File,
        Reject
    };
    Kind kind = Memory;
    qint64 memoryLimit = 4 << 20;
    QString filePath; // File: created exclusively; removed after the request unless moved away
    Response rejection;

    static BodyPlan inMemory(qint64 limit = 4 << 20)
    {
        BodyPlan p;
        p.memoryLimit = limit;
        return p;
    }
    static BodyPlan toFile(const QString &path)
    {
        BodyPlan p;
        p.kind = File;
        p.filePath = path;
        return p;
    }
    static BodyPlan reject(Response r)
    {
        BodyPlan p;
        p.kind = Reject;
        p.rejection = std::move(r);
        return p;
    }
};

// Request handling is a plain function from request to response, so it can be
// exercised without sockets. Both calls come from server threads, possibly
// several at once.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual BodyPlan planBody(const Request &request)
    {
        Q_UNUSED(request);
        return BodyPlan::inMemory();
    }
    virtual Response handle(Request &request) = 0;
};

// What one client, and all together, can hold of a server. A connection is
// closed when nothing arrives for the idle timeout, and when a request head
// (or the next one on a kept-alive connection) is not complete within the
// head timeout however slowly it trickles in.
struct ConnectionLimits {
    unsigned total = 1000;
    unsigned perClientAddress = 32;
    unsigned idleTimeoutSeconds = 60;
    unsigned headTimeoutSeconds = 20;
};

/*
 * An HTTP/1.1 server on libmicrohttpd: one thread per connection, keep-alive,
 * bodies streamed to a file or kept in memory as the handler plans, file
 * responses sent with sendfile (large ones in one call on the connection's
 * thread, closing the connection after them). The listening socket is made here so that the
 * exact reason of a failed bind (in use, permission) reaches the caller.
 * Request paths reach the handler still percent-encoded.
 */
class HttpServer {
public:
    explicit HttpServer(RequestHandler *handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Listens on an IPv4 address ("0.0.0.0" for every interface). Port 0 picks
    // a free port. Failure answers an error of the POSIX domain with errno.
    platform::Error start(const QString &address, quint16 port, const QByteArray &serverName,
                          const ConnectionLimits &limits = {});
    void stop();
    bool isRunning() const { return m_daemon != nullptr; }
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }
    int openConnections() const { return m_connections.load(); }

    // Called from server threads with the number of open connections.
    std::function<void(int)> onConnectionCountChanged;

    RequestHandler *handler() const { return m_handler; }
    QByteArray serverName() const { return m_serverName; }
    const ConnectionLimits &limits() const { return m_limits; }
    // A password every request must carry (none: open to all). Requests
    // without it are answered 401 before their body is read. Any thread.
    void setAccessPassword(std::shared_ptr<const AccessPassword> password);
    std::shared_ptr<const AccessPassword> accessPassword() const;
    void connectionChanged(bool opened);
    // Bookkeeping for the head timeout, called from server threads.
    void connectionStarted(MHD_Connection *connection, int fd);
    void connectionClosed(MHD_Connection *connection);
    void headArrived(MHD_Connection *connection, bool arrived);

private:
    RequestHandler *m_handler;
    MHD_Daemon *m_daemon = nullptr;
    quint16 m_port = 0;
    QString m_address;
    QByteArray m_serverName;
    std::atomic<int> m_connections{0};

    // Connections by their library handle: the socket, and since when a head
    // has been awaited (unset while a request is being handled).
    struct Watched {
        int fd = -1;
        qint64 awaitingSinceMs = 0; // 0: a request is in progress
    };
    void watchHeads();
    ConnectionLimits m_limits;
    mutable std::mutex m_passwordMutex;
    std::shared_ptr<const AccessPassword> m_password;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    std::unordered_map<MHD_Connection *, Watched> m_watched;
    bool m_stopping = false;
    std::thread m_watchdog;
};

} // namespace http
