/*
 * Builds a zip archive in two phases. add() walks each path with lstat and records one Item per
 * folder, symbolic link or regular file, cutting regular files into Jobs of 1 MiB, or of 4 MiB for
 * files of 64 MiB and more. write() starts a Pipeline whose threads deflate jobs in any order,
 * while writeEntries takes the results strictly in job order and feeds them to a ZipWriter on a
 * working file. The finished file is moved to the archive path without replacing anything and is
 * deleted on failure or cancel.
 */
#include "ZipCreator.h"

#include "ZipError.h"
#include "ZipFiles.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/WriterLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace brevane::zip {

namespace {

// Large files are cut into bigger blocks: each block re-reads the 32 KiB
// dictionary before it, which costs a little compression time.
constexpr size_t kBlockSize = size_t(1) << 20;
constexpr size_t kLargeBlockSize = size_t(4) << 20;
constexpr uint64_t kLargeFile = uint64_t(64) << 20;
// Each block after a file's first is primed with up to this many preceding bytes, the farthest a
// deflate match can reach back.
constexpr size_t kDictionarySize = 32768;
constexpr int kMaxDepth = 256;

// Reads exactly length bytes with pread, retrying on EINTR; an error or end of file before the
// count is reached returns false.
bool readFull(int fd, char *out, size_t length, uint64_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        length -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

} // namespace

// Worker threads that compress jobs ahead of the writer, at most a window of
// jobs ahead so memory stays bounded.
class ZipCreator::Pipeline {
public:
    // Threads come from options.threads or one per processor, clamped to 1..16 and never more than
    // the number of jobs (8 processors and 3 jobs give 3). The window is threads*4+4 jobs, or
    // threads*2+4 when any job exceeds 1 MiB, so 4 threads on small files may work 20 jobs ahead
    // of the writer.
    Pipeline(const std::vector<Item> &items, const std::vector<Job> &jobs, const ZipOptions &options)
        : m_items(items), m_jobs(jobs), m_results(jobs.size()), m_level(options.level)
    {
        int threads = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
        threads = std::clamp(threads, 1, 16);
        if (jobs.size() < size_t(threads))
            threads = std::max<int>(1, int(jobs.size()));
        const bool largeBlocks =
            std::any_of(jobs.begin(), jobs.end(), [](const Job &j) { return j.length > kBlockSize; });
        m_window = size_t(threads) * (largeBlocks ? 2 : 4) + 4;
        if (!jobs.empty()) {
            for (int i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { run(); });
        }
    }
    ~Pipeline() { stop(); }

    // Raises m_abort, wakes workers waiting for window room and joins them; a worker first
    // finishes the job it holds. A second call finds no threads.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_abort = true;
        }
        m_space.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

    // Waits for job `index` and hands over its result; jobs are taken in order.
    Result take(size_t index)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_results[index].ready; });
        Result r = std::move(m_results[index]);
        m_results[index] = Result();
        // Advancing m_consumed moves the window forward for workers waiting on m_space.
        m_consumed = index + 1;
        lock.unlock();
        m_space.notify_all();
        return r;
    }

