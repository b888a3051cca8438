#include "HttpServer.h"

#include "AccessPassword.h"

#include "platform/foundation/WriterLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http {
namespace {

// Largest piece a producer is asked for at a time.
constexpr size_t kProducerBlock = 64 * 1024;

// State of one request between the calls libmicrohttpd makes for it.
struct Pending {
    Request request;
    BodyPlan plan;
    int fd = -1;
    // A second descriptor of an upload's file that keeps the writer's lock
    // until the request has ended (the file renamed or removed), so that a
    // sweep of leftovers never takes an upload in progress.
    int holdFd = -1;
    bool answered = false;
    bool overflow = false;
    bool writeFailed = false;
    int corkedSocket = -1;

    ~Pending()
    {
        if (fd >= 0)
            ::close(fd);
        if (plan.kind == BodyPlan::File && !plan.filePath.isEmpty())
            ::unlink(QFile::encodeName(plan.filePath).constData());
        if (holdFd >= 0)
            ::close(holdFd);
    }
};

QByteArray decodeQueryPart(const char *raw)
{
    if (!raw)
        return {};
    QByteArray bytes(raw);
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes);
}

MHD_Result collectHeader(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *headers = static_cast<QMap<QByteArray, QByteArray> *>(cls);
    QByteArray name = QByteArray(key).toLower();
    const char *v = value ? value : "";
    const auto it = headers->find(name);
    if (it != headers->end())
        it->append(", ").append(v);
    else
        headers->insert(std::move(name), QByteArray(v));
    return MHD_YES;
}

MHD_Result collectQuery(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    static_cast<QMap<QByteArray, QByteArray> *>(cls)->insert(decodeQueryPart(key), decodeQueryPart(value));
    return MHD_YES;
}

QByteArray numericAddress(const sockaddr *sa)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (sa && sa->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
    else if (sa && sa->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
    return QByteArray(text);
}

// Paths are decoded by the handlers, which check them as they do.
size_t keepEscaped(void *, MHD_Connection *, char *s) { return strlen(s); }

ssize_t produce(void *cls, uint64_t, char *buf, size_t max)
{
    auto *producer = static_cast<std::function<qint64(char *, qint64)> *>(cls);
    const qint64 n = (*producer)(buf, static_cast<qint64>(max));
    if (n <= 0)
        return MHD_CONTENT_READER_END_OF_STREAM;
    return static_cast<ssize_t>(n);
}

void freeProducer(void *cls) { delete static_cast<std::function<qint64(char *, qint64)> *>(cls); }

// The socket of a file response is corked until the response is complete, so
// that the head leaves in one segment with the start of the file instead of
// waking the client for a segment of its own. The library keeps TCP_NODELAY on,
// which makes the stack send whatever a nearly full receive window allows at
// once: many small segments, a receiver whose window shrinks, and about three
// more segments per megabyte. It is off while the file is sent and back on
// when the cork is lifted, so the rest of the connection is as the library
// expects.
int corkSocket(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const int on = 1, off = 0;
    if (!info)
        return -1;
    ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
    if (::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) != 0)
        return -1;
    return info->connect_fd;
}

MHD_Result queue(MHD_Connection *connection, Response &r, const QByteArray &serverName, int *corkedSocket = nullptr)
{
    MHD_Response *mr = nullptr;
    if (r.file && r.fileLength > 0) {
        if (corkedSocket)
            *corkedSocket = corkSocket(connection);
        mr = MHD_create_response_from_fd_at_offset64(r.fileLength, r.file->release(), r.fileOffset);
    } else if (r.producer) {
        auto *producer = new std::function<qint64(char *, qint64)>(std::move(r.producer));
        mr = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kProducerBlock, produce, producer, freeProducer);
    } else {
        mr = MHD_create_response_from_buffer(r.body.size(), const_cast<char *>(r.body.constData()),
                                             MHD_RESPMEM_MUST_COPY);
    }
    if (!mr)
        return MHD_NO;
    for (const auto &h : r.headers)
        MHD_add_response_header(mr, h.first.constData(), h.second.constData());
    if (!serverName.isEmpty())
        MHD_add_response_header(mr, "Server", serverName.constData());
    const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(r.status), mr);
    MHD_destroy_response(mr);
    return result;
}

