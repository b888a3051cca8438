/*
 * Serves the upload page's three static files and a JSON API over the served folder. planBody runs
 * before any body is read: for PUT /api/upload it checks the header and the path, then sends the
 * body to a temporary file in the deepest existing folder on the way; every other request is
 * planned in memory with BodyPlan::inMemory(64 * 1024). handle then routes by method and target.
 * Each API handler resolves its query paths through ServedFolder, refuses bad paths and the root,
 * asks the matching should… hook, makes the change inside a FileCoordinator block and emits a
 * signal only on success.
 */
#include "UploadPageServer.h"

#include "FileResponder.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>

namespace http {
namespace {

// Every API error uses the JSON error style; the page routes and non-API targets call
// Response::error without it.
constexpr auto Json = Response::ErrorStyle::Json;

// The deepest folder of `path`'s ancestors that exists (inside the root).
QString deepestExistingFolder(const QString &path, const QString &root)
{
    QString folder = QFileInfo(path).path();
    while (folder.size() > root.size() && !QFileInfo(folder).isDir())
        folder = QFileInfo(folder).path();
    return folder;
}

// Reads errno as left by the last failing system call, so it must be called right after that
// failure; ENOSPC (no space left) becomes 507, anything else 500.
Response fileError(const QString &what) { return Response::error(errno == ENOSPC ? 507 : 500, what, Json); }

} // namespace

UploadPageServer::UploadPageServer(const QString &folder, QObject *parent) : FileServer(folder, parent) {}

UploadPageServer::~UploadPageServer()
{
    stop(); // before the handler's parts go away under a request in progress
}

QString UploadPageServer::pageDirectory()
{
    return platform::Bundle::resourcePath() + QStringLiteral("/uploadpage");
}

BodyPlan UploadPageServer::planBody(const Request &request)
{
    // Only the upload endpoint streams its body to disk; every other request, including upload
    // attempts with another method, is held in memory.
    if (request.method != "PUT" || request.target != "/api/upload")
        return BodyPlan::inMemory(64 * 1024);
    // Checked here as well as in handle, so a request without the header is refused before any
    // body byte reaches a file.
    if (!request.hasHeader("x-requested-with"))
        return BodyPlan::reject(Response::error(403, QStringLiteral("Missing X-Requested-With."), Json));
    const ServedFolder::Resolved target = m_folder.resolveDecoded(request.query.value("path"));
    // The root itself cannot be an upload target: a usable path that is the root gets 400, while a
    // refused path keeps its own 400 or 403.
    if (!target.ok() || target.relative == QLatin1String("/"))
        return BodyPlan::reject(Response::error(target.ok() ? 400 : target.status, QStringLiteral("Bad path."), Json));
    if (QFileInfo(target.path).isDir())
        return BodyPlan::reject(Response::error(409, QStringLiteral("A folder has that name."), Json));
    // The body goes to a temporary name in the deepest existing folder on the
    // way, so an interrupted upload leaves nothing behind, not even folders.
    const QString staging = deepestExistingFolder(target.path, m_folder.root());
    // False only when the walk stopped at the root and the root is not a directory.
    if (!QFileInfo(staging).isDir())
        return BodyPlan::reject(Response::error(409, QStringLiteral("A file is in the way."), Json));
    // temporaryPathFor names a temporary beside the path it is given, so passing a dummy child "x"
    // of the staging folder puts the temporary directly inside that folder.
    const QString temporary = ServedFolder::temporaryPathFor(staging + QStringLiteral("/x"));
    if (!shouldUploadFile(target.path, temporary))
        return BodyPlan::reject(Response::error(403, QStringLiteral("Uploads are not allowed."), Json));
    return BodyPlan::toFile(temporary);
}

Response UploadPageServer::handle(Request &request)
{
    const QByteArray &m = request.method;
    const QByteArray &t = request.target;
    // Only these three page files are served, and t.mid(1) strips the leading slash, so page only
    // ever receives a bare file name.
    if ((m == "GET" || m == "HEAD") && (t == "/" || t == "/index.html"))
        return page("index.html");
    if ((m == "GET" || m == "HEAD") && (t == "/app.js" || t == "/style.css"))
        return page(t.mid(1));
    if (!t.startsWith("/api/"))
        return Response::error(404);
    // Every method other than GET and HEAD counts as changing, unknown ones included, so they need
    // the header even before getting their 405 or 404.
    const bool changes = m != "GET" && m != "HEAD";
    if (changes && !request.hasHeader("x-requested-with"))
        return Response::error(403, QStringLiteral("Missing X-Requested-With."), Json);
    // Listing answers GET only, while download also accepts HEAD.
    if (m == "GET" && t == "/api/list")
        return list(request);
    if ((m == "GET" || m == "HEAD") && t == "/api/download")
        return download(request);
    if (m == "PUT" && t == "/api/upload")
        return upload(request);
    if (m == "POST" && t == "/api/mkdir")
        return makeFolder(request);
    if (m == "POST" && t == "/api/move")
        return move(request);
    if (m == "POST" && t == "/api/delete")
        return remove(request);
    // A known endpoint reached with the wrong method gets 405; an unknown /api/ target gets 404.
    return Response::error(t == "/api/list" || t == "/api/download" || t == "/api/upload" || t == "/api/mkdir" ||
                                   t == "/api/move" || t == "/api/delete"
                               ? 405
                               : 404,
                           {}, Json);
}

Response UploadPageServer::page(const QByteArray &name) const
{
    QFile f(pageDirectory() + QLatin1Char('/') + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        return Response::error(404);
    Response r;
    r.body = f.readAll();
    // Only index.html carries the placeholders; title and footer are escaped before substitution,
    // so their text cannot add markup to the page.
    if (name == "index.html") {
        r.body.replace("{{TITLE}}", escapeMarkup(m_title).toUtf8());
        r.body.replace("{{FOOTER}}", escapeMarkup(m_footer).toUtf8());
    }
    r.setHeader("Content-Type",
                name.endsWith(".js")        ? "text/javascript; charset=utf-8"
                    : name.endsWith(".css") ? "text/css; charset=utf-8"
                                            : "text/html; charset=utf-8");
    // no-cache makes the browser revalidate on each load; the policy keeps loads to the page's own
    // origin, with data: URLs also allowed for images, and nosniff holds browsers to the declared
    // types.
    r.setHeader("Cache-Control", "no-cache");
    r.setHeader("Content-Security-Policy", "default-src 'self'; img-src 'self' data:");
    r.setHeader("X-Content-Type-Options", "nosniff");
    return r;
}

Response UploadPageServer::list(const Request &request)
{
    // A missing path lists the root.
    const ServedFolder::Resolved folder = m_folder.resolveDecoded(request.query.value("path", "/"));
    if (!folder.ok())
        return Response::error(folder.status, QStringLiteral("Bad path."), Json);
    if (!QFileInfo(folder.path).isDir())
        return Response::error(404, QStringLiteral("No such folder."), Json);
    QJsonArray items;
    platform::FileCoordinator coordinator;
    coordinator.coordinateReading(folder.path, [&](const QString &p) {
        // Hidden entries are included; folders come first, then names sorted without regard to
        // case.
        const QFileInfoList entries = QDir(p).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                            QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &e : entries) {
            // Upload temporaries are left out of the listing.
            if (ServedFolder::isTemporaryName(e.fileName()))
                continue;
            // Folders report size 0; modified is in milliseconds since the epoch.
            items.append(QJsonObject{{QStringLiteral("name"), e.fileName()},
                                     {QStringLiteral("folder"), e.isDir()},
                                     {QStringLiteral("size"), e.isDir() ? 0 : e.size()},
                                     {QStringLiteral("modified"), e.lastModified().toMSecsSinceEpoch()}});
        }
    });
    return Response::json(
        QJsonDocument(QJsonObject{{QStringLiteral("path"), folder.relative}, {QStringLiteral("items"), items}})
            .toJson(QJsonDocument::Compact));
}

Response UploadPageServer::download(const Request &request)
{
    const ServedFolder::Resolved file = m_folder.resolveDecoded(request.query.value("path"));
    if (!file.ok())
        return Response::error(file.status, QStringLiteral("Bad path."), Json);
    // stat reuses what resolution learned when it can, rather than asking the file system again.
    const FileStat st = file.stat();
    if (!st.exists || st.isDir)
        return Response::error(404, QStringLiteral("No such file."), Json);
    if (!shouldDownloadFile(file.path))
        return Response::error(403, QStringLiteral("Downloads are not allowed."), Json);
    // FileResponder builds the body and status from the resolved file; the disposition header is
    // added afterwards, whatever that status is.
    Response r = FileResponder::respond(request, file, Json);
    const QString name = QFileInfo(file.path).fileName();
    // The plain filename parameter gets an ASCII fallback. Each character outside printable ASCII,
    // and each quote or backslash, becomes '_', so résumé "a".pdf gives r_sum_ _a_.pdf; filename*
    // carries the exact name as percent-encoded UTF-8.
    QByteArray ascii;
    for (const QChar c : name)
        ascii += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\'))
            ? char(c.unicode())
            : '_';
    r.setHeader("Content-Disposition",
                "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + name.toUtf8().toPercentEncoding());
    // Only a GET answered with 200 counts as a download; HEAD, partial and error responses emit
    // nothing.
    if (r.status == 200 && request.method == "GET")
        Q_EMIT fileDownloaded(file.path);
    return r;
}

Response UploadPageServer::upload(Request &request)
{
    const ServedFolder::Resolved target = m_folder.resolveDecoded(request.query.value("path"));
    if (!target.ok() || target.relative == QLatin1String("/"))
        return Response::error(target.ok() ? 400 : target.status, QStringLiteral("Bad path."), Json);
    // planBody normally gave the body a file; an empty bodyFile means the body was kept in memory.
    QString temporary = request.bodyFile;
    if (temporary.isEmpty()) { // body held in memory (requests made without sockets)
        const QString staging = deepestExistingFolder(target.path, m_folder.root());
        temporary = ServedFolder::temporaryPathFor(staging + QStringLiteral("/x"));
        if (!shouldUploadFile(target.path, temporary))
            return Response::error(403, QStringLiteral("Uploads are not allowed."), Json);
        QFile f(temporary);
        // NewOnly refuses to open a name that already exists, so an existing temporary fails with
        // fileError instead of being overwritten.
        if (!f.open(QIODevice::NewOnly) || f.write(request.body) != request.body.size() || !f.flush())
            return fileError(QStringLiteral("Cannot store the upload."));
    }
    // r starts as success, and the coordinator block overwrites it on failure.
    Response r = Response::json("{}", 201);
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(target.path, [&](const QString &p) {
        // Intermediate folders are created only now, after the body is complete. A folder standing
        // at the target name gives 409.
        if (!QDir().mkpath(QFileInfo(p).path()) || QFileInfo(p).isDir()) {
            r = Response::error(409, QStringLiteral("Cannot create the folder for the file."), Json);
            return;
        }
        // rename replaces a file already at the target, so uploading the same name again
        // overwrites it.
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(p).constData()) != 0)
            r = fileError(QStringLiteral("Cannot store the upload."));
    });
    // Removes the temporary when no rename happened, which covers the 409 and rename-failure
    // paths; after a successful rename the name is gone.
    QFile::remove(temporary);
    if (r.status == 201)
        Q_EMIT fileUploaded(target.path);
    return r;
}

