/*
 * Serves a file's bytes for a resolved path. respond opens the file under a
 * platform::FileCoordinator read intent and takes its size, ETag and modification time from fstat
 * on that same descriptor. It runs evaluateConditions for a 304 or 412 answer, then returns a
 * Response carrying the descriptor inside a FileBody plus an offset and length, narrowed to one
 * byte range when the Range header allows it. contentType keeps a process-wide extension cache,
 * shared by all threads under a mutex.
 */
#include "FileResponder.h"

#include "platform/foundation/FileCoordinator.h"

#include <QMimeDatabase>

#include <mutex>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace http {
namespace {

// "*" matches anything. The server's tag always loses its W/ prefix, but list items lose theirs
// only under weak comparison, so a strong comparison never matches a weak item. For example, with
// etag "abc" and the list W/"abc", "def", the weak test matches and the strong test does not.
bool etagListMatches(const QByteArray &list, const QByteArray &etag, bool weak)
{
    if (list.trimmed() == "*")
        return true;
    const QByteArray plain = etag.startsWith("W/") ? etag.mid(2) : etag;
    for (QByteArray item : list.split(',')) {
        item = item.trimmed();
        if (weak && item.startsWith("W/"))
            item = item.mid(2);
        if (item == plain)
            return true;
    }
    return false;
}

} // namespace

// Answers 0 to proceed, otherwise 304 or 412. If-Unmodified-Since is consulted only when If-Match
// is absent, and If-Modified-Since only for GET or HEAD when If-None-Match is absent. Dates are
// compared in whole seconds.
int FileResponder::evaluateConditions(const Request &request, const FileStat &st)
{
    const bool safe = request.method == "GET" || request.method == "HEAD";
    const bool hasMatch = request.hasHeader(QByteArrayLiteral("if-match"));
    const bool hasNoneMatch = request.hasHeader(QByteArrayLiteral("if-none-match"));
    const QByteArray etag = st.exists && (hasMatch || hasNoneMatch) ? st.etag() : QByteArray();
    if (hasMatch) {
        // If-Match on a missing file fails even when its value is "*".
        if (!st.exists || !etagListMatches(request.header(QByteArrayLiteral("if-match")), etag, false))
            return 412;
    } else if (request.hasHeader(QByteArrayLiteral("if-unmodified-since")) && st.exists) {
        const QDateTime since = parseHttpDate(request.header(QByteArrayLiteral("if-unmodified-since")));
        if (since.isValid() && st.modifiedSecs > since.toSecsSinceEpoch())
            return 412;
    }
    if (hasNoneMatch) {
        if (st.exists && etagListMatches(request.header(QByteArrayLiteral("if-none-match")), etag, true))
            return safe ? 304 : 412;
    } else if (safe && request.hasHeader(QByteArrayLiteral("if-modified-since")) && st.exists) {
        const QDateTime since = parseHttpDate(request.header(QByteArrayLiteral("if-modified-since")));
        // For example, a file modified at second 1000 with If-Modified-Since equal to 1000 gives
        // 304, while one modified at 1001 proceeds. An unparseable date is ignored.
        if (since.isValid() && st.modifiedSecs <= since.toSecsSinceEpoch())
            return 304;
    }
    return 0;
}