// Files at least this large are sent on the connection's own thread in as
// few calls as the socket takes, and the connection is closed after them.
constexpr qint64 kDirectSendMinimum = 16 << 20;

// Sends the whole answer for a large file on the socket itself. The library
// hands a file to the socket at most 2 MiB per call and goes back to its poll
// between calls (about 700 calls and wake-ups per GiB on loopback); here the
// kernel is asked for the whole remainder in one blocking call. The library
// gets no answer to send and closes the connection (the head says so); a
// stopping server shuts the socket down, which ends the call.
// Answers false when nothing could be sent.
bool sendDirect(MHD_Connection *connection, const Response &r, const QByteArray &serverName, unsigned idleSeconds)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    const int socket = info->connect_fd;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    for (const auto &h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (!serverName.isEmpty())
        head += "Server: " + serverName + "\r\n";
    head += "Date: " + httpDate(QDateTime::currentSecsSinceEpoch()) +
        "\r\nContent-Length: " + QByteArray::number(r.fileLength) + "\r\nConnection: close\r\n\r\n";
    // Blocking, with the idle timeout as the longest wait for room: the
    // kernel then moves the whole file in one call, waiting inside it.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
    const timeval timeout{static_cast<time_t>(idleSeconds), 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int timeoutMs = static_cast<int>(std::min(idleSeconds, 3600u) * 1000);
    auto waitWritable = [&] {
        pollfd p{socket, POLLOUT, 0};
        int n;
        while ((n = ::poll(&p, 1, timeoutMs > 0 ? timeoutMs : -1)) < 0 && errno == EINTR) {}
        return n == 1 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    };
    for (qsizetype sent = 0; sent < head.size();) {
        const ssize_t n =
            ::send(socket, head.constData() + sent, static_cast<size_t>(head.size() - sent), MSG_NOSIGNAL | MSG_MORE);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable())
            continue;
        else
            return sent > 0;
    }
    off_t offset = static_cast<off_t>(r.fileOffset);
    const off_t end = offset + static_cast<off_t>(r.fileLength);
    while (offset < end) {
        const ssize_t n = ::sendfile(socket, r.file->fd(), &offset, static_cast<size_t>(end - offset));
        if (n > 0)
            continue;
        if (n == 0) // the file became shorter: the client sees a short body
            break;
        if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable()))
            continue;
        break;
    }
    return true;
}

