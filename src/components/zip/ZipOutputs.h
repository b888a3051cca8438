/*
 * Provides the destinations for an entry's decoded bytes: a decoder repeatedly calls acquire() for
 * a buffer, fills it, hands it back through submit(), and calls finish() once at the end to get
 * the CRC-32 and any error. FileOutput writes on the caller's thread and ThreadedFileOutput on a
 * worker of its own; both write through SparseWriter, which turns large all-zero blocks into
 * holes. MemoryOutput decodes straight into a caller's QByteArray up to a limit, and
 * ChecksumOutput keeps only the checksum. Every variant checksums each submitted byte, even after
 * a write has failed.
 */
#pragma once

// Where an entry's decoded data go while it is extracted, tested or read
// into memory. Used by the extractor only.

#include "ZipFiles.h"

#include "platform/foundation/Error.h"

#include <QByteArray>

#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace brevane::zip::detail {

// Buffer size for the single-threaded outputs; the threaded output rotates four buffers of
// kLargeOutputBuffer (1 MiB) each.
constexpr size_t kOutputBuffer = 256 * 1024;
constexpr size_t kLargeOutputBuffer = 1 << 20;

inline platform::Error writeAll(int fd, const char *data, size_t length)
{
    return ZipFiles::writeAll(fd, data, length, QStringLiteral("Writing an extracted file"));
}

// Compares the block with itself shifted by one byte, so it is true only when every byte equals
// the next and the first is zero; an empty block gives false.
inline bool allZero(const char *data, size_t length)
{
    return length > 0 && data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0;
}

// Writes a new file front to back, leaving holes for blocks of zeros, so an
// extracted disk image or a file of zeros takes no more room than it must.
class SparseWriter {
public:
    explicit SparseWriter(int fd) : m_fd(fd) {}
    platform::Error write(const char *data, size_t length)
    {
        // Only blocks of at least 4096 bytes become holes, so short runs of zeros inside ordinary
        // data are written as usual. Seeking past the end leaves the skipped range unallocated.
        if (length >= kHoleFrom && allZero(data, length)) {
            if (::lseek(m_fd, off_t(length), SEEK_CUR) < 0)
                return platform::Error::fromErrno(errno, QStringLiteral("Writing an extracted file"));
            m_endsInHole = true;
            return {};
        }
        m_endsInHole = false;
        return writeAll(m_fd, data, length);
    }
    // Gives the file its full length when it ends in a hole.
    platform::Error finish()
    {
        // A file ending in a hole is shorter than its position. For example, 8 KiB of data
        // followed by a 1 MiB zero block leaves the size at 8 KiB until ftruncate extends it to
        // the current offset.
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (m_endsInHole && (end < 0 || ::ftruncate(m_fd, end) != 0))
            return platform::Error::fromErrno(errno, QStringLiteral("Writing an extracted file"));
        m_endsInHole = false;
        return {};
    }

private:
    static constexpr size_t kHoleFrom = 4096;
    int m_fd;
    bool m_endsInHole = false;
};

// Where decoded data go: buffers are acquired, filled and submitted in turn;
// the output checksums what it is given.
class Output {
public:
    virtual ~Output() = default;
    // A buffer to fill; nullptr when the output failed and decoding should stop.
    virtual char *acquire(size_t &capacity) = 0;
    virtual void submit(char *data, size_t length) = 0;
    virtual platform::Error finish(uint32_t &crc) = 0;
};

// Writes each submitted buffer at once on the calling thread, into the single buffer it hands out
// again on every acquire.
class FileOutput : public Output {
public:
    explicit FileOutput(int fd) : m_file(fd), m_buffer(kOutputBuffer) {}
    char *acquire(size_t &capacity) override
    {
        capacity = m_buffer.size();
        // Returning nullptr after the first write error is how the decoder learns to stop; the
        // capacity is still filled in.
        return m_error ? nullptr : m_buffer.data();
    }
    void submit(char *data, size_t length) override
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(length));
        if (!m_error)
            m_error = m_file.write(data, length);
    }
    platform::Error finish(uint32_t &crc) override
    {
        crc = uint32_t(m_crc);
        if (!m_error)
            m_error = m_file.finish();
        return m_error;
    }

private:
    SparseWriter m_file;
    std::vector<char> m_buffer;
    uLong m_crc = 0;
    platform::Error m_error;
};

