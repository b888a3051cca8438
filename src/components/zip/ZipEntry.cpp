#include "ZipEntry.h"

#include <sys/stat.h>

#include <ctime>

namespace brevane::zip {

bool ZipEntry::isDirectory() const
{
    if (rawName.endsWith('/') || rawName.endsWith('\\'))
        return true;
    if (hasUnixMode())
        return S_ISDIR(unixMode());
    return (externalAttributes & 0x10) && uncompressedSize == 0;
}

bool ZipEntry::isSymlink() const { return hasUnixMode() && S_ISLNK(unixMode()) && !rawName.endsWith('/'); }

int64_t ZipEntry::modificationTime() const
{
    if (unixTime >= 0)
        return unixTime;
    std::tm tm{};
    tm.tm_year = ((dosDate >> 9) & 0x7F) + 80;
    tm.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
    tm.tm_mday = dosDate & 0x1F;
    tm.tm_hour = (dosTime >> 11) & 0x1F;
    tm.tm_min = (dosTime >> 5) & 0x3F;
    tm.tm_sec = (dosTime & 0x1F) * 2;
    tm.tm_isdst = -1;
    if (tm.tm_mday == 0 || tm.tm_mon < 0)
        return -1;
    return int64_t(std::mktime(&tm));
}

} // namespace brevane::zip
