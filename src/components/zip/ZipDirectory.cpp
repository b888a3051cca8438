#include "ZipDirectory.h"

#include "ZipError.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace brevane::zip {

bool ZipFdSource::readAt(uint64_t offset, void *buffer, size_t length) const
{
    if (offset > m_size || length > m_size - offset)
        return false;
    auto *out = static_cast<char *>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(m_fd, out, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

bool ZipMemorySource::readAt(uint64_t offset, void *buffer, size_t length) const
{
    if (offset > m_size || length > m_size - offset)
        return false;
    std::memcpy(buffer, m_data + offset, length);
    return true;
}

namespace {

constexpr uint64_t kMaxDirectorySize = uint64_t(512) << 20;

platform::Error corrupt(const QString &what)
{
    return ZipError::make(ZipError::Corrupt, QStringLiteral("The archive is damaged: %1.").arg(what));
}

struct EndRecord {
    uint64_t position = 0; // where the (possibly Zip64) end record starts
    uint64_t entryCount = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
};

platform::Error findEnd(const ZipByteSource &source, EndRecord &end)
{
    const uint64_t size = source.size();
    if (size < kEndOfCentralSize)
        return ZipError::make(ZipError::NotAnArchive, QStringLiteral("The file is not a zip archive."));
    const size_t tailSize = size_t(std::min<uint64_t>(size, kEndOfCentralSize + 0xFFFF));
    QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
    if (!source.readAt(size - tailSize, tail.data(), tailSize))
        return corrupt(QStringLiteral("its end cannot be read"));
    const auto *t = reinterpret_cast<const unsigned char *>(tail.constData());
    for (size_t i = tailSize - kEndOfCentralSize + 1; i-- > 0;) {
        if (get32(t + i) != kEndOfCentralSig)
            continue;
        const uint16_t commentLength = get16(t + i + 20);
        if (i + kEndOfCentralSize + commentLength > tailSize)
            continue;
        const uint16_t disk = get16(t + i + 4), cdDisk = get16(t + i + 6);
        end.position = size - tailSize + i;
        end.entryCount = get16(t + i + 10);
        end.directorySize = get32(t + i + 12);
        end.directoryOffset = get32(t + i + 16);
        const bool wantsZip64 =
            end.entryCount == kMax16 || end.directorySize == kMax32 || end.directoryOffset == kMax32 || disk == kMax16;
        unsigned char loc[kZip64LocatorSize];
        const bool hasLocator = end.position >= kZip64LocatorSize &&
            source.readAt(end.position - kZip64LocatorSize, loc, sizeof loc) && get32(loc) == kZip64LocatorSig;
        if (!hasLocator) {
            if (disk != 0 || cdDisk != 0)
                return ZipError::make(ZipError::UnsupportedMethod,
                                      QStringLiteral("Archives split over several parts are not supported."));
            if (wantsZip64)
                return corrupt(QStringLiteral("its Zip64 record is missing"));
            return {};
        }
        const uint64_t z64Offset = get64(loc + 8);
        unsigned char rec[kZip64EndOfCentralSize];
        if (z64Offset > end.position - kZip64LocatorSize || !source.readAt(z64Offset, rec, sizeof rec) ||
            get32(rec) != kZip64EndOfCentralSig)
            return corrupt(QStringLiteral("its Zip64 end record is missing"));
        if (get32(rec + 16) != 0 || get32(rec + 20) != 0)
            return ZipError::make(ZipError::UnsupportedMethod,
                                  QStringLiteral("Archives split over several parts are not supported."));
        end.position = z64Offset;
        end.entryCount = get64(rec + 32);
        end.directorySize = get64(rec + 40);
        end.directoryOffset = get64(rec + 48);
        return {};
    }
    return ZipError::make(ZipError::NotAnArchive, QStringLiteral("The file is not a zip archive."));
}

// Applies the Zip64 and timestamp extra fields of a central header.
bool applyExtra(const unsigned char *p, size_t length, ZipEntry &e)
{
    while (length >= 4) {
        const uint16_t tag = get16(p), size = get16(p + 2);
        if (size > length - 4)
            return false;
        const unsigned char *d = p + 4;
        if (tag == kExtraZip64) {
            size_t at = 0;
            auto take = [&](uint64_t &field) {
                if (at + 8 > size)
                    return false;
                field = get64(d + at);
                at += 8;
                return true;
            };
            if (e.uncompressedSize == kMax32 && !take(e.uncompressedSize))
                return false;
            if (e.compressedSize == kMax32 && !take(e.compressedSize))
                return false;
            if (e.localHeaderOffset == kMax32 && !take(e.localHeaderOffset))
                return false;
        } else if (tag == kExtraTimestamp && size >= 5 && (d[0] & 1)) {
            e.unixTime = int64_t(int32_t(get32(d + 1)));
            if (e.unixTime < 0)
                e.unixTime = 0;
        }
        p += 4 + size;
        length -= 4 + size;
    }
    return true;
}

} // namespace

platform::Error ZipDirectory::read(const ZipByteSource &source, std::vector<ZipEntry> &entries,
                                   uint64_t *directoryOffset)
{
    entries.clear();
    EndRecord end;
    if (platform::Error error = findEnd(source, end))
        return error;
    if (end.directoryOffset > end.position || end.directorySize > end.position - end.directoryOffset)
        return corrupt(QStringLiteral("its directory lies outside the file"));
    if (end.entryCount > end.directorySize / kCentralHeaderSize)
        return corrupt(QStringLiteral("its entry count does not fit its directory"));
    // Read whole into memory: a bound far above what millions of entries need.
    if (end.directorySize > kMaxDirectorySize)
        return ZipError::make(ZipError::TooLarge,
                              QStringLiteral("The archive's directory takes %1 MB; directories of "
                                             "more than %2 MB are not read.")
                                  .arg(end.directorySize >> 20)
                                  .arg(kMaxDirectorySize >> 20));
    QByteArray directory(qsizetype(end.directorySize), Qt::Uninitialized);
    if (!source.readAt(end.directoryOffset, directory.data(), size_t(end.directorySize)))
        return corrupt(QStringLiteral("its directory cannot be read"));
    const auto *p = reinterpret_cast<const unsigned char *>(directory.constData());
    const size_t total = size_t(end.directorySize);
    size_t at = 0;
    entries.reserve(size_t(end.entryCount));
    for (uint64_t i = 0; i < end.entryCount; ++i) {
        if (total - at < kCentralHeaderSize || get32(p + at) != kCentralHeaderSig)
            return corrupt(QStringLiteral("entry %1 has no valid header").arg(i + 1));
        const unsigned char *h = p + at;
        ZipEntry e;
        e.madeBy = get16(h + 4);
        e.versionNeeded = get16(h + 6);
        e.flags = get16(h + 8);
        e.method = get16(h + 10);
        e.dosTime = get16(h + 12);
        e.dosDate = get16(h + 14);
        e.crc = get32(h + 16);
        e.compressedSize = get32(h + 20);
        e.uncompressedSize = get32(h + 24);
        const size_t nameLength = get16(h + 28), extraLength = get16(h + 30), commentLength = get16(h + 32);
        e.externalAttributes = get32(h + 38);
        e.localHeaderOffset = get32(h + 42);
        if (total - at - kCentralHeaderSize < nameLength + extraLength + commentLength)
            return corrupt(QStringLiteral("entry %1 runs past the directory").arg(i + 1));
        e.rawName = QByteArray(reinterpret_cast<const char *>(h + kCentralHeaderSize), qsizetype(nameLength));
        if (!applyExtra(h + kCentralHeaderSize + nameLength, extraLength, e))
            return corrupt(QStringLiteral("entry %1 has a malformed extra field").arg(i + 1));
        if (e.localHeaderOffset > end.directoryOffset || end.directoryOffset - e.localHeaderOffset < kLocalHeaderSize)
            return corrupt(QStringLiteral("entry %1 points past the data").arg(i + 1));
        entries.push_back(std::move(e));
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    if (directoryOffset)
        *directoryOffset = end.directoryOffset;
    return {};
}

platform::Error ZipDirectory::checkLayout(const ZipByteSource &source, const std::vector<ZipEntry> &entries,
                                          uint64_t dataEnd)
{
    struct Span {
        uint64_t begin;
        uint64_t end;
        size_t entry;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    const auto label = [&](size_t i) { return QString::fromUtf8(entries[i].rawName); };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry &e = entries[i];
        uint64_t offset = 0;
        if (platform::Error error = dataOffset(source, e, offset))
            return error;
        if (offset + e.compressedSize > dataEnd)
            return corrupt(QStringLiteral("the data of “%1” run into its directory").arg(label(i)));
        if (e.method == kMethodStored && e.compressedSize != e.uncompressedSize)
            return corrupt(QStringLiteral("“%1” has inconsistent sizes").arg(label(i)));
        // Deflate codes at most 258 bytes in 2 bits; a little slack for tiny entries.
        if (e.method == kMethodDeflated &&
            (unsigned __int128)e.uncompressedSize > (unsigned __int128)e.compressedSize * 1032 + 1024)
            return corrupt(QStringLiteral("“%1” declares %2 bytes, more than its %3 compressed bytes can hold")
                               .arg(label(i))
                               .arg(e.uncompressedSize)
                               .arg(e.compressedSize));
        spans.push_back({e.localHeaderOffset, offset + e.compressedSize, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    for (size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].begin < spans[k - 1].end)
            return ZipError::make(ZipError::OverlappingEntries,
                                  QStringLiteral("The archive entries “%1” and “%2” overlap; such archives expand "
                                                 "far beyond their size and are refused.")
                                      .arg(label(spans[k - 1].entry), label(spans[k].entry)));
    }
    return {};
}

platform::Error ZipDirectory::dataOffset(const ZipByteSource &source, const ZipEntry &entry, uint64_t &offset)
{
    unsigned char h[kLocalHeaderSize];
    if (!source.readAt(entry.localHeaderOffset, h, sizeof h) || get32(h) != kLocalHeaderSig)
        return corrupt(QStringLiteral("the header of “%1” is missing").arg(QString::fromUtf8(entry.rawName)));
    offset = entry.localHeaderOffset + kLocalHeaderSize + get16(h + 26) + get16(h + 28);
    if (offset > source.size() || entry.compressedSize > source.size() - offset)
        return corrupt(QStringLiteral("the data of “%1” run past its end").arg(QString::fromUtf8(entry.rawName)));
    if (get16(h + 6) & kFlagEncrypted)
        return ZipError::make(ZipError::Encrypted,
                              QStringLiteral("“%1” is encrypted.").arg(QString::fromUtf8(entry.rawName)));
    return {};
}

} // namespace brevane::zip
