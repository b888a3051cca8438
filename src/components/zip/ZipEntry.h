#pragma once

// Record layouts of the zip container (signatures, field helpers) and the
// entry record read from a central directory. Everything little-endian.

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace brevane::zip {

constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kEndOfCentralSig = 0x06054b50;
constexpr uint32_t kZip64EndOfCentralSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfCentralSize = 22;
constexpr size_t kZip64EndOfCentralSize = 56;
constexpr size_t kZip64LocatorSize = 20;

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraTimestamp = 0x5455; // "UT": Unix modification time

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

constexpr uint16_t kHostUnix = 3;
constexpr uint16_t kMadeByUnix = (kHostUnix << 8) | 30; // Unix, format 3.0

constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFFu;

inline uint16_t get16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get64(const unsigned char *p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

inline void put16(QByteArray &out, uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}
inline void put32(QByteArray &out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}
inline void put64(QByteArray &out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

// One entry of a central directory, with Zip64 values already applied.
struct ZipEntry {
    QByteArray rawName; // the name bytes as stored
    uint16_t madeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t externalAttributes = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    int64_t unixTime = -1; // from an extended timestamp field, -1 when absent

    bool isEncrypted() const { return flags & (kFlagEncrypted | kFlagStrongEncryption); }
    bool hasUnixMode() const { return (madeBy >> 8) == kHostUnix && (externalAttributes >> 16) != 0; }
    uint32_t unixMode() const { return hasUnixMode() ? externalAttributes >> 16 : 0; }
    bool isDirectory() const;
    bool isSymlink() const;
    // Modification time as seconds since the epoch (extended field, else the
    // DOS date read as local time).
    int64_t modificationTime() const;
};

} // namespace brevane::zip
