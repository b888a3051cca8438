/*
 * Implements a WebDAV server on top of FileServer. planBody() decides, before a body arrives,
 * whether a PUT may stream into a temporary file next to its target. handle() checks the XML body
 * of PROPFIND, PROPPATCH and LOCK, then sends each method to its own handler. Each handler that
 * changes files first runs the same checks: the resource exists, its parent folder exists, the
 * locks allow it (checkWrite), and the should… hooks allow it. The change itself is made inside a
 * platform FileCoordinator call. Changes use renames where possible, and m_locks is cleaned up
 * after deletes and moves.
 */
#include "DavServer.h"

#include "DavDeadProperties.h"
#include "DavXml.h"
#include "FileResponder.h"

#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/WriterLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace http {
namespace {

// Error style for answers that carry a WebDAV precondition element, used here for the 423 answers.
constexpr auto Xml = Response::ErrorStyle::Xml;
namespace fs = std::filesystem;

bool exists(const QString &path)
{
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

fs::path fsPath(const QString &p) { return fs::path(QFile::encodeName(p).toStdString()); }

// Copies the bytes of the file `from` into the open file `out`.
bool copyContents(const QByteArray &from, int out)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = true;
    for (;;) {
        // Copies up to 1 << 30 bytes (1 GiB) per call inside the kernel, and the loop repeats
        // until a call returns 0 at end of file.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        // When the kernel cannot copy between these files, one 64 KiB block is copied with read
        // and write instead, and the loop then tries again.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            char buffer[1 << 16];
            n = ::read(in, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    n = -1;
                    break;
                }
                done += w;
            }
        }
        // An interrupted call is repeated; any other negative result ends the copy as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
    }
    ::close(in);
    return ok;
}

// Copies one item (a folder with or without its members), dead properties
// included. Files are copied to a temporary name and renamed into place.
bool copyItem(const QString &from, const QString &to, bool recursive)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(fsPath(from), ec);
    if (ec)
        return false;
    if (fs::is_symlink(st)) {
        fs::copy_symlink(fsPath(from), fsPath(to), ec);
        return !ec;
    }
    if (fs::is_directory(st)) {
        // mkdir fails if the target exists, so callers must remove an existing destination first.
        if (!QDir().mkdir(to))
            return false;
        DavDeadProperties::copy(from, to);
        if (!recursive)
            return true;
        bool ok = true;
        const QStringList names =
            QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (ServedFolder::isTemporaryName(name))
                continue;
            // The copy is placed before `&& ok`, so later members are still copied after an
            // earlier one fails, and the overall result is false if any member failed.
            ok = copyItem(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, true) && ok;
        }
        return ok;
    }
    // The copy is held by its writer until it has its name, so that a sweep
    // of leftovers (another server starting over the folder) leaves it alone.
    if (!fs::is_regular_file(st))
        return false;
    const QString temporary = ServedFolder::temporaryPathFor(to);
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    // The temporary file is created with mode 0600; fchmod applies the source's permission bits
    // only after the contents are copied.
    const int out = platform::WriterLock::createFile(temporaryPath, 0600);
    if (out < 0)
        return false;
    bool ok = copyContents(QFile::encodeName(from), out);
    if (ok) {
        ::fchmod(out, static_cast<mode_t>(st.permissions()) & 07777);
        // Properties are copied onto the temporary file so that they appear together with the name
        // when the rename happens.
        DavDeadProperties::copy(from, temporary);
        ok = ::rename(temporaryPath.constData(), QFile::encodeName(to).constData()) == 0;
    }
    if (!ok)
        ::unlink(temporaryPath.constData());
    ::close(out);
    return ok;
}

// std::filesystem::remove_all removes a whole tree, and a path that does not exist is not an
// error.
bool removeItem(const QString &path)
{
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
    return !ec;
}

} // namespace

DavServer::DavServer(const QString &folder, QObject *parent) : FileServer(folder, parent) {}

DavServer::~DavServer()
{
    stop(); // before the handler's parts go away under a request in progress
}

QByteArray DavServer::allowedMethods()
{
    // The same list goes into the Allow header of OPTIONS and of the 405 and 501 answers.
    return "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND, PROPPATCH, LOCK, UNLOCK";
}

