// Feeds arbitrary bytes as the XML body of PROPFIND, PROPPATCH and LOCK to a
// WebDAV server over a small temporary folder, without sockets. The first
// byte picks the method and the depth; answers are drained completely.
#include "components/httpserver/DavServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace http;

namespace {

QTemporaryDir *folder = nullptr;
DavServer *server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    folder = new QTemporaryDir;
    QDir(folder->path()).mkpath(QStringLiteral("dir/sub"));
    for (const char *name : {"file.txt", "dir/inner.bin", "dir/sub/deep.txt"}) {
        QFile f(folder->path() + QLatin1Char('/') + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
        f.write("content");
    }
    server = new DavServer(folder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const kMethods[] = {"PROPFIND", "PROPPATCH", "LOCK"};
    static const char *const kTargets[] = {"/dir/", "/file.txt", "/", "/new.txt"};
    static const char *const kDepths[] = {"0", "1", "infinity", ""};
    const uint8_t selector = data[0];
    Request request;
    request.method = kMethods[selector % 3];
    request.target = kTargets[(selector / 3) % 4];
    if (const char *depth = kDepths[(selector / 12) % 4]; *depth)
        request.headers.insert("depth", depth);
    request.body = QByteArray(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    request.bodySize = request.body.size();
    const Response r = server->handle(request);
    (void)r.bodyBytes();
    // Locks taken by one input must not change how the next one is judged.
    if (request.method == "LOCK") {
        const QByteArray token = r.header("Lock-Token");
        if (token.size() > 2) {
            Request unlock;
            unlock.method = "UNLOCK";
            unlock.target = request.target;
            unlock.headers.insert("lock-token", token);
            server->handle(unlock);
        }
        QFile::remove(folder->path() + QStringLiteral("/new.txt"));
    } else if (request.method == "PROPPATCH") {
        DavDeadProperties::write(folder->path() + QString::fromLatin1(request.target), {});
    }
    return 0;
}
