/*
 * Test helpers for talking to an HTTP server under test. httpRequest drives one blocking libcurl
 * transfer and fills an HttpResult through the two callbacks below: collectBody appends to the
 * body, and collectHeader fills the header map. Its status stays 0 when curl cannot start or the
 * transfer fails. sendTruncatedRequest uses a raw loopback socket to announce more body bytes than
 * it sends. treeOf lists what lies under a folder so that tests can compare a tree before and
 * after.
 */
#include "HttpTestClient.h"

#include <QDir>
#include <QDirIterator>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// libcurl write callback. Returning size * count tells curl that every byte was taken; any other
// value would make curl abort the transfer.
size_t collectBody(char *data, size_t size, size_t count, void *out)
{
    static_cast<QByteArray *>(out)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t collectHeader(char *data, size_t size, size_t count, void *out)
{
    // curl passes each header line on its own, including the status line and the blank line that
    // ends the block. Neither has a colon, so the check below skips both, as it skips a line that
    // starts with a colon.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    const int colon = line.indexOf(':');
    // For example, "Content-Type: text/plain\r\n" is stored as "content-type" → "text/plain". A
    // repeated header name keeps only its last value, because insert overwrites.
    if (colon > 0)
        static_cast<QMap<QByteArray, QByteArray> *>(out)->insert(line.left(colon).trimmed().toLower(),
                                                                 line.mid(colon + 1).trimmed());
    return size * count;
}

} // namespace

HttpResult httpRequest(const QByteArray &method, const QString &url, const QByteArray &body, const HttpHeaders &headers)
{
    HttpResult result;
    CURL *curl = curl_easy_init();
    if (!curl)
        return result;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L); // keep "..", the server must refuse it itself
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // HEAD uses NOBODY so that curl does not wait for a body. Every other verb, WebDAV ones
    // included, is sent as a custom request string.
    if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    // PUT and POST get the body even when it is empty, so an empty upload is still sent with
    // Content-Length 0.
    if (!body.isEmpty() || method == "PUT" || method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // An empty "Expect:" stops curl from adding "Expect: 100-continue", so the body goes out
    // straight after the head.
    curl_slist *list = curl_slist_append(nullptr, "Expect:");
    for (const auto &h : headers)
        list = curl_slist_append(list, (h.first + ": " + h.second).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    // The status is read only after a successful transfer. A refused connection or the 60-second
    // timeout leaves it at 0.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The header list is freed only after perform, because curl reads it during the transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return result;
}

bool sendTruncatedRequest(quint16 port, const QByteArray &head, qint64 declaredLength, qint64 sentBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    // The head must already end in "\r\n", because Content-Length and the blank line are appended.
    // For example, declaredLength 1000 and sentBytes 100 send the head, "Content-Length:
    // 1000\r\n\r\n", and then 100 'x' bytes.
    const QByteArray request = head + "Content-Length: " + QByteArray::number(declaredLength) + "\r\n\r\n";
    // MSG_NOSIGNAL makes a peer that has already hung up fail the send instead of raising SIGPIPE.
    // A short send also counts as failure.
    bool ok = ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) == request.size();
    const QByteArray chunk(64 * 1024, 'x');
    for (qint64 sent = 0; ok && sent < sentBytes;) {
        // Bytes go out in pieces of at most 64 KiB. For example, sentBytes 100000 is sent as 65536
        // and then 34464.
        const qint64 n = std::min<qint64>(chunk.size(), sentBytes - sent);
        ok = ::send(fd, chunk.constData(), n, MSG_NOSIGNAL) == n;
        sent += n;
    }
    ::close(fd);
    return ok;
}

QStringList treeOf(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next().mid(folder.size()));
    // Sorting makes the result independent of directory order, so two snapshots can be compared
    // with ==.
    out.sort();
    return out;
}
