#pragma once

#include "ZipEntry.h"

#include "platform/foundation/Error.h"

#include <vector>

namespace brevane::zip {

// Writes the zip container into an open file: local headers, entry data
// given already compressed, the central directory and the end records.
// Names are flagged UTF-8, Unix modes go into the external attributes
// ("made by" Unix), times into the DOS fields and an extended timestamp.
// Zip64 records are added only where a size, an offset or the entry count
// needs them. When an entry's sizes are unknown at its start, its local
// header is patched in place once they are known (no data descriptors).
class ZipWriter {
public:
    struct Header {
        QByteArray name;   // UTF-8, '/'-separated, folders end with '/'
        uint32_t mode = 0; // st_mode (type and permission bits)
        int64_t mtime = 0; // seconds since the epoch
        uint16_t method = kMethodStored;
        uint64_t sizeHint = 0; // uncompressed size expected (for the Zip64 choice)
    };

    explicit ZipWriter(int fd) : m_fd(fd) {}

    // Starts an entry. With `knownSizes` the header is written final with
    // crc, compressedSize and uncompressedSize; otherwise finishEntry() patches it.
    platform::Error beginEntry(const Header &header, bool knownSizes, uint32_t crc = 0, uint64_t compressedSize = 0,
                               uint64_t uncompressedSize = 0);
    platform::Error write(const char *data, size_t length);
    platform::Error finishEntry(uint32_t crc, uint64_t compressedSize, uint64_t uncompressedSize);
    // Writes the central directory and end records and flushes everything.
    platform::Error finish();
    uint64_t bytesWritten() const { return m_offset; }

private:
    struct Record {
        QByteArray name;
        uint32_t mode;
        uint16_t method, dosTime, dosDate;
        uint32_t mtime;
        uint32_t crc = 0;
        uint64_t compressedSize = 0, uncompressedSize = 0, offset = 0;
        bool zip64Local = false;
        bool knownSizes = false;
    };
    platform::Error flush();
    platform::Error emit(const char *data, size_t length);
    platform::Error patchAt(uint64_t offset, const QByteArray &bytes);
    QByteArray centralRecord(const Record &r) const;

    int m_fd;
    uint64_t m_offset = 0;  // logical end of the archive written so far
    uint64_t m_flushed = 0; // bytes already handed to the file
    QByteArray m_buffer;
    std::vector<Record> m_records;
    bool m_inEntry = false;
};

} // namespace brevane::zip