BodyPlan DavServer::planBody(const Request &request)
{
    // Bodies of methods other than PUT are taken in memory, with 4 << 20 (4 MiB) passed to the
    // plan.
    if (request.method != "PUT")
        return BodyPlan::inMemory(4 << 20);
    const ServedFolder::Resolved target = m_folder.resolve(request.target);
    if (!target.ok())
        return BodyPlan::reject(Response::error(target.status));
    const FileStat st = target.stat();
    // These checks run before the body is read, so a rejected upload never reaches the disk. Their
    // order decides the status: a collection gives 405, a missing parent 409, Content-Range 400,
    // then preconditions, then locks.
    if (target.relative == QLatin1String("/") || st.isDir)
        return BodyPlan::reject(Response::error(405, QStringLiteral("A collection cannot be replaced by PUT.")));
    if (!QFileInfo(QFileInfo(target.path).path()).isDir())
        return BodyPlan::reject(Response::error(409, QStringLiteral("The parent collection does not exist.")));
    if (request.hasHeader("content-range"))
        return BodyPlan::reject(Response::error(400, QStringLiteral("Partial PUT is not supported.")));
    if (const int status = FileResponder::evaluateConditions(request, st))
        return BodyPlan::reject(Response::error(status));
    if (const int status = checkWrite(request, target.relative, false, !st.exists))
        return BodyPlan::reject(Response::error(status, {}, Xml, status == 423 ? "lock-token-submitted" : ""));
    const QString temporary = ServedFolder::temporaryPathFor(target.path);
    if (!shouldUploadFile(target.path, temporary))
        return BodyPlan::reject(Response::error(403, QStringLiteral("Uploads are not allowed.")));
    // The body goes to a temporary name next to the target, so put() can rename it into place
    // within the same folder.
    return BodyPlan::toFile(temporary);
}

Response DavServer::handle(Request &request)
{
    const QByteArray &m = request.method;
    // OPTIONS comes before resolving, because its target may be "*".
    if (m == "OPTIONS")
        return options(request);
    const ServedFolder::Resolved target = m_folder.resolve(request.target);
    if (!target.ok())
        return Response::error(target.status);
    if (m == "PROPFIND" || m == "PROPPATCH" || m == "LOCK") {
        // Only the three methods whose bodies are parsed as XML are checked: a document type
        // declaration gives 400, and excessive nesting or attributes give 413.
        switch (DavXml::checkBody(request.body)) {
        case DavXml::BodyCheck::Ok: break;
        case DavXml::BodyCheck::HasDoctype:
            return Response::error(400, QStringLiteral("Document type declarations are not accepted."));
        case DavXml::BodyCheck::TooComplex:
            return Response::error(413,
                                   QStringLiteral("The XML body is nested too deeply or has too many attributes."));
        }
    }
    if (m == "GET" || m == "HEAD")
        return get(request, target);
    if (m == "PUT")
        return put(request, target);
    if (m == "PROPFIND")
        return propfind(request, target);
    if (m == "PROPPATCH")
        return proppatch(request, target);
    if (m == "MKCOL")
        return mkcol(request, target);
    if (m == "DELETE")
        return remove(request, target);
    if (m == "COPY" || m == "MOVE")
        return copyOrMove(request, target, m == "MOVE");
    if (m == "LOCK")
        return lock(request, target);
    if (m == "UNLOCK")
        return unlock(request, target);
    // POST and PATCH are known methods that are not allowed here (405); any other method is not
    // implemented (501).
    Response r = Response::error(m == "POST" || m == "PATCH" ? 405 : 501);
    r.setHeader("Allow", allowedMethods());
    return r;
}

Response DavServer::options(const Request &request)
{
    // A "*" target asks about the server as a whole, so it is not resolved to a path.
    if (request.target != "*") {
        const ServedFolder::Resolved target = m_folder.resolve(request.target);
        if (!target.ok())
            return Response::error(target.status);
    }
    Response r = Response::empty(200);
    // "1, 2" advertises WebDAV classes 1 and 2, class 2 being locking, which LOCK and UNLOCK
    // provide.
    r.setHeader("DAV", "1, 2");
    r.setHeader("MS-Author-Via", "DAV");
    r.setHeader("Allow", allowedMethods());
    r.setHeader("Accept-Ranges", "bytes");
    return r;
}

Response DavServer::get(const Request &request, const ServedFolder::Resolved &target)
{
    const FileStat st = target.stat();
    if (!st.exists)
        return Response::error(404);
    if (st.isDir)
        return listing(target);
    if (!shouldDownloadFile(target.path))
        return Response::error(403, QStringLiteral("Downloads are not allowed."));
    Response r = FileResponder::respond(request, target, Response::ErrorStyle::Html);
    // fileDownloaded is emitted only for a full GET answer, not for HEAD, ranges or not-modified
    // answers.
    if (r.status == 200 && request.method == "GET")
        Q_EMIT fileDownloaded(target.path);
    return r;
}

