/*
 * Extracts, verifies and lists zip archives. extract opens the archive through ArchiveFile and has
 * ZipExtractPlan build the plan, reading link targets with readEntry. It then checks the limits
 * and sweeps leftovers beside the destination. Next, fill creates the folders, runs extractFile on
 * worker threads that share a next-index counter and the first error, creates links, and applies
 * folder modes and times before the work folder is moved into place. decode is the one data path
 * for all three operations: it copies stored entries or inflates deflated ones into an Output,
 * which writes a file, fills memory or only checksums. advance and cancelled share atomic progress
 * and failure state across threads, so one failing worker stops the others.
 */
#include "ZipExtractor.h"

#include "ZipError.h"
#include "ZipFiles.h"
#include "ZipLeftovers.h"
#include "ZipOutputs.h"

#include "platform/foundation/WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

namespace brevane::zip {

namespace {

using namespace detail;

// Size of each worker's compressed-input buffer, here and in verify.
constexpr size_t kSmallBuffer = kOutputBuffer;
// Entries of 8 MiB (8 << 20 = 8,388,608 bytes) or more get a ThreadedFileOutput; smaller ones are
// written on the worker thread itself.
constexpr uint64_t kThreadedOutputFrom = uint64_t(8) << 20;

// Builds a Corrupt error that quotes the entry's decoded name and appends `what`, such as "has
// inconsistent sizes".
platform::Error corrupt(const ZipEntry &entry, const QString &what)
{
    return ZipError::make(ZipError::Corrupt,
                          QStringLiteral("The archive is damaged: “%1” %2.")
                              .arg(QString::fromUtf8(ZipExtractPlan::decodedName(entry)), what));
}

// Inflates or copies the entry's data into `output`; `onChunk` reports each
// submitted chunk and answers false to stop (cancel).
platform::Error decode(const ZipByteSource &source, const ZipEntry &entry, z_stream &zs, std::vector<char> &input,
                       Output &output, const std::function<bool(size_t)> &onChunk)
{
    uint64_t at = 0;
    if (platform::Error error = ZipDirectory::dataOffset(source, entry, at))
        return error;
    uint64_t remaining = entry.compressedSize;
    uint64_t produced = 0;
    size_t capacity = 0;
    // The Output hands out one buffer at a time; a null buffer ends decoding here with no error of
    // decode's own.
    char *out = output.acquire(capacity);
    if (!out)
        return {};
    // Stored entries are copied in chunks of at most one output buffer; with no compression both
    // recorded sizes must match.
    if (entry.method == kMethodStored) {
        if (entry.compressedSize != entry.uncompressedSize)
            return corrupt(entry, QStringLiteral("has inconsistent sizes"));
        while (remaining > 0) {
            const size_t n = size_t(std::min<uint64_t>(capacity, remaining));
            if (!source.readAt(at, out, n))
                return corrupt(entry, QStringLiteral("cannot be read"));
            output.submit(out, n);
            at += n;
            remaining -= n;
            // Checked after the chunk was submitted, so the bytes just read have already reached
            // the output when cancelling.
            if (!onChunk(n))
                return platform::Error::cancelled();
            // A new buffer is only requested while bytes remain, so an entry that exactly fills
            // one buffer does not take an unused second one.
            if (remaining > 0 && !(out = output.acquire(capacity)))
                return {};
        }
        return {};
    }
    // The same z_stream serves every entry a worker decodes, so it is reset, and leftover input
    // from the previous entry is discarded.
    inflateReset(&zs);
    zs.avail_in = 0;
    // Inflate is offered at most one byte more than the entry declares, so
    // an entry that lies about its size is caught before any excess is written.
    size_t window = 0;
    const auto offer = [&] {
        // Example: with a capacity of 65536, uncompressedSize 100 and produced 0, the window is
        // 101 bytes; any output beyond 100 bytes then fails the size check below.
        window = size_t(std::min<uint64_t>(capacity, entry.uncompressedSize - produced + 1));
        zs.next_out = reinterpret_cast<Bytef *>(out);
        zs.avail_out = uInt(window);
    };
    offer();
    for (;;) {
        // Input is refilled only once inflate has consumed all of it, reading at most input.size()
        // bytes of the remaining compressed data.
        if (zs.avail_in == 0 && remaining > 0) {
            const size_t n = size_t(std::min<uint64_t>(input.size(), remaining));
            if (!source.readAt(at, input.data(), n))
                return corrupt(entry, QStringLiteral("cannot be read"));
            zs.next_in = reinterpret_cast<Bytef *>(input.data());
            zs.avail_in = uInt(n);
            at += n;
            remaining -= n;
        }
        const int ret = inflate(&zs, Z_NO_FLUSH);
        // Counts everything written into the current buffer since the last offer, which may span
        // several inflate calls.
        const size_t filled = window - zs.avail_out;
        // Checked before anything is submitted, so excess output never reaches the Output.
        if (produced + filled > entry.uncompressedSize)
            return corrupt(entry, QStringLiteral("is larger than recorded"));
        if (ret == Z_STREAM_END) {
            output.submit(out, filled);
            produced += filled;
            onChunk(filled);
            break;
        }
        // Z_BUF_ERROR only means no progress was possible this call; it is tolerated while more
        // input or output space can still come.
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            return corrupt(entry, QStringLiteral("has invalid compressed data"));
        // Nothing left to read or buffered, yet room to write: the compressed stream stopped
        // before its final block.
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && remaining == 0 && zs.avail_out > 0)
            return corrupt(entry, QStringLiteral("is incomplete"));
        // Thanks to the one-byte-larger window, a full buffer is only reached here while the
        // output stays within the declared size, so it is submitted and a fresh buffer offered.
        if (zs.avail_out == 0) {
            output.submit(out, filled);
            produced += filled;
            if (!onChunk(filled))
                return platform::Error::cancelled();
            if (!(out = output.acquire(capacity)))
                return {};
            offer();
        }
    }
    // Catches a stream that ends early, for example one declaring 100 bytes that inflates to 90.
    if (produced != entry.uncompressedSize)
        return corrupt(entry, QStringLiteral("has a different size than recorded"));
    return {};
}

// Owns one raw-deflate stream (window bits -15, no zlib header or trailer), as zip stores deflate
// data without them, and ends it on destruction.
struct Inflater {
    z_stream zs{};
    Inflater() { inflateInit2(&zs, -15); }
    ~Inflater() { inflateEnd(&zs); }
};

// An archive opened for reading: its directory read and, unless only
// listed, its layout checked (no entry outside the data, none overlapping).
class ArchiveFile {
public:
    ~ArchiveFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    platform::Error open(const QByteArray &path, std::vector<ZipEntry> &entries, bool checkLayout = true)
    {
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return platform::Error::fromErrno(errno, QString::fromUtf8(path));
        struct stat st;
        // Folders, devices, pipes and an fstat failure are all refused as NotAnArchive, before any
        // reading.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return ZipError::make(ZipError::NotAnArchive,
                                  QStringLiteral("“%1” is not a zip archive.").arg(QString::fromUtf8(path)));
        // The source reads through m_fd, which stays open for this object's lifetime; source() may
        // only be used after a successful open.
        m_source = std::make_unique<ZipFdSource>(m_fd, uint64_t(st.st_size));
        uint64_t directoryOffset = 0;
        if (platform::Error error = ZipDirectory::read(*m_source, entries, &directoryOffset))
            return error;
        // list passes checkLayout = false and so reads the directory alone.
        return checkLayout ? ZipDirectory::checkLayout(*m_source, entries, directoryOffset) : platform::Error();
    }
    const ZipFdSource &source() const { return *m_source; }

private:
    int m_fd = -1;
    std::unique_ptr<ZipFdSource> m_source;
};

} // namespace