private:
    void run()
    {
        z_stream zs{};
        // The larger hash (memory level 9) is a little faster and smaller on text.
        if (deflateInit2(&zs, m_level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        std::vector<char> input;
        bool rle = false; // the stream's current strategy
        for (;;) {
            size_t index;
            {
                std::unique_lock lock(m_mutex);
                // A job is claimed only while it is fewer than m_window past the last one taken: a
                // window of 20 with m_consumed 5 lets jobs up to 24 start.
                m_space.wait(lock,
                             [&] { return m_abort || m_next >= m_jobs.size() || m_next < m_consumed + m_window; });
                if (m_abort || m_next >= m_jobs.size())
                    break;
                index = m_next++;
            }
            Result r = compress(m_jobs[index], zs, rle, input);
            {
                std::lock_guard lock(m_mutex);
                m_results[index] = std::move(r);
                m_results[index].ready = true;
            }
            m_ready.notify_all();
        }
        deflateEnd(&zs);
    }

    Result compress(const Job &job, z_stream &zs, bool &rle, std::vector<char> &input)
    {
        Result r;
        const Item &item = m_items[job.item];
        // No dictionary for the first block; a 1 MiB job at offset 1 MiB reads 1 MiB + 32 KiB
        // starting 32 KiB before its offset.
        const size_t dictionary = size_t(std::min<uint64_t>(kDictionarySize, job.offset));
        input.resize(dictionary + job.length);
        const int fd = ::open(item.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            r.error = platform::Error::fromErrno(errno,
                                                 QStringLiteral("Reading “%1”").arg(QString::fromStdString(item.path)));
            return r;
        }
        const bool complete = readFull(fd, input.data(), input.size(), job.offset - dictionary);
        ::close(fd);
        // Any short read, including a file that shrank since walk measured it, is reported as the
        // file having changed.
        if (!complete) {
            r.error = platform::Error::make(
                platform::Error::CocoaDomain, platform::Error::FileReadUnknown,
                QStringLiteral("“%1” changed while it was being archived.").arg(QString::fromStdString(item.path)));
            return r;
        }
        const Bytef *data = reinterpret_cast<const Bytef *>(input.data() + dictionary);
        // The checksum covers the block alone; writeEntries joins block checksums with
        // crc32_combine.
        r.crc = uint32_t(crc32(0, data, uInt(job.length)));
        deflateReset(&zs);
        // A block of one repeated byte (zeros, mostly) compresses just as well
        // by run-length matching, at a fraction of the search cost.
        const bool uniform = job.length > 1 && std::memcmp(data, data + 1, job.length - 1) == 0;
        if (uniform != rle) {
            deflateParams(&zs, m_level, uniform ? Z_RLE : Z_DEFAULT_STRATEGY);
            rle = uniform;
        }
        if (dictionary > 0)
            deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(input.data()), uInt(dictionary));
        r.data.resize(deflateBound(&zs, uLong(job.length)) + 64);
        zs.next_in = const_cast<Bytef *>(data);
        zs.avail_in = uInt(job.length);
        size_t produced = 0;
        // A sync flush ends every block but the last on a byte boundary without closing the
        // stream, so the pieces, written in order, form one deflate stream; only the last block
        // finishes it.
        const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            zs.next_out = reinterpret_cast<Bytef *>(r.data.data() + produced);
            zs.avail_out = uInt(r.data.size() - produced);
            const int ret = deflate(&zs, flush);
            produced = r.data.size() - zs.avail_out;
            // For a sync flush, all input consumed with output room left means the flush is
            // complete. Z_BUF_ERROR only means no progress and is retried once the buffer has
            // grown.
            if (ret == Z_STREAM_END || (flush == Z_SYNC_FLUSH && zs.avail_in == 0 && zs.avail_out > 0))
                break;
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                r.error = platform::Error::make(platform::Error::CocoaDomain, platform::Error::FileWriteUnknown,
                                                QStringLiteral("Compression failed."));
                return r;
            }
            if (zs.avail_out == 0)
                r.data.resize(r.data.size() * 2);
        }
        r.data.resize(produced);
        // A single-block file that deflate did not shrink is kept as plain bytes. Files of several
        // blocks are always deflated, since their pieces are written as they arrive.
        if (item.jobCount == 1 && produced >= job.length) {
            r.stored = true;
            r.data.assign(input.data() + dictionary, input.data() + dictionary + job.length);
        }
        return r;
    }

    const std::vector<Item> &m_items;
    const std::vector<Job> &m_jobs;
    std::vector<Result> m_results;
    const int m_level;
    size_t m_window = 8;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    size_t m_next = 0;
    size_t m_consumed = 0;
    bool m_abort = false;
    std::vector<std::thread> m_threads;
};

ZipCreator::ZipCreator(const ZipOptions &options) : m_options(options) {}

platform::Error ZipCreator::add(const QByteArray &path, const QByteArray &entryName)
{
    QByteArray clean = path;
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    return walk(clean.toStdString(), entryName, 0);
}

