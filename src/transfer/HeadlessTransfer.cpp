/*
 * Runs both transfer servers without a window: sets listen address and ports, starts the servers,
 * prints their address text, then blocks in the event loop and stops the servers afterwards.
 */
#include "HeadlessTransfer.h"

#include "TransferServers.h"
#include "WebServer.h"

#include "platform/foundation/QuitSignals.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int runHeadlessTransfer(const QString &listenAddress, int port)
{
    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance()) {
        // Static, because QCoreApplication keeps referring to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "brevane";
        static char *argv[] = {name, nullptr};
        ownApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Capped at 65534 so the fallback port + 1 still fits in 16 bits; 80 keeps its usual fallback
    // 8080.
    if (port <= 0 || port > 65534)
        port = 80;
    WebServer::setListenAddress(listenAddress);
    WebServer::setPorts(static_cast<quint16>(port), port == 80 ? 8080 : static_cast<quint16>(port + 1));

    // The same handling as the window's (installing again changes nothing).
    platform::QuitSignals::install();

    TransferServers servers;
    const QString text = servers.enable(true);
    QTextStream out(stdout);
    out << text << Qt::endl;
    // When neither server started, the loop is skipped and the exit code stays 1.
    const bool running = servers.website()->type() != WebServer::None || servers.webdav()->type() != WebServer::None;
    int code = 1;
    if (running)
        code = QCoreApplication::exec();
    servers.enable(false);
    platform::QuitSignals::uninstall();
    return code;
}
