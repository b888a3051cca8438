/*
 * Writes a zip archive through one buffered stream whose logical position, m_offset, is the offset
 * of the next byte in the file. Callers go beginEntry, then write, then finishEntry for each
 * entry, and finish once at the end. beginEntry records each entry's offset and header fields in
 * m_records, which finish turns into the central directory and end records. When sizes are unknown
 * up front, finishEntry patches the local header in place, either inside the buffer or with pwrite
 * once those bytes have been flushed. Zip64 fields appear only where a size, offset or count
 * reaches the 32-bit or 16-bit limits.
 */
#include "ZipWriter.h"
#include "ZipFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace brevane::zip {

namespace {

// Output is collected up to 1 MiB before each write to the file.
constexpr qsizetype kBufferSize = 1 << 20;
// Sizes from this far below 4 GiB get Zip64 local headers when the final
// compressed size is not known yet (deflate may grow incompressible data).
constexpr uint64_t kZip64Margin = uint64_t(64) << 20;

// The version needed to extract: 45 when Zip64 fields are present, 20 for deflate and 10 for
// stored entries.
uint16_t versionNeeded(const ZipWriter::Header &h, bool zip64)
{
    if (zip64)
        return 45;
    return h.method == kMethodDeflated ? 20 : 10;
}

// Converts Unix seconds to the packed DOS time and date in local time. Times before 1980 become
// 1980-01-01 00:00, and years after 2107 are held at 2107-12-31 23:59:58, the latest time the
// 7-bit year field can hold.
void dosDateTime(int64_t t, uint16_t &time, uint16_t &date)
{
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    if (tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (tm.tm_year > 207)
        tm = std::tm{59, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
    // DOS times count seconds in two-second steps. For example, 10:30:45 packs as
    // (10<<11)|(30<<5)|22, and 15 March 2024 packs as (44<<9)|(3<<5)|15.
    time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

platform::Error writeAll(int fd, const char *data, size_t length)
{
    return ZipFiles::writeAll(fd, data, length, QStringLiteral("Writing the archive"));
}

} // namespace

platform::Error ZipWriter::flush()
{
    // m_flushed advances even when the write fails, so it stays equal to the number of bytes taken
    // out of the buffer.
    if (m_buffer.isEmpty())
        return {};
    platform::Error error = writeAll(m_fd, m_buffer.constData(), size_t(m_buffer.size()));
    m_flushed += uint64_t(m_buffer.size());
    m_buffer.clear();
    return error;
}

platform::Error ZipWriter::emit(const char *data, size_t length)
{
    // m_offset counts every byte, whether it is buffered or written directly.
    m_offset += length;
    if (m_buffer.size() + qsizetype(length) <= kBufferSize) {
        if (m_buffer.capacity() < kBufferSize)
            m_buffer.reserve(kBufferSize);
        m_buffer.append(data, qsizetype(length));
        return {};
    }
    if (platform::Error error = flush())
        return error;
    // After a flush, small pieces start a new buffer. Pieces of half the buffer size or more go
    // straight to the file, with m_flushed advanced, so the buffer never holds more than 1 MiB.
    if (qsizetype(length) < kBufferSize / 2) {
        m_buffer.append(data, qsizetype(length));
        return {};
    }
    m_flushed += length;
    return writeAll(m_fd, data, length);
}

platform::Error ZipWriter::patchAt(uint64_t offset, const QByteArray &bytes)
{
    // Bytes at or past m_flushed are still in m_buffer, so they are overwritten there. The patch
    // must then lie entirely inside what has been buffered.
    if (offset >= m_flushed) {
        std::memcpy(m_buffer.data() + (offset - m_flushed), bytes.constData(), size_t(bytes.size()));
        return {};
    }
    // A patch that straddles the flushed boundary is handled by flushing first, so the whole patch
    // goes to the file with pwrite.
    if (offset + uint64_t(bytes.size()) > m_flushed) {
        if (platform::Error error = flush())
            return error;
    }
    if (::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) != bytes.size())
        return platform::Error::fromErrno(errno, QStringLiteral("Writing the archive"));
    return {};
}

platform::Error ZipWriter::beginEntry(const Header &header, bool knownSizes, uint32_t crc, uint64_t compressedSize,
                                      uint64_t uncompressedSize)
{
    Record r;
    r.name = header.name;
    r.mode = header.mode;
    r.method = header.method;
    // The extended timestamp holds only a 32-bit unsigned value, so the time is clamped to the
    // range 0 to INT32_MAX.
    r.mtime = uint32_t(std::clamp<int64_t>(header.mtime, 0, INT32_MAX));
    dosDateTime(header.mtime, r.dosTime, r.dosDate);
    r.offset = m_offset;
    r.knownSizes = knownSizes;
    if (knownSizes) {
        r.crc = crc;
        r.compressedSize = compressedSize;
        r.uncompressedSize = uncompressedSize;
        // With known sizes, Zip64 is used only when a size actually reaches the 32-bit limit.
        r.zip64Local = compressedSize >= kMax32 || uncompressedSize >= kMax32;
    } else {
        // With unknown sizes, the Zip64 decision is made now, with a safety margin of 64 MiB plus
        // 1/256 of the hint. For example, a 1 GiB hint lowers the threshold by 64 MiB plus 4 MiB.
        // This matters because a header without Zip64 cannot be patched later to hold larger
        // sizes.
        r.zip64Local = header.sizeHint >= kMax32 - kZip64Margin - header.sizeHint / 256;
    }

    QByteArray h;
    h.reserve(qsizetype(kLocalHeaderSize + r.name.size() + 32));
    put32(h, kLocalHeaderSig);
    put16(h, versionNeeded(header, r.zip64Local));
    put16(h, kFlagUtf8);
    put16(h, r.method);
    put16(h, r.dosTime);
    put16(h, r.dosDate);
    put32(h, r.crc);
    put32(h, r.zip64Local ? kMax32 : uint32_t(r.compressedSize));
    put32(h, r.zip64Local ? kMax32 : uint32_t(r.uncompressedSize));
    put16(h, uint16_t(r.name.size()));
    // The extra field length is 9 bytes for the timestamp (tag, length, flags and the 4-byte
    // time), plus 20 for the Zip64 field (tag, length and two 8-byte sizes).
    put16(h, uint16_t(9 + (r.zip64Local ? 20 : 0)));
    h.append(r.name);
    put16(h, kExtraTimestamp);
    put16(h, 5);
    h.append(char(1));
    put32(h, r.mtime);
    if (r.zip64Local) {
        put16(h, kExtraZip64);
        put16(h, 16);
        put64(h, r.uncompressedSize);
        put64(h, r.compressedSize);
    }
    // The record is saved before the header is emitted; r.offset is the header's start, which
    // finishEntry and finish rely on.
    m_records.push_back(std::move(r));
    m_inEntry = true;
    return emit(h.constData(), size_t(h.size()));
}

platform::Error ZipWriter::write(const char *data, size_t length) { return emit(data, length); }

platform::Error ZipWriter::finishEntry(uint32_t crc, uint64_t compressedSize, uint64_t uncompressedSize)
{
    m_inEntry = false;
    Record &r = m_records.back();
    // Headers written with known sizes are already final, so the given values are ignored.
    if (r.knownSizes)
        return {};
    // A header chosen without Zip64 has only 32-bit size fields, so an entry that outgrew the size
    // hint cannot be described and fails instead.
    if (!r.zip64Local && (compressedSize >= kMax32 || uncompressedSize >= kMax32))
        return platform::Error::make(
            platform::Error::CocoaDomain, platform::Error::FileWriteUnknown,
            QStringLiteral("“%1” grew while it was being archived.").arg(QString::fromUtf8(r.name)));
    r.crc = crc;
    r.compressedSize = compressedSize;
    r.uncompressedSize = uncompressedSize;
    QByteArray fields;
    put32(fields, crc);
    put32(fields, r.zip64Local ? kMax32 : uint32_t(compressedSize));
    put32(fields, r.zip64Local ? kMax32 : uint32_t(uncompressedSize));
    // Offset 14 is where the CRC starts, after the signature, version, flags, method, time and
    // date (4+2+2+2+2+2 bytes). The two 32-bit sizes follow it, which is why one 12-byte patch
    // covers all three.
    if (platform::Error error = patchAt(r.offset + 14, fields))
        return error;
    if (r.zip64Local) {
        QByteArray sizes;
        put64(sizes, uncompressedSize);
        put64(sizes, compressedSize);
        // After the name and the 9-byte timestamp field, past the Zip64 tag and size.
        return patchAt(r.offset + kLocalHeaderSize + uint64_t(r.name.size()) + 9 + 4, sizes);
    }
    return {};
}

QByteArray ZipWriter::centralRecord(const Record &r) const
{
    QByteArray z64;
    // Only the values that overflow go into the central Zip64 field, and in the fixed order of
    // uncompressed size, compressed size, then offset.
    if (r.uncompressedSize >= kMax32)
        put64(z64, r.uncompressedSize);
    if (r.compressedSize >= kMax32)
        put64(z64, r.compressedSize);
    if (r.offset >= kMax32)
        put64(z64, r.offset);
    // An entry whose local header used Zip64 keeps version 45 here too, even when its final sizes
    // are small.
    const bool zip64 = r.zip64Local || !z64.isEmpty();
    const bool isDir = S_ISDIR(r.mode);
    QByteArray h;
    put32(h, kCentralHeaderSig);
    put16(h, kMadeByUnix);
    put16(h, zip64 ? 45 : (r.method == kMethodDeflated ? 20 : 10));
    put16(h, kFlagUtf8);
    put16(h, r.method);
    put16(h, r.dosTime);
    put16(h, r.dosDate);
    put32(h, r.crc);
    put32(h, r.compressedSize >= kMax32 ? kMax32 : uint32_t(r.compressedSize));
    put32(h, r.uncompressedSize >= kMax32 ? kMax32 : uint32_t(r.uncompressedSize));
    put16(h, uint16_t(r.name.size()));
    put16(h, uint16_t(9 + (z64.isEmpty() ? 0 : 4 + z64.size())));
    put16(h, 0); // comment
    put16(h, 0); // disk
    put16(h, 0); // internal attributes
    // The Unix mode goes in the high 16 bits of the external attributes. 0x10 also marks folders
    // with the MS-DOS directory attribute.
    put32(h, (r.mode << 16) | (isDir ? 0x10 : 0));
    put32(h, r.offset >= kMax32 ? kMax32 : uint32_t(r.offset));
    h.append(r.name);
    put16(h, kExtraTimestamp);
    put16(h, 5);
    h.append(char(1));
    put32(h, r.mtime);
    if (!z64.isEmpty()) {
        put16(h, kExtraZip64);
        put16(h, uint16_t(z64.size()));
        h.append(z64);
    }
    return h;
}

platform::Error ZipWriter::finish()
{
    const uint64_t directoryOffset = m_offset;
    QByteArray chunk;
    for (const Record &r : m_records) {
        chunk.append(centralRecord(r));
        // Central records are emitted in chunks of about half the buffer size so that a very large
        // directory is never held in memory all at once.
        if (chunk.size() > kBufferSize / 2) {
            if (platform::Error error = emit(chunk.constData(), size_t(chunk.size())))
                return error;
            chunk.clear();
        }
    }
    const uint64_t count = m_records.size();
    // Counts both the chunks already emitted and the chunk still held in memory.
    const uint64_t directorySize = m_offset + uint64_t(chunk.size()) - directoryOffset;
    QByteArray end = chunk;
    // The Zip64 end record and its locator are added only when the count, the directory size or
    // the directory offset reaches the 16-bit or 32-bit field limits. The classic end record then
    // holds the maximum values.
    if (count >= kMax16 || directorySize >= kMax32 || directoryOffset >= kMax32) {
        const uint64_t zip64End = m_offset + uint64_t(end.size());
        put32(end, kZip64EndOfCentralSig);
        // The record's size field leaves out its own leading 12 bytes, the signature and the size
        // field itself.
        put64(end, kZip64EndOfCentralSize - 12);
        put16(end, kMadeByUnix);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, directorySize);
        put64(end, directoryOffset);
        put32(end, kZip64LocatorSig);
        put32(end, 0);
        put64(end, zip64End);
        // The total disk count in the locator is 1, because the archive is a single file.
        put32(end, 1);
    }
    put32(end, kEndOfCentralSig);
    put16(end, 0);
    put16(end, 0);
    put16(end, count >= kMax16 ? kMax16 : uint16_t(count));
    put16(end, count >= kMax16 ? kMax16 : uint16_t(count));
    put32(end, directorySize >= kMax32 ? kMax32 : uint32_t(directorySize));
    put32(end, directoryOffset >= kMax32 ? kMax32 : uint32_t(directoryOffset));
    put16(end, 0);
    if (platform::Error error = emit(end.constData(), size_t(end.size())))
        return error;
    // Emit may leave the end records in the buffer, so this flush is what puts them in the file.
    return flush();
}

} // namespace brevane::zip