MHD_Result access(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                  const char *uploadData, size_t *uploadDataSize, void **context)
{
    auto *server = static_cast<HttpServer *>(cls);
    auto *p = static_cast<Pending *>(*context);
    if (!p) {
        p = new Pending;
        *context = p;
        server->headArrived(connection, true);
        Request &rq = p->request;
        rq.method = method;
        rq.target = url;
        if (rq.target.startsWith("http://") || rq.target.startsWith("https://")) {
            const int slash = rq.target.indexOf('/', rq.target.indexOf("//") + 2);
            rq.target = slash < 0 ? QByteArray("/") : rq.target.mid(slash);
        }
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            rq.clientAddress = numericAddress(info->client_addr);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &rq.headers);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectQuery, &rq.query);
        if (const auto password = server->accessPassword()) {
            if (const AccessPassword::Verdict verdict = password->check(rq);
                verdict.outcome != AccessPassword::Outcome::Allowed) {
                p->answered = true;
                Response denied = password->refusal(verdict);
                return queue(connection, denied, server->serverName());
            }
        }
        p->plan = server->handler()->planBody(rq);
        if (p->plan.kind == BodyPlan::Reject) {
            p->answered = true;
            return queue(connection, p->plan.rejection, server->serverName());
        }
        if (p->plan.kind == BodyPlan::File) {
            p->fd = platform::WriterLock::createFile(QFile::encodeName(p->plan.filePath));
            if (p->fd >= 0)
                p->holdFd = ::dup(p->fd);
            if (p->fd < 0) {
                p->plan.filePath.clear();
                p->answered = true;
                Response r = Response::error(errno == ENOSPC ? 507 : 500, QStringLiteral("Cannot store the upload."));
                return queue(connection, r, server->serverName());
            }
        } else {
            bool ok = false;
            const qint64 declared = rq.header("content-length").toLongLong(&ok);
            if (ok && declared > p->plan.memoryLimit) {
                p->answered = true;
                Response r = Response::error(413);
                return queue(connection, r, server->serverName());
            }
        }
        return MHD_YES;
    }
    if (p->answered) {
        *uploadDataSize = 0;
        return MHD_YES;
    }
    if (*uploadDataSize > 0) {
        const size_t size = *uploadDataSize;
        *uploadDataSize = 0;
        p->request.bodySize += static_cast<qint64>(size);
        if (p->fd >= 0) {
            size_t done = 0;
            while (!p->writeFailed && done < size) {
                const ssize_t n = ::write(p->fd, uploadData + done, size - done);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    p->writeFailed = true;
                    break;
                }
                done += static_cast<size_t>(n);
            }
        } else if (p->request.body.size() + static_cast<qint64>(size) > p->plan.memoryLimit) {
            p->overflow = true;
        } else if (!p->overflow) {
            p->request.body.append(uploadData, static_cast<qsizetype>(size));
        }
        return MHD_YES;
    }
    p->answered = true;
    Response r;
    if (p->fd >= 0) {
        if (::close(p->fd) != 0)
            p->writeFailed = true;
        p->fd = -1;
        p->request.bodyFile = p->plan.filePath;
    }
    if (p->writeFailed)
        r = Response::error(507, QStringLiteral("The upload could not be written."));
    else if (p->overflow)
        r = Response::error(413);
    else
        r = server->handler()->handle(p->request);
    if (!p->plan.filePath.isEmpty()) {
        ::unlink(QFile::encodeName(p->plan.filePath).constData());
        p->plan.filePath.clear();
    }
    if (r.file && r.fileLength >= kDirectSendMinimum && p->request.method == "GET" &&
        sendDirect(connection, r, server->serverName(), server->limits().idleTimeoutSeconds))
        return MHD_NO; // answered; the library closes the connection
    return queue(connection, r, server->serverName(), &p->corkedSocket);
}

