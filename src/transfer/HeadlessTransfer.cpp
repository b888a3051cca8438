#include "HeadlessTransfer.h"

#include "TransferServers.h"
#include "WebServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int runHeadlessTransfer(const QString &listenAddress, int port)
{
    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "brevane";
        static char *argv[] = {name, nullptr};
        ownApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (port <= 0 || port > 65534)
        port = 80;
    WebServer::setListenAddress(listenAddress);
    WebServer::setPorts(static_cast<quint16>(port), port == 80 ? 8080 : static_cast<quint16>(port + 1));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return 1;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });

    TransferServers servers;
    const QString text = servers.enable(true);
    QTextStream out(stdout);
    out << text << Qt::endl;
    const bool running = servers.website()->type() != WebServer::None || servers.webdav()->type() != WebServer::None;
    int code = 1;
    if (running)
        code = QCoreApplication::exec();
    servers.enable(false);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    return code;
}
