#pragma once

#include "components/httpserver/UploadPageServer.h"

// The browser upload page; refuses uploads while "serverMode" holds -1.
class WebsiteServer : public http::UploadPageServer {
    Q_OBJECT
public:
    using http::UploadPageServer::UploadPageServer;
    // Stops the server first: its threads call the hooks below.
    ~WebsiteServer() override { stop(); }
    bool shouldUploadFile(const QString &path, const QString &temporaryPath) override;
};
