#pragma once

#include "ZipEntry.h"

#include "platform/foundation/Error.h"

#include <vector>

namespace brevane::zip {

// Random access to the bytes of an archive (a file descriptor or memory).
class ZipByteSource {
public:
    virtual ~ZipByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `length` bytes at `offset`; false on a short read or error.
    virtual bool readAt(uint64_t offset, void *buffer, size_t length) const = 0;
};

class ZipFdSource : public ZipByteSource {
public:
    ZipFdSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, void *buffer, size_t length) const override;

private:
    int m_fd;
    uint64_t m_size;
};

class ZipMemorySource : public ZipByteSource {
public:
    ZipMemorySource(const void *data, size_t size) : m_data(static_cast<const char *>(data)), m_size(size) {}
    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, void *buffer, size_t length) const override;

private:
    const char *m_data;
    size_t m_size;
};

// Reads the end records and the central directory of an archive. Every
// offset and length is checked against the archive's size, so a damaged or
// hostile archive gives an error, never a read out of bounds.
class ZipDirectory {
public:
    // `directoryOffset`, when given, receives where the central directory
    // starts (the entries' data must end before it).
    static platform::Error read(const ZipByteSource &source, std::vector<ZipEntry> &entries,
                                uint64_t *directoryOffset = nullptr);
    // Checks, before anything is extracted, that every entry's local header
    // and data lie before `dataEnd` and that no two entries share a byte
    // (overlapping entries are how a small archive claims to hold a huge
    // one); refuses entries that are encrypted in their local header and
    // entries whose declared size their data cannot hold (stored entries of
    // two sizes, deflated ones beyond deflate's limit of about 1032 to 1).
    static platform::Error checkLayout(const ZipByteSource &source, const std::vector<ZipEntry> &entries,
                                       uint64_t dataEnd);
    // Offset of the entry's data, after its local header; checks that the
    // local header is there and that the data lie inside the archive.
    static platform::Error dataOffset(const ZipByteSource &source, const ZipEntry &entry, uint64_t &offset);
};

} // namespace brevane::zip