void completed(void *cls, MHD_Connection *connection, void **context, MHD_RequestTerminationCode code)
{
    static_cast<HttpServer *>(cls)->headArrived(connection, false); // the next one is awaited
    auto *p = static_cast<Pending *>(*context);
    // A connection that ends otherwise is closed, which sends what is left.
    if (p && p->corkedSocket >= 0 && code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        const int off = 0, on = 1; // lifting the cork sends what it still holds
        ::setsockopt(p->corkedSocket, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        ::setsockopt(p->corkedSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    delete p;
    *context = nullptr;
}

void connectionNotify(void *cls, MHD_Connection *connection, void **, MHD_ConnectionNotificationCode code)
{
    auto *server = static_cast<HttpServer *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        server->connectionStarted(connection, info ? info->connect_fd : -1);
    } else {
        server->connectionClosed(connection); // called before the library closes the socket
    }
    server->connectionChanged(code == MHD_CONNECTION_NOTIFY_STARTED);
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() + 1; // never 0, which means "in progress"
}

} // namespace

HttpServer::HttpServer(RequestHandler *handler) : m_handler(handler) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::connectionChanged(bool opened)
{
    const int now = opened ? ++m_connections : --m_connections;
    if (onConnectionCountChanged)
        onConnectionCountChanged(now);
}

void HttpServer::connectionStarted(MHD_Connection *connection, int fd)
{
    std::lock_guard guard(m_watchMutex);
    m_watched[connection] = {fd, monotonicMs()};
}

void HttpServer::connectionClosed(MHD_Connection *connection)
{
    std::lock_guard guard(m_watchMutex);
    m_watched.erase(connection);
}

void HttpServer::headArrived(MHD_Connection *connection, bool arrived)
{
    std::lock_guard guard(m_watchMutex);
    const auto it = m_watched.find(connection);
    if (it != m_watched.end())
        it->second.awaitingSinceMs = arrived ? 0 : monotonicMs();
}

// Shutting a socket down makes its connection thread see the end of the
// stream and close the connection the usual way. The socket is still open
// here: a connection leaves the table before the library closes it.
void HttpServer::watchHeads()
{
    std::unique_lock lock(m_watchMutex);
    const qint64 limitMs = qint64(m_limits.headTimeoutSeconds) * 1000;
    const auto period = std::chrono::milliseconds(std::clamp<qint64>(limitMs / 4, 50, 1000));
    while (!m_stopping) {
        m_watchWake.wait_for(lock, period);
        const qint64 now = monotonicMs();
        for (auto &[connection, w] : m_watched) {
            if (w.awaitingSinceMs != 0 && w.fd >= 0 && now - w.awaitingSinceMs > limitMs) {
                ::shutdown(w.fd, SHUT_RDWR);
                w.fd = -1; // once
            }
        }
    }
}

platform::Error HttpServer::start(const QString &address, quint16 port, const QByteArray &serverName,
                                  const ConnectionLimits &limits)
{
    stop();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) != 1)
        return platform::Error::fromErrno(EINVAL, QStringLiteral("listen address %1").arg(address));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return platform::Error::fromErrno(errno, QStringLiteral("socket"));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, 128) != 0) {
        const int err = errno;
        ::close(fd);
        return platform::Error::fromErrno(err, QStringLiteral("port %1").arg(port));
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);

    m_serverName = serverName;
    m_limits = limits;
    m_daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0,
                                nullptr, nullptr, access, this, MHD_OPTION_LISTEN_SOCKET, fd,
                                MHD_OPTION_NOTIFY_COMPLETED, completed, this, MHD_OPTION_NOTIFY_CONNECTION,
                                connectionNotify, this, MHD_OPTION_UNESCAPE_CALLBACK, keepEscaped, nullptr,
                                MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds, MHD_OPTION_CONNECTION_LIMIT,
                                limits.total, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.perClientAddress,
                                // The pool is cleared on every request, so it is kept small;
                                // 64 KiB still lets uploads arrive in large pieces.
                                MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024), MHD_OPTION_END);
    if (!m_daemon) {
        ::close(fd);
        return platform::Error::fromErrno(EIO, QStringLiteral("HTTP server start"));
    }
    m_port = ntohs(sa.sin_port);
    m_address = address;
    if (limits.headTimeoutSeconds > 0) {
        m_stopping = false;
        m_watchdog = std::thread([this] { watchHeads(); });
    }
    return {};
}

void HttpServer::stop()
{
    if (m_watchdog.joinable()) {
        {
            std::lock_guard guard(m_watchMutex);
            m_stopping = true;
        }
        m_watchWake.notify_all();
        m_watchdog.join();
    }
    if (m_daemon) {
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
}

} // namespace http

namespace http {

void HttpServer::setAccessPassword(std::shared_ptr<const AccessPassword> password)
{
    std::lock_guard guard(m_passwordMutex);
    m_password = std::move(password);
}

std::shared_ptr<const AccessPassword> HttpServer::accessPassword() const
{
    std::lock_guard guard(m_passwordMutex);
    return m_password;
}

} // namespace http
