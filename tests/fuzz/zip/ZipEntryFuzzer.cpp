// Feeds arbitrary bytes to the zip entry reader: the end records and central
// directory, the layout check (overlaps, declared sizes), the extraction plan
// (names, links) and the entry data.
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
    uint64_t directoryOffset = 0;
    if (ZipDirectory::read(source, entries, &directoryOffset))
        return 0;
    const bool laidOut = !ZipDirectory::checkLayout(source, entries, directoryOffset);
    ZipExtractPlan plan;
    ZipExtractPlan::build(
        entries,
        [&](size_t i, QByteArray &target) { return ZipExtractor::readEntry(source, entries[i], 4096, target); }, plan);
    // Entries that passed the layout check inflate at most to their declared
    // size; the others are read too, to exercise the decoder on lies.
    for (size_t i = 0; i < entries.size() && i < 32; ++i) {
        QByteArray out;
        const bool ok = !ZipExtractor::readEntry(source, entries[i], 1 << 20, out);
        if (laidOut && ok && uint64_t(out.size()) != entries[i].uncompressedSize)
            __builtin_trap();
    }
    return 0;
}
