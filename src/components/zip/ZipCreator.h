#pragma once

#include "ZipArchive.h"
#include "ZipWriter.h"

#include <string>
#include <vector>

namespace brevane::zip {

// Builds an archive from files on disk. The items are listed first; their
// data are cut into jobs (a small file is one job, a large one several
// blocks) that worker threads read and compress while the calling thread
// writes the finished jobs in order. The blocks of one file form a single
// deflate stream: each is primed with the 32 KiB before it and ends on a
// sync flush, and their checksums are combined.
class ZipCreator {
public:
    explicit ZipCreator(const ZipOptions &options);
    // Adds the item at `path` (a folder with everything in it) under `entryName`;
    // an empty `entryName` adds only what is inside the folder.
    platform::Error add(const QByteArray &path, const QByteArray &entryName);
    // Writes everything into a working file and moves it to `archivePath`.
    platform::Error write(const QByteArray &archivePath);

private:
    struct Item {
        std::string path;
        QByteArray name;
        uint32_t mode = 0;
        int64_t mtime = 0;
        uint64_t size = 0;
        QByteArray linkTarget;
        size_t firstJob = 0;
        size_t jobCount = 0;
    };
    struct Job {
        size_t item;
        uint64_t offset;
        size_t length;
        bool last;
    };
    struct Result {
        std::vector<char> data;
        uint32_t crc = 0;
        bool stored = false;
        platform::Error error;
        bool ready = false;
    };
    class Pipeline;

    platform::Error walk(const std::string &path, const QByteArray &name, int depth);
    platform::Error writeEntries(ZipWriter &writer, Pipeline &pipeline);

    ZipOptions m_options;
    std::vector<Item> m_items;
    std::vector<Job> m_jobs;
    uint64_t m_totalBytes = 0;
};

} // namespace brevane::zip