// Checksums and writes on its own thread, so inflating goes on meanwhile.
class ThreadedFileOutput : public Output {
public:
    // The four buffers are created before the worker starts, so run() never sees an empty pool or
    // a partly built vector. The thread is started last, in the constructor body.
    explicit ThreadedFileOutput(int fd) : m_file(fd)
    {
        for (int i = 0; i < 4; ++i) {
            m_buffers.emplace_back(kLargeOutputBuffer);
            m_free.push_back(m_buffers.back().data());
        }
        m_thread = std::thread([this] { run(); });
    }
    // Joins the worker even if finish() was never called, so the thread cannot outlive the members
    // it uses.
    ~ThreadedFileOutput() override
    {
        uint32_t crc;
        finish(crc);
    }
    char *acquire(size_t &capacity) override
    {
        std::unique_lock lock(m_mutex);
        // Blocks the decoder while all four buffers are queued or being written, which bounds the
        // memory used to 4 MiB. A failure also wakes it so it can stop.
        m_changed.wait(lock, [&] { return !m_free.empty() || m_failed; });
        if (m_failed)
            return nullptr;
        capacity = kLargeOutputBuffer;
        char *buffer = m_free.front();
        m_free.pop_front();
        return buffer;
    }
    void submit(char *data, size_t length) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_full.emplace_back(data, length);
        }
        m_changed.notify_all();
    }
    // The joinable check makes a second call, such as the one from the destructor, skip straight
    // to reporting the stored CRC and error. m_crc is read only after join, when the worker has
    // stopped changing it.
    platform::Error finish(uint32_t &crc) override
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_closing = true;
            }
            m_changed.notify_all();
            m_thread.join();
            if (!m_error)
                m_error = m_file.finish();
        }
        crc = uint32_t(m_crc);
        return m_error;
    }

private:
    void run()
    {
        for (;;) {
            std::pair<char *, size_t> job;
            {
                std::unique_lock lock(m_mutex);
                // The worker returns only once m_full is empty, so after closing it still writes
                // every buffer already submitted, in submission order.
                m_changed.wait(lock, [&] { return !m_full.empty() || m_closing; });
                if (m_full.empty())
                    return;
                job = m_full.front();
                m_full.pop_front();
            }
            m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(job.first), uInt(job.second));
            // After a failure, later buffers are still checksummed but not written, and they
            // return to m_free so the queue keeps moving.
            platform::Error error = m_failed ? platform::Error() : m_file.write(job.first, job.second);
            {
                std::lock_guard lock(m_mutex);
                if (error) {
                    m_error = error;
                    m_failed = true;
                }
                m_free.push_back(job.first);
            }
            m_changed.notify_all();
        }
    }

    SparseWriter m_file;
    std::vector<std::vector<char>> m_buffers;
    std::deque<char *> m_free;
    std::deque<std::pair<char *, size_t>> m_full;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closing = false;
    bool m_failed = false;
    uLong m_crc = 0;
    platform::Error m_error;
    std::thread m_thread;
};

class MemoryOutput : public Output {
public:
    MemoryOutput(QByteArray &out, size_t limit) : m_out(out), m_limit(limit) { m_out.clear(); }
    char *acquire(size_t &capacity) override
    {
        capacity = 4096;
        m_out.resize(m_used + qsizetype(capacity));
        // Decodes straight into the caller's array, growing it by 4096 bytes per call. For
        // example, with a limit of 10000, calls at 0, 4096 and 8192 used bytes get buffers, and
        // the call at 12288 gets nullptr. The accepted data can therefore pass the limit by less
        // than 4096 bytes.
        return m_used > qsizetype(m_limit) ? nullptr : m_out.data() + m_used;
    }
    void submit(char *data, size_t length) override
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(length));
        m_used += qsizetype(length);
    }
    platform::Error finish(uint32_t &crc) override
    {
        // Trims the unused tail left by the last acquire.
        m_out.resize(m_used);
        crc = uint32_t(m_crc);
        return {};
    }

private:
    QByteArray &m_out;
    size_t m_limit;
    qsizetype m_used = 0;
    uLong m_crc = 0;
};

// Checksums what it is given and keeps nothing.
class ChecksumOutput : public Output {
public:
    // Hands out the same buffer every time; each submit only folds it into the CRC.
    ChecksumOutput() : m_buffer(kOutputBuffer) {}
    char *acquire(size_t &capacity) override
    {
        capacity = m_buffer.size();
        return m_buffer.data();
    }
    void submit(char *data, size_t length) override
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(length));
    }
    platform::Error finish(uint32_t &crc) override
    {
        crc = uint32_t(m_crc);
        return {};
    }

private:
    std::vector<char> m_buffer;
    uLong m_crc = 0;
};

} // namespace brevane::zip::detail
