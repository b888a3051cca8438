#pragma once

// The state of one request of DavClient while curl runs it (internal to the client).

#include "DavClient.h"

#include <curl/curl.h>

#include <atomic>
#include <functional>

namespace platform {

struct DavClient::Exchange {
    // Headers of the last response (a 401 before the password, a 100 before
    // the answer are replaced by the one that follows).
    int status = 0;
    qint64 contentLength = -1;
    QByteArray contentRange;
    QString etag;

    // Takes each piece of the body; answers false to stop the transfer,
    // with `failure` saying why or `enough` set when all that was needed came.
    std::function<bool(const char *data, qsizetype size)> body;
    QString failure;
    bool enough = false;

    const std::atomic<bool> *cancelled = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    static size_t headerCallback(char *data, size_t size, size_t count, void *self);
    static size_t bodyCallback(char *data, size_t size, size_t count, void *self);
    static int progressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

} // namespace platform