Response DavServer::listing(const ServedFolder::Resolved &target)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
        escapeMarkup(target.relative) + QStringLiteral("</title></head><body><h1>") + escapeMarkup(target.relative) +
        QStringLiteral("</h1><ul>\n");
    const QFileInfoList entries =
        QDir(target.path)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::DirsFirst | QDir::Name);
    // Folders come first, then names in order; temporary upload names are hidden.
    for (const QFileInfo &e : entries) {
        if (ServedFolder::isTemporaryName(e.fileName()))
            continue;
        const QString href =
            QString::fromLatin1(ServedFolder::href(ServedFolder::child(target.relative, e.fileName()), e.isDir()));
        html += QStringLiteral("<li><a href=\"") + escapeMarkup(href) + QStringLiteral("\">") +
            escapeMarkup(e.fileName()) + (e.isDir() ? QStringLiteral("/") : QString()) + QStringLiteral("</a></li>\n");
    }
    html += QStringLiteral("</ul></body></html>\n");
    Response r;
    r.body = html.toUtf8();
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    return r;
}

Response DavServer::put(Request &request, const ServedFolder::Resolved &target)
{
    QString temporary = request.bodyFile;
    // An empty bodyFile means the body was read into memory. planBody() is then run again for the
    // same checks and temporary path, and the body is written there.
    if (temporary.isEmpty()) {
        // Without a socket the body arrives in memory: apply the same checks.
        const BodyPlan plan = planBody(request);
        if (plan.kind == BodyPlan::Reject)
            return plan.rejection;
        temporary = plan.filePath;
        QFile f(temporary);
        // NewOnly refuses to overwrite a file that already has the temporary name.
        if (!f.open(QIODevice::NewOnly) || f.write(request.body) != request.body.size() || !f.flush()) {
            f.remove();
            return Response::error(507, QStringLiteral("The upload could not be written."));
        }
    }
    bool existed = false;
    bool ok = false;
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(target.path, [&](const QString &p) {
        // Existence is checked inside the coordinated write, so it matches the state the rename
        // replaces.
        existed = exists(p);
        if (existed)
            DavDeadProperties::copy(p, temporary);
        ok = ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(p).constData()) == 0;
    });
    if (!ok) {
        QFile::remove(temporary);
        return Response::error(500, QStringLiteral("The upload could not be stored."));
    }
    // A replaced file gives 204 and a new file gives 201; the ETag comes from the file just
    // renamed into place.
    Response r = Response::empty(existed ? 204 : 201);
    r.setHeader("ETag", FileStat::of(target.path).etag());
    Q_EMIT fileUploaded(target.path);
    return r;
}

Response DavServer::mkcol(const Request &request, const ServedFolder::Resolved &target)
{
    if (request.hasBody())
        return Response::error(415, QStringLiteral("MKCOL takes no body."));
    if (exists(target.path))
        return Response::error(405, QStringLiteral("The resource exists."));
    if (!QFileInfo(QFileInfo(target.path).path()).isDir())
        return Response::error(409, QStringLiteral("The parent collection does not exist."));
    // The lock check runs after the existence and parent checks, so those report 405 and 409
    // first.
    if (const int status = checkWrite(request, target.relative, false, true))
        return Response::error(status, {}, Xml, status == 423 ? "lock-token-submitted" : "");
    if (!shouldCreateDirectory(target.path))
        return Response::error(403, QStringLiteral("Creating collections is not allowed."));
    bool ok = false;
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(target.path,
                                  [&](const QString &p) { ok = ::mkdir(QFile::encodeName(p).constData(), 0755) == 0; });
    // A full disk, seen as ENOSPC in errno, becomes 507 Insufficient Storage.
    if (!ok)
        return Response::error(errno == ENOSPC ? 507 : 500);
    Q_EMIT directoryCreated(target.path);
    return Response::empty(201);
}

Response DavServer::remove(const Request &request, const ServedFolder::Resolved &target)
{
    if (!exists(target.path))
        return Response::error(404);
    if (target.relative == QLatin1String("/"))
        return Response::error(403, QStringLiteral("The shared folder itself cannot be deleted."));
    const QByteArray depth = request.header("depth").trimmed().toLower();
    // A Depth header on a folder must be absent or "infinity"; files ignore Depth.
    if (target.stat().isDir && !depth.isEmpty() && depth != "infinity")
        return Response::error(400, QStringLiteral("Collections are deleted with depth infinity."));
    if (const int status = checkWrite(request, target.relative, true, true))
        return Response::error(status, {}, Xml, status == 423 ? "lock-token-submitted" : "");
    if (!shouldDeleteItem(target.path))
        return Response::error(403, QStringLiteral("Deleting is not allowed."));
    bool ok = false;
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(target.path, [&](const QString &p) { ok = removeItem(p); });
    // Locks inside the subtree are dropped even when removal failed part-way.
    m_locks.removeWithin(target.relative);
    if (!ok)
        return Response::error(500, QStringLiteral("The resource could not be deleted completely."));
    Q_EMIT itemDeleted(target.path);
    return Response::empty(204);
}

