// One client address cannot hold a server: connections beyond its share are
// refused, request heads that trickle in are cut after the head timeout, and
// meanwhile a client from another address is served. Every client here is on
// the loopback network; the "other address" is 127.0.0.2, bound as the source
// of its socket, connecting to the server on 127.0.0.1.
#include "support/TestHome.h"

#include "LoopbackRequest.h"
#include "components/httpserver/UploadPageServer.h"

#include <QElapsedTimer>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace {

using loopback::connectFrom;

// Sends a whole request and reads the answer until the server closes; gives
// the status line, or an empty text when the connection was refused.
QByteArray exchange(const char *source, quint16 port, const QByteArray &request)
{
    const int fd = connectFrom(source, port);
    if (fd < 0)
        return {};
    QByteArray answer;
    if (::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) == request.size()) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer.left(answer.indexOf("\r\n"));
}

// A client that sends its request head a byte at a time.
struct SlowClient {
    int fd = -1;
    bool cut = false; // the server closed the connection
};

// Checks every open slow client for a closed connection without waiting.
int countCut(std::vector<SlowClient> &clients)
{
    int cut = 0;
    for (SlowClient &c : clients) {
        if (!c.cut) {
            char byte;
            const ssize_t n = ::recv(c.fd, &byte, 1, MSG_DONTWAIT);
            c.cut = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        cut += c.cut;
    }
    return cut;
}

// Sends one more header byte to every open slow client every `periodMs`,
// until `done` holds or `limitMs` pass; answers whether `done` held.
bool trickleUntil(std::vector<SlowClient> &clients, const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 lastSent = -1000;
    while (elapsed.elapsed() < limitMs) {
        if (elapsed.elapsed() - lastSent >= 250) {
            for (SlowClient &c : clients)
                if (!c.cut && ::send(c.fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EPIPE)
                    c.cut = true;
            lastSent = elapsed.elapsed();
        }
        if (done())
            return true;
        ::poll(nullptr, 0, 20); // the server runs on its own threads
    }
    return done();
}

class SlowClients : public TestHome {};

TEST_F(SlowClients, OneAddressCannotHoldTheServer)
{
    http::UploadPageServer server(makeFolder(QStringLiteral("share")));
    http::FileServer::Options options;
    options.port = 0;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.publishBonjour = false;
    // Fewer connections in all than the slow clients open: without a share
    // per address they would fill the server.
    options.limits.total = 24;
    options.limits.perClientAddress = 20;
    options.limits.headTimeoutSeconds = 3;
    options.limits.idleTimeoutSeconds = 30;
    ASSERT_FALSE(server.start(options));
    const quint16 port = server.port();
    const QByteArray get = "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

    std::vector<SlowClient> slow(25);
    for (SlowClient &c : slow) {
        c.fd = connectFrom("127.0.0.1", port);
        ASSERT_GE(c.fd, 0);
        ASSERT_EQ(::send(c.fd, "GET / HTTP/1.1\r\nX-Slow: ", 24, MSG_NOSIGNAL), 24);
    }
    // The five beyond the address's share are closed at once.
    EXPECT_TRUE(trickleUntil(
        slow, [&] { return countCut(slow) >= 5; }, 2000))
        << countCut(slow);
    EXPECT_EQ(countCut(slow), 5);

    // While the twenty still trickle, another address is served.
    EXPECT_EQ(exchange("127.0.0.2", port, get), QByteArray("HTTP/1.1 200 OK"));
    EXPECT_EQ(countCut(slow), 5) << "the slow clients were cut before the other address was served";

    // A head that does not complete in time is cut however it trickles.
    QElapsedTimer cutAfter;
    cutAfter.start();
    EXPECT_TRUE(trickleUntil(
        slow, [&] { return countCut(slow) == 25; }, 15000))
        << countCut(slow);
    EXPECT_GE(cutAfter.elapsed(), 1000);
    EXPECT_EQ(exchange("127.0.0.1", port, get), QByteArray("HTTP/1.1 200 OK"));

    for (SlowClient &c : slow)
        ::close(c.fd);
}

// A kept-alive connection waiting for its next request is closed after the
// head timeout as well; a response that takes long to read is not cut.
TEST_F(SlowClients, IdleKeptAliveConnectionsAreClosed)
{
    http::UploadPageServer server(makeFolder(QStringLiteral("share")));
    http::FileServer::Options options;
    options.port = 0;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.publishBonjour = false;
    options.limits.headTimeoutSeconds = 1;
    ASSERT_FALSE(server.start(options));
    std::vector<SlowClient> idle(1);
    idle[0].fd = connectFrom("127.0.0.1", server.port());
    ASSERT_GE(idle[0].fd, 0);
    const QByteArray get = "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(idle[0].fd, get.constData(), get.size(), MSG_NOSIGNAL), get.size());
    char buffer[65536];
    pollfd p{idle[0].fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_GT(::recv(idle[0].fd, buffer, sizeof buffer, 0), 12); // the answer; the connection stays
    // Drain what is left of the answer, then wait for the close.
    QElapsedTimer elapsed;
    elapsed.start();
    bool closed = false;
    while (!closed && elapsed.elapsed() < 10000 && ::poll(&p, 1, 10000) == 1)
        closed = ::recv(idle[0].fd, buffer, sizeof buffer, 0) <= 0;
    EXPECT_TRUE(closed);
    EXPECT_LT(elapsed.elapsed(), 8000);
    ::close(idle[0].fd);

    // A download read slowly for longer than the head timeout completes.
    const QByteArray content(8 << 20, 'd');
    makeFile(QStringLiteral("share/big.bin"), content);
    const int fd = connectFrom("127.0.0.1", server.port());
    ASSERT_GE(fd, 0);
    const QByteArray download = "GET /api/download?path=/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, download.constData(), download.size(), MSG_NOSIGNAL), download.size());
    qint64 received = 0;
    elapsed.restart();
    pollfd d{fd, POLLIN, 0};
    while (received < content.size() && elapsed.elapsed() < 20000 && ::poll(&d, 1, 5000) == 1) {
        const ssize_t n = ::recv(fd, buffer, elapsed.elapsed() < 2000 ? 16384 : sizeof buffer, 0);
        if (n <= 0)
            break;
        received += n;
        if (elapsed.elapsed() < 2000)
            ::poll(nullptr, 0, 10); // a slow reader for the first two seconds
    }
    EXPECT_GT(received, content.size()); // the head and every byte of the file
    ::close(fd);
}

} // namespace
