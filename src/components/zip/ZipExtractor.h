#pragma once

#include "ZipArchive.h"
#include "ZipDirectory.h"
#include "ZipExtractPlan.h"

#include <atomic>
#include <mutex>

typedef struct z_stream_s z_stream;

namespace brevane::zip {

// Carries out an extraction: reads the directory, checks its layout (no
// overlapping entries), builds the plan (which refuses unsafe archives) and
// checks the declared sizes against the limits, all before anything is
// written; then fills a private
// folder beside the destination: folders first, then files on worker
// threads (a large file inflates on one thread while another checks and
// writes what it produced), then links, then the folders' modes and times,
// and finally renames the folder into place.
class ZipExtractor {
public:
    explicit ZipExtractor(const ZipOptions &options) : m_options(options) {}
    platform::Error extract(const QByteArray &archivePath, const QByteArray &destination);
    // Reads every entry and compares its checksum, writing nothing.
    platform::Error verify(const QByteArray &archivePath);
    // Reads the directory only.
    static platform::Error list(const QByteArray &archivePath, std::vector<ZipEntry> &entries);

    // Inflates or copies one entry's data into `out` (at most `limit` bytes).
    static platform::Error readEntry(const ZipByteSource &source, const ZipEntry &entry, size_t limit, QByteArray &out);

private:
    platform::Error fill(const ZipByteSource &source, const std::vector<ZipEntry> &entries, const ZipExtractPlan &plan,
                         const QByteArray &root);
    platform::Error extractFile(const ZipByteSource &source, const ZipEntry &entry, const ZipExtractPlan::Item &item,
                                const QByteArray &root, z_stream &zs, std::vector<char> &input);
    bool cancelled() const;
    void advance(uint64_t bytes);

    ZipOptions m_options;
    std::atomic<bool> m_failed{false};
    std::atomic<uint64_t> m_done{0};
    uint64_t m_total = 0;
    std::atomic<uint64_t> m_nextReport{0};
    std::mutex m_progressMutex;
};

} // namespace brevane::zip
