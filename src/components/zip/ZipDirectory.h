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
    static platform::Error read(const ZipByteSource &source, std::vector<ZipEntry> &entries);
    // Offset of the entry's data, after its local header; checks that the
    // local header is there and that the data lie inside the archive.
    static platform::Error dataOffset(const ZipByteSource &source, const ZipEntry &entry, uint64_t &offset);
};

} // namespace brevane::zip