Response DavServer::copyOrMove(const Request &request, const ServedFolder::Resolved &source, bool move)
{
    QByteArray destination = request.header("destination").trimmed();
    if (destination.isEmpty())
        return Response::error(400, QStringLiteral("Destination is missing."));
    if (destination.startsWith("http://") || destination.startsWith("https://")) {
        const qsizetype start = destination.indexOf("//") + 2;
        qsizetype slash = destination.indexOf('/', start);
        const QByteArray authority = destination.mid(start, slash < 0 ? -1 : slash - start);
        if (authority.compare(request.header("host").trimmed(), Qt::CaseInsensitive) != 0)
            return Response::error(502, QStringLiteral("The destination is on another server."));
        destination = slash < 0 ? QByteArray("/") : destination.mid(slash);
    }
    const qsizetype cut = destination.indexOf('?');
    if (cut >= 0)
        destination.truncate(cut);
    const ServedFolder::Resolved dest = m_folder.resolve(destination);
    if (!dest.ok())
        return Response::error(dest.status, QStringLiteral("The destination is not allowed."));
    if (!exists(source.path))
        return Response::error(404);
    if (source.relative == QLatin1String("/") && move)
        return Response::error(403, QStringLiteral("The shared folder itself cannot be moved."));
    const bool isDir = source.stat().isDir;
    const QByteArray depth = request.header("depth").trimmed().toLower();
    bool recursive = true;
    if (!depth.isEmpty()) {
        // Depth 0 is valid only for COPY, and then copies a folder without its members; MOVE
        // accepts only infinity.
        if (depth == "0" && !move)
            recursive = false;
        else if (depth != "infinity")
            return Response::error(400, QStringLiteral("Depth must be 0 or infinity."));
    }
    if (dest.relative == source.relative)
        return Response::error(403, QStringLiteral("Source and destination are the same."));
    // The '/' after the source path keeps "/a" from matching "/ab"; a folder copied from the root
    // would always land inside itself.
    if (isDir &&
        (source.relative == QLatin1String("/") || dest.relative.startsWith(source.relative + QLatin1Char('/'))))
        return Response::error(409, QStringLiteral("A collection cannot be copied into itself."));
    if (!QFileInfo(QFileInfo(dest.path).path()).isDir())
        return Response::error(409, QStringLiteral("The destination's parent collection does not exist."));
    const bool destExists = exists(dest.path);
    const QByteArray overwrite = request.header("overwrite").trimmed().toUpper();
    // Only "F" forbids overwriting; an absent header or "T" lets the destination be replaced.
    if (destExists && overwrite == "F")
        return Response::error(412, QStringLiteral("The destination exists."));
    // A move changes the source, so the locks on the source must allow writing; a copy only needs
    // the If header to hold for the source.
    if (move) {
        if (const int status = checkWrite(request, source.relative, true, true))
            return Response::error(status, {}, Xml, status == 423 ? "lock-token-submitted" : "");
    } else if (!ifHeaderHolds(request, source.relative)) {
        return Response::error(412);
    }
    if (const int status = checkWrite(request, dest.relative, true, true))
        return Response::error(status, {}, Xml, status == 423 ? "lock-token-submitted" : "");
    if (move ? !shouldMoveItem(source.path, dest.path) : !shouldCopyItem(source.path, dest.path))
        return Response::error(
            403, move ? QStringLiteral("Moving is not allowed.") : QStringLiteral("Copying is not allowed."));

    bool ok = false;
    platform::FileCoordinator coordinator;
    // A move declares a write intent on the source and a copy a read intent; the destination is
    // always written.
    coordinator.coordinate({move ? platform::FileCoordinator::AccessIntent::writingTo(source.path)
                                 : platform::FileCoordinator::AccessIntent::reading(source.path),
                            platform::FileCoordinator::AccessIntent::writingTo(dest.path)},
                           [&] {
                               // An existing destination is removed first; if that fails, ok stays
                               // false and the request answers with an error.
                               if (destExists && !removeItem(dest.path))
                                   return;
                               // A move is a single rename, so source and destination must be on
                               // the same file system.
                               if (move)
                                   ok = ::rename(QFile::encodeName(source.path).constData(),
                                                 QFile::encodeName(dest.path).constData()) == 0;
                               else
                                   ok = copyItem(source.path, dest.path, recursive);
                           });
    // Locks on the moved tree are dropped whether or not the rename succeeded.
    if (move)
        m_locks.removeWithin(source.relative);
    if (!ok)
        return Response::error(errno == ENOSPC ? 507 : 500);
    if (move)
        Q_EMIT itemMoved(source.path, dest.path);
    else
        Q_EMIT itemCopied(source.path, dest.path);
    return Response::empty(destExists ? 204 : 201);
}

} // namespace http
