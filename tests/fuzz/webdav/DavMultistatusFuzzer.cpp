// Feeds arbitrary bytes to the cloud drive's reader of multistatus answers
// (PROPFIND and sync reports from a WebDAV server), cut into pieces as a
// network would deliver them: the first byte picks the piece size. Hrefs go
// through the client's check that they name the share's own resources.
#include "platform/ubiquity/DavClient.h"
#include "platform/ubiquity/DavMultistatus.h"

#include <cstddef>
#include <cstdint>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static DavClient client(QUrl(QStringLiteral("http://127.0.0.1:8080/dav/")), {}, {});
    DavMultistatus::Limits limits;
    limits.maxTokenBytes = 64 * 1024;
    limits.maxEntries = 1000;
    qint64 entries = 0;
    DavMultistatus parser([](const QString &href) { return client.itemPathOfHref(href); },
                          [&entries](const DavEntry &e) {
                              entries += e.href.size() >= 0 ? 1 : 0;
                              return true;
                          },
                          limits);
    const size_t piece = size_t(data[0]) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;
    bool ok = true;
    for (size_t at = 0; ok && at < length; at += piece)
        ok = parser.feed(bytes + at, qsizetype(std::min(piece, length - at)));
    if (ok)
        parser.finish();
    return 0;
}
