#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>

#include <cstdint>

namespace brevane::zip {

// How much an extraction may write, judged from the sizes the archive
// declares before anything is written (the extraction then holds every entry
// to its declared size, so the declared total bounds the output).
//
// The total is capped, and must fit the destination's file system with room
// to spare. Beyond `ratioCheckedAbove`, the total may also be at most
// `maxRatio` times the archive's own size: a deflated file of zeros expands
// about 1000 times, so an honest gigabyte of zeros passes, while a small
// archive that claims tens of gigabytes does not.
struct ZipLimits {
    uint64_t maxEntries = 1000000;
    uint64_t maxTotalBytes = uint64_t(64) << 30;
    uint64_t ratioCheckedAbove = uint64_t(4) << 30;
    uint64_t maxRatio = 200;
    // Left free on the destination's file system after the extraction.
    uint64_t keepFreeBytes = uint64_t(256) << 20;
    bool checkFreeSpace = true;

    // Checks an archive of `archiveSize` bytes whose `entryCount` entries
    // declare `declaredTotal` bytes, to be extracted into a new folder in `parentFolder`.
    platform::Error check(uint64_t entryCount, uint64_t declaredTotal, uint64_t archiveSize,
                          const QByteArray &parentFolder) const;
    // "1.5 GB"-style text for messages.
    static QString sizeText(uint64_t bytes);
};

} // namespace brevane::zip