Response UploadPageServer::makeFolder(const Request &request)
{
    const ServedFolder::Resolved target = m_folder.resolveDecoded(request.query.value("path"));
    if (!target.ok() || target.relative == QLatin1String("/"))
        return Response::error(target.ok() ? 400 : target.status, QStringLiteral("Bad path."), Json);
    // Any existing item blocks the request, whether file or folder.
    if (QFileInfo::exists(target.path))
        return Response::error(409, QStringLiteral("An item with that name exists."), Json);
    // Only one level is created, so the parent must already exist.
    if (!QFileInfo(QFileInfo(target.path).path()).isDir())
        return Response::error(409, QStringLiteral("The enclosing folder does not exist."), Json);
    if (!shouldCreateDirectory(target.path))
        return Response::error(403, QStringLiteral("Creating folders is not allowed."), Json);
    bool ok = false;
    platform::FileCoordinator coordinator;
    // mkdir fails if the name appeared since the checks, and that failure is reported through
    // fileError.
    coordinator.coordinateWriting(target.path, [&](const QString &p) { ok = QDir().mkdir(p); });
    if (!ok)
        return fileError(QStringLiteral("Cannot create the folder."));
    Q_EMIT directoryCreated(target.path);
    return Response::json("{}", 201);
}

Response UploadPageServer::move(const Request &request)
{
    const ServedFolder::Resolved from = m_folder.resolveDecoded(request.query.value("from"));
    const ServedFolder::Resolved to = m_folder.resolveDecoded(request.query.value("to"));
    // Reports the status of the first path that failed to resolve, else 400 when either side is
    // the root.
    if (!from.ok() || !to.ok() || from.relative == QLatin1String("/") || to.relative == QLatin1String("/"))
        return Response::error(!from.ok()     ? from.status
                                   : !to.ok() ? to.status
                                              : 400,
                               QStringLiteral("Bad path."), Json);
    QFileInfo source(from.path);
    // A dangling symbolic link is not reported by exists() but can still be moved.
    if (!source.exists() && !source.isSymLink())
        return Response::error(404, QStringLiteral("No such item."), Json);
    // Compares decoded relative paths: moving /a to /a/b is refused, while /ab is allowed because
    // the check requires a '/' after /a.
    if (to.relative == from.relative || to.relative.startsWith(from.relative + QLatin1Char('/')))
        return Response::error(409, QStringLiteral("An item cannot be moved into itself."), Json);
    if (QFileInfo::exists(to.path))
        return Response::error(409, QStringLiteral("An item with that name exists."), Json);
    if (!QFileInfo(QFileInfo(to.path).path()).isDir())
        return Response::error(409, QStringLiteral("The destination folder does not exist."), Json);
    if (!shouldMoveItem(from.path, to.path))
        return Response::error(403, QStringLiteral("Moving is not allowed."), Json);
    int result = -1;
    platform::FileCoordinator coordinator;
    // Both paths are coordinated for writing in one call. The existence test is repeated inside
    // because an item may have appeared since the earlier check, and -2 marks that case apart from
    // rename's -1.
    coordinator.coordinate({platform::FileCoordinator::AccessIntent::writingTo(from.path),
                            platform::FileCoordinator::AccessIntent::writingTo(to.path)},
                           [&] {
                               // Never replace an item that appeared meanwhile.
                               result = QFileInfo::exists(to.path) ? -2
                                                                   : ::rename(QFile::encodeName(from.path).constData(),
                                                                              QFile::encodeName(to.path).constData());
                           });
    if (result == -2)
        return Response::error(409, QStringLiteral("An item with that name exists."), Json);
    if (result != 0)
        return fileError(QStringLiteral("Cannot move the item."));
    Q_EMIT itemMoved(from.path, to.path);
    return Response::json("{}");
}

Response UploadPageServer::remove(const Request &request)
{
    const ServedFolder::Resolved target = m_folder.resolveDecoded(request.query.value("path"));
    if (!target.ok() || target.relative == QLatin1String("/"))
        return Response::error(target.ok() ? 400 : target.status, QStringLiteral("Bad path."), Json);
    const QFileInfo info(target.path);
    // A dangling symbolic link still counts as an item to delete.
    if (!info.exists() && !info.isSymLink())
        return Response::error(404, QStringLiteral("No such item."), Json);
    if (!shouldDeleteItem(target.path))
        return Response::error(403, QStringLiteral("Deleting is not allowed."), Json);
    bool ok = false;
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(target.path, [&](const QString &p) {
        const QFileInfo i(p);
        // A symbolic link to a folder goes through QFile::remove, so only the link is removed and
        // nothing is deleted inside the folder it points to.
        ok = (i.isDir() && !i.isSymLink()) ? QDir(p).removeRecursively() : QFile::remove(p);
    });
    if (!ok)
        return fileError(QStringLiteral("Cannot delete the item."));
    Q_EMIT itemDeleted(target.path);
    return Response::json("{}");
}

} // namespace http
