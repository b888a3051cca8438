#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Plain connections to a server on 127.0.0.1 from a chosen loopback address
// (127.0.0.2 is another client as far as the server can tell), for tests and
// benchmarks of per-address limits.
namespace loopback {

// A connected socket from `source`, or -1.
inline int connectFrom(const char *source, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One GET with Basic credentials ("user:password") on a connection of its own
// from `source`; answers the status, 0 when the connection was refused or cut
// or no answer came within `timeoutMs`.
inline int askWithPassword(const char *source, quint16 port, const QByteArray &userAndPassword, int timeoutMs)
{
    const int fd = connectFrom(source, port);
    if (fd < 0)
        return 0;
    const QByteArray request = "GET / HTTP/1.1\r\nHost: loopback\r\nConnection: close\r\nAuthorization: Basic " +
        userAndPassword.toBase64() + "\r\n\r\n";
    QByteArray answer;
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, timeoutMs) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace loopback
