// Web archives arrive from anywhere (downloads, uploads to the transfer
// server, the drive): parsing one must never crash, hang or read out of
// bounds, whatever the bytes are.
#include "components/webbrowser/WebArchive.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto archive = WebArchive::parse(bytes)) {
        // What the browser does with a parsed archive: walk every resource.
        qsizetype total = archive->mainResource.data.size();
        for (const auto &resource : archive->subresources)
            total += resource.data.size() + resource.url.toString().size();
        (void)total;
    }
    return 0;
}
