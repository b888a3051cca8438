// Feeds arbitrary bytes to the zip entry reader: the end records and central
// directory, the extraction plan (names, links) and the entry data.
#include "components/zip/ZipDirectory.h"
#include "components/zip/ZipExtractPlan.h"
#include "components/zip/ZipExtractor.h"

#include <cstddef>
#include <cstdint>

using namespace brevane::zip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ZipMemorySource source(data, size);
    std::vector<ZipEntry> entries;
    if (ZipDirectory::read(source, entries))
        return 0;
    ZipExtractPlan plan;
    ZipExtractPlan::build(entries, [&](size_t i, QByteArray &target) {
        return ZipExtractor::readEntry(source, entries[i], 4096, target);
    }, plan);
    for (size_t i = 0; i < entries.size() && i < 32; ++i) {
        QByteArray out;
        ZipExtractor::readEntry(source, entries[i], 1 << 20, out);
    }
    return 0;
}