QByteArray FileResponder::contentType(const QString &path)
{
    // Looked up by name only; answers for short ASCII extensions are kept,
    // keyed by the lower-cased extension in a string short enough to need no
    // allocation, since a listing asks for thousands of them and every GET
    // for one.
    static std::mutex mutex;
    static std::unordered_map<std::string, QByteArray> byExtension;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    std::string key;
    // A key is built only when the last dot falls after the last slash and is not the first
    // character of the name, so ".profile" has no key. The extension, dot included, must be at
    // most 15 characters. For example, "/a/Photo.JPG" gives ".jpg".
    if (dot > slash + 1 && path.size() - dot <= 15) {
        for (qsizetype i = dot; i < path.size(); ++i) {
            const char16_t c = path.at(i).unicode();
            // Any non-ASCII character leaves the key empty, so that name is neither looked up nor
            // cached.
            if (c >= 0x80) {
                key.clear();
                break;
            }
            key += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    if (!key.empty()) {
        std::lock_guard lock(mutex);
        const auto it = byExtension.find(key);
        if (it != byExtension.end())
            return it->second;
    }
    static const QMimeDatabase db;
    // MatchExtension decides by the name alone, so the file is never read.
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QByteArray name = type.isValid() ? type.name().toLatin1() : QByteArray("application/octet-stream");
    if (name.startsWith("text/"))
        name += "; charset=utf-8";
    if (!key.empty()) {
        std::lock_guard lock(mutex);
        // The cache stops growing at 4096 entries; later misses are computed each time. Two
        // threads may both miss, and emplace keeps the first entry stored.
        if (byExtension.size() < 4096)
            byExtension.emplace(std::move(key), name);
    }
    return name;
}

Response FileResponder::respond(const Request &request, const ServedFolder::Resolved &target,
                                Response::ErrorStyle errorStyle)
{
    // The answer describes the file that was opened: its validators come from
    // the open descriptor, not from an earlier look at the path.
    int fd = -1;
    int openErrno = 0;
    platform::FileCoordinator coordinator;
    using Intent = platform::FileCoordinator::AccessIntent;
    coordinator.coordinate({target.canonical ? Intent::readingCanonical(target.path) : Intent::reading(target.path)},
                           [&] {
                               // Non-blocking, so that a named pipe cannot hold the request.
                               fd = ::open(target.nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                               // errno is saved inside the lambda straight after open, before any
                               // later call can overwrite it.
                               openErrno = errno;
                           });
    if (fd < 0)
        return Response::error(openErrno == EACCES ? 403 : 404, {}, errorStyle);
    auto file = std::make_shared<FileBody>(fd);
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return Response::error(500, {}, errorStyle);
    const FileStat st = FileStat::fromStat(now);
    // A directory answers 404.
    if (st.isDir)
        return Response::error(404, {}, errorStyle);
    if (!S_ISREG(now.st_mode)) // a pipe, socket or device has no content to send
        return Response::error(403, {}, errorStyle);
    const qint64 size = st.size;
    const QByteArray etag = st.etag();
    const QByteArray lastModified = httpDate(st.modifiedSecs);
    if (const int status = evaluateConditions(request, st)) {
        // The 304 and 412 answers still carry the validators of the opened file.
        Response r = status == 304 ? Response::empty(304) : Response::error(412, {}, errorStyle);
        r.setHeader(QByteArrayLiteral("ETag"), etag);
        r.setHeader(QByteArrayLiteral("Last-Modified"), lastModified);
        return r;
    }

    Response r;
    // Reserves room for the five headers this path can set: the four below plus Content-Range.
    r.headers.reserve(5);
    r.file = std::move(file);
    r.fileOffset = 0;
    r.fileLength = size;
    r.setHeader(QByteArrayLiteral("Content-Type"), contentType(target.path));
    r.setHeader(QByteArrayLiteral("ETag"), etag);
    r.setHeader(QByteArrayLiteral("Last-Modified"), lastModified);
    r.setHeader(QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes"));

    QByteArray range = request.header(QByteArrayLiteral("range")).trimmed();
    if (!range.isEmpty() && request.hasHeader(QByteArrayLiteral("if-range"))) {
        const QByteArray ifRange = request.header(QByteArrayLiteral("if-range")).trimmed();
        // A value starting with a quote or W/ is compared to the ETag by exact equality; any other
        // value is treated as a date and must equal the modification second. A mismatch drops the
        // range, and the whole file is sent with 200.
        const bool current = ifRange.startsWith('"') || ifRange.startsWith("W/")
            ? ifRange == etag
            : parseHttpDate(ifRange).toSecsSinceEpoch() == st.modifiedSecs;
        if (!current)
            range.clear();
    }
    // Only a single range is honoured. A list containing a comma, or any other unit, gets the full
    // 200 response.
    if (range.startsWith("bytes=") && !range.contains(',')) {
        const QByteArray byteRange = range.mid(6).trimmed();
        const int dash = byteRange.indexOf('-');
        bool okFirst = false, okLast = false;
        qint64 first = -1, last = size - 1;
        if (dash > 0) {
            first = byteRange.left(dash).trimmed().toLongLong(&okFirst);
            const QByteArray tail = byteRange.mid(dash + 1).trimmed();
            okLast = true;
            if (!tail.isEmpty())
                last = tail.toLongLong(&okLast);
            else
                last = std::max(first, size - 1);
        } else if (dash == 0) {
            const qint64 suffix = byteRange.mid(1).trimmed().toLongLong(&okLast);
            okFirst = okLast && suffix > 0;
            // A suffix range asks for the last N bytes. For size 100, "bytes=-30" gives 70-99. A
            // suffix longer than the file starts at 0, and "-0" fails okFirst, which sends the
            // full file.
            first = std::max<qint64>(0, size - suffix);
        }
        // Unparseable or reversed ranges are ignored rather than refused, so the full response
        // goes out.
        if (okFirst && okLast && first >= 0 && last >= first) {
            if (first >= size) {
                Response bad = Response::error(416, {}, errorStyle);
                bad.setHeader(QByteArrayLiteral("Content-Range"), "bytes */" + QByteArray::number(size));
                return bad;
            }
            // The end is clamped to the file, so "bytes=90-200" of a 100-byte file sends 90-99, a
            // length of 10.
            last = std::min(last, size - 1);
            r.status = 206;
            r.fileOffset = first;
            r.fileLength = last - first + 1;
            r.setHeader(QByteArrayLiteral("Content-Range"),
                        "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                            QByteArray::number(size));
        }
    }
    return r;
}

} // namespace http