platform::Error ZipCreator::walk(const std::string &path, const QByteArray &name, int depth)
{
    struct stat st;
    // lstat describes a link itself, so links are archived as links and never followed.
    if (::lstat(path.c_str(), &st) != 0)
        return platform::Error::fromErrno(errno, QString::fromStdString(path));
    if (depth > kMaxDepth)
        return ZipError::make(ZipError::NothingToArchive,
                              QStringLiteral("“%1” is nested too deeply.").arg(QString::fromStdString(path)));
    // A zip header stores the name length in 16 bits.
    if (name.size() >= 0xFFFF)
        return ZipError::make(ZipError::NothingToArchive,
                              QStringLiteral("The name “%1” is too long.").arg(QString::fromUtf8(name)));
    Item item;
    item.path = path;
    item.mode = st.st_mode;
    item.mtime = int64_t(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
        // The folder passed to createFromFolderContents has an empty name and gets no entry; every
        // other folder gets one ending in '/', ahead of its children, which are sorted by name.
        if (!name.isEmpty()) {
            item.name = name + '/';
            m_items.push_back(item);
        }
        DIR *dir = ::opendir(path.c_str());
        if (!dir)
            return platform::Error::fromErrno(errno, QString::fromStdString(path));
        std::vector<std::string> children;
        while (dirent *d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                children.emplace_back(d->d_name);
        }
        ::closedir(dir);
        std::sort(children.begin(), children.end());
        for (const std::string &child : children) {
            const QByteArray childName =
                name.isEmpty() ? QByteArray::fromStdString(child) : name + '/' + QByteArray::fromStdString(child);
            if (platform::Error error = walk(path + '/' + child, childName, depth + 1))
                return error;
        }
        return {};
    }
    item.name = name;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(std::max<off_t>(st.st_size, 255)) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return platform::Error::fromErrno(errno, QString::fromStdString(path));
        item.linkTarget = QByteArray(target.data(), qsizetype(n));
        m_items.push_back(item);
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return {}; // sockets, pipes and devices have no content to archive
    item.size = uint64_t(st.st_size);
    item.firstJob = m_jobs.size();
    // A 3.5 MiB file gives four jobs, the last of 0.5 MiB flagged last; a 100 MiB file gives
    // twenty-five 4 MiB jobs; an empty file gives none.
    const size_t block = item.size >= kLargeFile ? kLargeBlockSize : kBlockSize;
    for (uint64_t offset = 0; offset < item.size; offset += block) {
        const size_t length = size_t(std::min<uint64_t>(block, item.size - offset));
        // m_items.size() is the index this item takes when it is pushed below.
        m_jobs.push_back(Job{m_items.size(), offset, length, offset + length == item.size});
    }
    item.jobCount = m_jobs.size() - item.firstJob;
    m_totalBytes += item.size;
    m_items.push_back(item);
    return {};
}