// Decodes one entry into memory with its own inflater and 4 KiB input buffer and never cancels;
// extract uses it with a limit of 4096 to read link targets.
platform::Error ZipExtractor::readEntry(const ZipByteSource &source, const ZipEntry &entry, size_t limit,
                                        QByteArray &out)
{
    Inflater inflater;
    std::vector<char> input(4096);
    MemoryOutput output(out, limit);
    platform::Error error = decode(source, entry, inflater.zs, input, output, [](size_t) { return true; });
    uint32_t crc = 0;
    output.finish(crc);
    // A result longer than `limit` fails as too large even when decode itself reported no error.
    if (!error && size_t(out.size()) > limit)
        error = corrupt(entry, QStringLiteral("is too large"));
    // The CRC-32 is compared only after the whole entry has been decoded.
    if (!error && crc != entry.crc)
        error = corrupt(entry, QStringLiteral("fails its checksum"));
    return error;
}

bool ZipExtractor::cancelled() const
{
    // True once any worker has failed or the caller's cancel flag is set; the relaxed loads are
    // polled between chunks and between files.
    return m_failed.load(std::memory_order_relaxed) ||
        (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed));
}

void ZipExtractor::advance(uint64_t bytes)
{
    // Safe to call from any worker; `done` is this call's view of the running total.
    const uint64_t done = m_done.fetch_add(bytes) + bytes;
    // The unlocked test skips the mutex on most calls; the final byte (done == m_total) always
    // gets through so completion is reported.
    if (!m_options.progress || (done < m_nextReport.load(std::memory_order_relaxed) && done != m_total))
        return;
    std::lock_guard lock(m_progressMutex);
    // Repeated under the lock so that when two threads cross the threshold together, only one
    // reports.
    if (done < m_nextReport.load() && done != m_total)
        return;
    // Next report after max(total / 200, 1 MiB) more bytes; e.g. a total of 1,000,000,000 gives
    // steps of 5,000,000, while 10,000,000 gives 50,000, raised to 1,048,576.
    m_nextReport = done + std::max<uint64_t>(m_total / 200, 1 << 20);
    m_options.progress(ZipProgress{done, m_total});
}

