#pragma once

#include <QString>

class WebServer;

// Receives the events of a WebServer's running server, on the main thread.
class WebServerDelegate {
public:
    virtual ~WebServerDelegate() = default;
    virtual void webServerDidConnect(WebServer *server) { Q_UNUSED(server); }
    virtual void webServerDidDisconnect(WebServer *server) { Q_UNUSED(server); }
    virtual void webServerDidDownloadFile(WebServer *server, const QString &path)
    {
        Q_UNUSED(server);
        Q_UNUSED(path);
    }
    virtual void webServerDidUploadFile(WebServer *server, const QString &path)
    {
        Q_UNUSED(server);
        Q_UNUSED(path);
    }
    // Moves, copies, deletions and new folders.
    virtual void webServerDidChangeItems(WebServer *server) { Q_UNUSED(server); }
};
