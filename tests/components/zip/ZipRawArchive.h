#pragma once

// Archives written byte by byte, so that tests can make them lie: sizes,
// flags and offsets are set per entry, and entries may point at another's data.

#include "components/zip/ZipEntry.h"

#include <sys/stat.h>

#include <vector>

// One entry of a hand-made archive. `data` are the bytes stored (already
// deflated for kMethodDeflated); sizes and flags can be set to lie.
struct RawEntry {
    QByteArray name;
    QByteArray data;
    uint16_t method = brevane::zip::kMethodStored;
    uint32_t crc = 0;
    uint64_t declaredSize = 0; // uncompressed size in both headers
    uint16_t localFlags = brevane::zip::kFlagUtf8;
    uint16_t centralFlags = brevane::zip::kFlagUtf8;
    int sharesDataOf = -1;        // points at an earlier entry's local header instead of its own
    uint64_t compressedExtra = 0; // added to the compressed size in the directory
    uint32_t mode = S_IFREG | 0644;
};

RawEntry stored(const QByteArray &name, const QByteArray &plain);
RawEntry deflated(const QByteArray &name, const QByteArray &plain);
// `count` zero bytes, deflated in slices so that no gigabyte sits in memory.
RawEntry deflatedZeros(const QByteArray &name, uint64_t count);
// The archive: local headers and data, the directory, the end record (no Zip64).
QByteArray buildZip(const std::vector<RawEntry> &entries);