platform::Error ZipExtractor::extractFile(const ZipByteSource &source, const ZipEntry &entry,
                                          const ZipExtractPlan::Item &item, const QByteArray &root, z_stream &zs,
                                          std::vector<char> &input)
{
    const QByteArray path = root + '/' + item.path;
    // O_EXCL with O_NOFOLLOW fails on any existing name, link included, so a file never replaces
    // or writes through another entry; 0600 keeps it private until fchmod.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return platform::Error::fromErrno(errno, QStringLiteral("Creating “%1”").arg(QString::fromUtf8(item.path)));
    std::unique_ptr<Output> output;
    if (entry.uncompressedSize >= kThreadedOutputFrom)
        output = std::make_unique<ThreadedFileOutput>(fd);
    else
        output = std::make_unique<FileOutput>(fd);
    // Each chunk advances the shared progress and stops decoding once any worker has failed or the
    // caller cancelled.
    platform::Error error = decode(source, entry, zs, input, *output, [this](size_t n) {
        advance(n);
        return !cancelled();
    });
    uint32_t crc = 0;
    // finish runs even after a decode error; the decode error then wins over the write error.
    platform::Error writeError = output->finish(crc);
    if (!error)
        error = writeError;
    if (!error && crc != entry.crc)
        error = corrupt(entry, QStringLiteral("fails its checksum"));
    // Mode and time are set only after success, through the descriptor, so they apply to the very
    // file just written.
    if (!error) {
        ::fchmod(fd, item.mode);
        if (item.mtime >= 0) {
            // Both access and modification time take the entry's time in whole seconds; -1 means
            // none was recorded and the current time stays.
            const timespec times[2] = {{time_t(item.mtime), 0}, {time_t(item.mtime), 0}};
            ::futimens(fd, times);
        }
    }
    // A close failure, which can carry delayed write errors, is reported only when nothing failed
    // before it.
    if (::close(fd) != 0 && !error)
        error = platform::Error::fromErrno(errno, QStringLiteral("Writing “%1”").arg(QString::fromUtf8(item.path)));
    return error;
}

