#pragma once

#include "FileStat.h"
#include "HttpMessage.h"
#include "ServedFolder.h"

#include <QDateTime>
#include <QString>

namespace http {

// GET and HEAD of one file: validators, conditional requests (If-Match,
// If-None-Match, If-Modified-Since, If-Unmodified-Since) and single byte
// ranges with If-Range. The file is opened under a coordinated read and sent
// from the open descriptor.
class FileResponder {
public:
    // 0 when the request may go on; else 304 or 412 to answer at once.
    static int evaluateConditions(const Request &request, const FileStat &st);
    // The file at a resolved path (not a folder).
    static Response respond(const Request &request, const ServedFolder::Resolved &target,
                            Response::ErrorStyle errorStyle);
    static QByteArray contentType(const QString &path);
};

} // namespace http
