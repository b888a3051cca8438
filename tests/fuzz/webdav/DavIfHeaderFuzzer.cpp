// Feeds arbitrary bytes to the If header parser and evaluates what it accepts
// against a small fixed world of resources, entity tags and lock tokens.
#include "components/httpserver/DavIfHeader.h"

#include <cstddef>
#include <cstdint>

using namespace http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const DavIfHeader header = DavIfHeader::parse(text);
    if (header.malformed())
        return 0;
    (void)header.tokens();
    header.evaluate(
        QStringLiteral("/a/b"),
        [](const QString &resource) {
            return resource == QLatin1String("/a/b") ? QByteArray("\"1-2-3\"") : QByteArray();
        },
        [](const QString &token, const QString &resource) {
            return token == QLatin1String("opaquelocktoken:x") && resource.startsWith(QLatin1String("/a"));
        },
        [](const QByteArray &tag) { return tag.startsWith('/') ? QString::fromUtf8(tag) : QString(); });
    return 0;
}