platform::Error ZipCreator::writeEntries(ZipWriter &writer, Pipeline &pipeline)
{
    uint64_t done = 0, reported = 0;
    // Progress is reported at most every 1/200 of the total and at least 1 MiB apart, so 1 GiB
    // reports about every 5 MiB.
    const uint64_t step = std::max<uint64_t>(m_totalBytes / 200, 1 << 20);
    auto report = [&](bool force) {
        if (m_options.progress && (force || done - reported >= step)) {
            reported = done;
            m_options.progress(ZipProgress{done, m_totalBytes});
        }
    };
    auto cancelled = [&] { return m_options.cancel && m_options.cancel->load(std::memory_order_relaxed); };
    // Items and their jobs share walk order, so take receives ever-increasing job indices, as the
    // pipeline's window needs.
    for (const Item &item : m_items) {
        if (cancelled())
            return platform::Error::cancelled();
        ZipWriter::Header header{item.name, item.mode, item.mtime, kMethodStored, item.size};
        platform::Error error;
        if (S_ISDIR(item.mode) || (S_ISREG(item.mode) && item.jobCount == 0)) {
            error = writer.beginEntry(header, true);
        } else if (S_ISLNK(item.mode)) {
            const auto size = uint64_t(item.linkTarget.size());
            const auto crc =
                uint32_t(crc32(0, reinterpret_cast<const Bytef *>(item.linkTarget.constData()), uInt(size)));
            error = writer.beginEntry(header, true, crc, size, size);
            if (!error)
                error = writer.write(item.linkTarget.constData(), size_t(size));
        } else if (item.jobCount == 1) {
            // One block: the whole result is known before the header, so the header gets its
            // checksum and both sizes.
            Result r = pipeline.take(item.firstJob);
            if (r.error)
                return r.error;
            header.method = r.stored ? kMethodStored : kMethodDeflated;
            error = writer.beginEntry(header, true, r.crc, r.data.size(), item.size);
            if (!error)
                error = writer.write(r.data.data(), r.data.size());
            done += item.size;
        } else {
            header.method = kMethodDeflated;
            // Several blocks: the header goes out before sizes are known, and finishEntry supplies
            // the combined checksum and sizes afterwards.
            error = writer.beginEntry(header, false);
            uLong crc = 0;
            uint64_t compressed = 0;
            for (size_t j = item.firstJob; !error && j < item.firstJob + item.jobCount; ++j) {
                if (cancelled())
                    return platform::Error::cancelled();
                Result r = pipeline.take(j);
                if (r.error)
                    return r.error;
                // Extends the running checksum by this block's, using its length, giving the
                // checksum of the file up to here.
                crc = crc32_combine(crc, r.crc, z_off_t(m_jobs[j].length));
                compressed += r.data.size();
                error = writer.write(r.data.data(), r.data.size());
                done += m_jobs[j].length;
                report(false);
            }
            if (!error)
                error = writer.finishEntry(uint32_t(crc), compressed, item.size);
        }
        if (!error && item.jobCount <= 1)
            error = writer.finishEntry(0, 0, 0); // sizes were known: nothing to patch
        if (error)
            return error;
        report(false);
    }
    report(true);
    return {};
}

platform::Error ZipCreator::write(const QByteArray &archivePath)
{
    struct stat st;
    if (::lstat(archivePath.constData(), &st) == 0)
        return ZipError::exists(QString::fromUtf8(archivePath));
    QByteArray workDir =
        (m_options.workDirectory.isEmpty() ? platform::AppHome::temporaryDirectory() : m_options.workDirectory)
            .toUtf8();
    if (!workDir.endsWith('/'))
        workDir += '/';
    ::mkdir(workDir.constData(), 0755);
    QByteArray working = workDir + "zip-XXXXXX";
    // Held (through a second descriptor) until the archive has moved, so that
    // a sweep of the work folder leaves a live archive alone and removes the
    // remains of a killed one.
    const int fd = platform::WriterLock::createTemporaryFile(working);
    if (fd < 0)
        return platform::Error::fromErrno(
            errno, QStringLiteral("Creating the working file in “%1”").arg(QString::fromUtf8(workDir)));
    const int hold = ::dup(fd);
    ::fchmod(fd, 0644);
    platform::Error error;
    {
        Pipeline pipeline(m_items, m_jobs, m_options);
        ZipWriter writer(fd);
        error = writeEntries(writer, pipeline);
        pipeline.stop();
        if (!error)
            error = writer.finish();
    }
    if (::close(fd) != 0 && !error)
        error = platform::Error::fromErrno(errno, QStringLiteral("Writing the archive"));
    // Checked once more, so a cancel that arrives during the final steps still discards the
    // archive.
    if (!error && m_options.cancel && m_options.cancel->load())
        error = platform::Error::cancelled();
    if (!error)
        error = ZipFiles::moveNoReplace(working, archivePath);
    if (error)
        ::unlink(working.constData());
    // Released only after the move or deletion, so the working file never looks abandoned while in
    // use.
    if (hold >= 0)
        ::close(hold);
    return error;
}

} // namespace brevane::zip
