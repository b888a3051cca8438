#pragma once

#include "components/httpserver/DavServer.h"

// The WebDAV share; refuses uploads while "serverMode" holds -1.
class WebDAVServer : public http::DavServer {
    Q_OBJECT
public:
    using http::DavServer::DavServer;
    // Stops the server first: its threads call the hooks below.
    ~WebDAVServer() override { stop(); }
    bool shouldUploadFile(const QString &path, const QString &temporaryPath) override;
};