platform::Error ZipExtractor::fill(const ZipByteSource &source, const std::vector<ZipEntry> &entries,
                                   const ZipExtractPlan &plan, const QByteArray &root)
{
    // Nothing but real folders exists yet, so creating below them follows no link.
    for (const QByteArray &folder : plan.folders) {
        // Parents come before children in plan.folders; 0700 keeps every folder writable while
        // filling, its recorded mode being applied last.
        if (::mkdir((root + '/' + folder).constData(), 0700) != 0)
            return platform::Error::fromErrno(errno, QStringLiteral("Creating “%1”").arg(QString::fromUtf8(folder)));
    }
    // The total against which advance measures progress.
    m_total = plan.totalBytes;
    // The option if positive, else the hardware concurrency, clamped to 1..number of files; e.g.
    // 16 cores and 3 files give 3 threads, no files or a zero concurrency give 1.
    int threads = m_options.threads > 0 ? m_options.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp<int>(threads, 1, std::max<int>(1, int(plan.files.size())));
    // Workers claim files by atomically taking the next index, so each file is extracted by
    // exactly one worker, in plan order of claiming.
    std::atomic<size_t> next{0};
    std::mutex errorMutex;
    platform::Error firstError;
    auto work = [&] {
        // Each worker owns its inflater and input buffer and reuses them for every file it claims.
        Inflater inflater;
        std::vector<char> input(kSmallBuffer);
        for (;;) {
            if (cancelled())
                return;
            const size_t i = next.fetch_add(1);
            if (i >= plan.files.size())
                return;
            const ZipExtractPlan::Item &item = plan.files[i];
            platform::Error error = extractFile(source, entries[item.entry], item, root, inflater.zs, input);
            if (error) {
                std::lock_guard lock(errorMutex);
                // The first real error is kept; a cancellation already recorded gives way to a
                // later real error.
                if (!firstError || firstError.isUserCancelled())
                    firstError = error;
                // Makes cancelled() true for every worker, so the others stop at their next chunk
                // or claim.
                m_failed = true;
                return;
            }
        }
    };
    std::vector<std::thread> workers;
    // The calling thread acts as the last worker, so only threads - 1 extra threads start; all are
    // joined before firstError is read.
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread &t : workers)
        t.join();
    if (firstError)
        return firstError;
    // A cancel that arrived between files, with no error recorded, still fails the fill.
    if (cancelled())
        return platform::Error::cancelled();
    // Links are made only after every file exists, so no file creation under root can pass through
    // one.
    for (const ZipExtractPlan::Item &link : plan.links) {
        const QByteArray path = root + '/' + link.path;
        if (::symlink(link.linkTarget.constData(), path.constData()) != 0)
            return platform::Error::fromErrno(
                errno, QStringLiteral("Creating the link “%1”").arg(QString::fromUtf8(link.path)));
        if (link.mtime >= 0) {
            // AT_SYMLINK_NOFOLLOW sets the link's own times, never its target's.
            const timespec times[2] = {{time_t(link.mtime), 0}, {time_t(link.mtime), 0}};
            ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    std::vector<ZipExtractPlan::Item> folders = plan.folderAttributes;
    // Descending byte order puts each child before its parent ("a/b" sorts above "a"), so a parent
    // whose recorded mode forbids entering it is changed only after its children.
    std::sort(folders.begin(), folders.end(), [](const auto &a, const auto &b) { return a.path > b.path; });
    for (const ZipExtractPlan::Item &folder : folders) {
        const QByteArray path = root + '/' + folder.path;
        ::chmod(path.constData(), folder.mode);
        if (folder.mtime >= 0) {
            const timespec times[2] = {{time_t(folder.mtime), 0}, {time_t(folder.mtime), 0}};
            ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    return {};
}

platform::Error ZipExtractor::extract(const QByteArray &archivePath, const QByteArray &destinationPath)
{
    QByteArray destination = destinationPath;
    // Trailing slashes are dropped, so "out/" and "out" name the same destination; a lone "/" is
    // kept.
    while (destination.size() > 1 && destination.endsWith('/'))
        destination.chop(1);
    struct stat st;
    // Any existing name, even a dangling link, is refused before the archive is opened.
    if (::lstat(destination.constData(), &st) == 0)
        return ZipError::exists(QString::fromUtf8(destination));
    ArchiveFile archive;
    std::vector<ZipEntry> entries;
    ZipExtractPlan plan;
    platform::Error error = archive.open(archivePath, entries);
    if (!error) {
        error = ZipExtractPlan::build(
            entries,
            [&](size_t i, QByteArray &target) { return readEntry(archive.source(), entries[i], 4096, target); }, plan);
    }
    const QByteArray parent = ZipFiles::parentOf(destination);
    if (!error) {
        uint64_t declared = plan.totalBytes;
        // The declared sizes of link entries are added to the plan's total before the limits are
        // checked.
        for (const ZipExtractPlan::Item &link : plan.links)
            declared += entries[link.entry].uncompressedSize;
        error = m_options.limits.check(entries.size(), declared, archive.source().size(), parent);
    }
    if (error)
        return error;
    // What killed extractions left beside the destination goes first (the
    // live ones of any process hold their folders and stay).
    ZipLeftovers::Bounds here;
    // Depth 0 searches only the parent folder itself, not its subfolders.
    here.maxDepth = 0;
    ZipLeftovers::sweep(QString::fromUtf8(parent), here);
    // Example: destination "/tmp/out" gives the template "/tmp/.out.unzip-XXXXXX".
    QByteArray root = ZipLeftovers::workFolderTemplate(destination);
    // Held while the folder fills, so that a sweep of leftovers from any
    // process can tell a live extraction from the remains of a killed one.
    const int lock = platform::WriterLock::createTemporaryFolder(root);
    // The error is reported under the destination's name, not the hidden work folder's.
    if (lock < 0)
        return platform::Error::fromErrno(errno, QStringLiteral("Creating “%1”").arg(QString::fromUtf8(destination)));
    error = fill(archive.source(), entries, plan, root);
    // A cancel arriving after the last file still discards the result.
    if (!error && m_options.cancel && m_options.cancel->load())
        error = platform::Error::cancelled();
    if (!error) {
        ::chmod(root.constData(), 0755);
        error = ZipFiles::moveNoReplace(root, destination);
    }
    // On failure the partial work folder is removed while the lock is still held, and only then is
    // the lock closed.
    if (error)
        ZipFiles::removeTree(root);
    ::close(lock);
    return error;
}

// Rejects encrypted entries and methods other than stored and deflated before decoding anything,
// then decodes each entry into a checksum-only output and stops at the first failure.
platform::Error ZipExtractor::verify(const QByteArray &archivePath)
{
    ArchiveFile archive;
    std::vector<ZipEntry> entries;
    if (platform::Error error = archive.open(archivePath, entries))
        return error;
    m_total = 0;
    for (const ZipEntry &e : entries) {
        if (e.isEncrypted())
            return ZipError::make(ZipError::Encrypted,
                                  QStringLiteral("“%1” is encrypted and cannot be checked.")
                                      .arg(QString::fromUtf8(ZipExtractPlan::decodedName(e))));
        if (e.method != kMethodStored && e.method != kMethodDeflated)
            return ZipError::make(ZipError::UnsupportedMethod,
                                  QStringLiteral("“%1” uses a compression method that is not supported (%2).")
                                      .arg(QString::fromUtf8(ZipExtractPlan::decodedName(e)))
                                      .arg(e.method));
        // Summed only for progress reporting through advance.
        m_total += e.uncompressedSize;
    }
    Inflater inflater;
    std::vector<char> input(kSmallBuffer);
    for (const ZipEntry &e : entries) {
        ChecksumOutput output;
        platform::Error error = decode(archive.source(), e, inflater.zs, input, output, [this](size_t n) {
            advance(n);
            return !cancelled();
        });
        uint32_t crc = 0;
        output.finish(crc);
        if (!error && crc != e.crc)
            error = corrupt(e, QStringLiteral("fails its checksum"));
        if (error)
            return error;
    }
    return {};
}

// Reads the directory without the layout check, so an archive that lists may still be refused by
// extract.
platform::Error ZipExtractor::list(const QByteArray &archivePath, std::vector<ZipEntry> &entries)
{
    ArchiveFile archive;
    return archive.open(archivePath, entries, false);
}

} // namespace brevane::zip
