/*
 * Checks an extraction's declared size against the limits before anything is written: entry count,
 * total size, the expansion ratio over the archive's size and, optionally, free space in the
 * destination's parent folder. Each refusal is a TooLarge error quoting its numbers in readable
 * units.
 */
#include "ZipLimits.h"

#include "ZipError.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace brevane::zip {

// Examples: 1536 gives "1.5 KB", 5,000,000 gives "4.8 MB"; one decimal below 10 units, none above,
// and never beyond EB.
QString ZipLimits::sizeText(uint64_t bytes)
{
    static const char *units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 10 ? 1 : 0).arg(QLatin1String(units[unit]));
}

platform::Error ZipLimits::check(uint64_t entryCount, uint64_t declaredTotal, uint64_t archiveSize,
                                 const QByteArray &parentFolder) const
{
    if (entryCount > maxEntries)
        return ZipError::make(ZipError::TooLarge,
                              QStringLiteral("The archive has %1 entries; archives of more than %2 "
                                             "entries are not extracted.")
                                  .arg(entryCount)
                                  .arg(maxEntries));
    if (declaredTotal > maxTotalBytes)
        return ZipError::make(
            ZipError::TooLarge,
            QStringLiteral("The archive would expand to %1; archives larger than %2 are not extracted.")
                .arg(sizeText(declaredTotal), sizeText(maxTotalBytes)));
    using u128 = unsigned __int128;
    // At least 1, so an empty archive file still gets a meaningful ratio test.
    const uint64_t size = std::max<uint64_t>(archiveSize, 1);
    // 128-bit product, so maxRatio × size cannot overflow; e.g. with a ratio of 100, a 1 MB
    // archive may declare at most 100 MB above the threshold.
    if (declaredTotal > ratioCheckedAbove && u128(declaredTotal) > u128(maxRatio) * size)
        return ZipError::make(ZipError::TooLarge,
                              QStringLiteral("The archive of %1 would expand %2 times to %3; above %4, archives may "
                                             "expand at most %5 times.")
                                  .arg(sizeText(archiveSize))
                                  .arg(declaredTotal / size)
                                  .arg(sizeText(declaredTotal), sizeText(ratioCheckedAbove))
                                  .arg(maxRatio));
    if (!checkFreeSpace)
        return {};
    struct statvfs fs;
    if (::statvfs(parentFolder.constData(), &fs) != 0)
        return {}; // the folder's own errors come when it is written
    // 128-bit product, so a very large file system cannot overflow the available byte count.
    const unsigned __int128 available = u128(fs.f_bavail) * fs.f_frsize;
    // The declared total must fit while keepFreeBytes still remain free afterwards.
    if (u128(declaredTotal) + keepFreeBytes > available)
        return ZipError::make(ZipError::TooLarge,
                              QStringLiteral("The archive would expand to %1, but only %2 are free (%3 are kept free).")
                                  .arg(sizeText(declaredTotal),
                                       sizeText(uint64_t(std::min<u128>(available, UINT64_MAX))),
                                       sizeText(keepFreeBytes)));
    return {};
}

} // namespace brevane::zip
