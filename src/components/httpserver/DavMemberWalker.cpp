/*
 * Lists a folder tree for PROPFIND on a worker thread while the request thread reads the results.
 * The worker keeps a stack of open directories and walks depth-first: each subfolder is pushed
 * right after its own entry is produced, so its members follow it. Entries are handed over in
 * batches through m_ready under m_mutex, and the condition variable m_changed wakes both sides.
 * The worker pauses once kBatchesAhead batches are waiting, and each next() that takes a batch
 * wakes it again. m_stack belongs to the worker only, and m_current and m_index to the reader
 * only, so these need no lock.
 */
#include "DavMemberWalker.h"

#include "ServedFolder.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace http {
namespace {

// The first batch is small so that the answer starts at once.
constexpr size_t kFirstBatch = 64;
// Size of every batch after the first.
constexpr size_t kBatch = 256;
// The worker waits while this many batches sit unread.
constexpr size_t kBatchesAhead = 4;

} // namespace

std::string DavMemberWalker::Entry::native() const
{
    // The parent's path and the raw name are joined without decoding, so names that are not valid
    // in the local encoding still reach the file system as they are.
    return parent->native + '/' + std::string(name.constData(), static_cast<size_t>(name.size()));
}

QString DavMemberWalker::Entry::relative() const
{
    const QString n = QFile::decodeName(name);
    // A root of "/" avoids a double slash: parent "/" with name "b" gives "/b", while parent "/a"
    // gives "/a/b".
    return parent->relative == QLatin1String("/") ? QLatin1Char('/') + n : parent->relative + QLatin1Char('/') + n;
}

DavMemberWalker::DavMemberWalker(const QByteArray &nativeRoot, const QString &relativeRoot, bool recursive)
    : m_recursive(recursive)
{
    // The root level is pushed before the thread starts, so the worker finds it on the stack. If
    // the root cannot be opened, the stack is empty and the walk ends at once.
    push(nativeRoot.toStdString(), relativeRoot);
    m_worker = std::thread([this] { walk(); });
}

DavMemberWalker::~DavMemberWalker()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so that the worker's wait cannot miss it between
        // checking its predicate and sleeping.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
    // The worker has been joined, so the directories still open on a stopped walk can be closed
    // here without a race.
    for (Level &l : m_stack)
        ::closedir(l.dir);
}

bool DavMemberWalker::next(Entry &e)
{
    while (m_index >= m_current.size()) {
        std::unique_lock lock(m_mutex);
        // Waits until a batch is ready or the walk has finished. It returns false only when both
        // hold: finished and nothing left to take.
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
        if (m_ready.empty())
            return false;
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        m_index = 0;
        lock.unlock();
        // Taking a batch may bring the queue below kBatchesAhead, which is what the worker waits
        // for.
        m_changed.notify_all();
    }
    e = std::move(m_current[m_index++]);
    return true;
}

void DavMemberWalker::walk()
{
    size_t size = kFirstBatch;
    for (;;) {
        std::vector<Entry> batch;
        batch.reserve(size);
        Entry e;
        bool more = true;
        // `more` records whether step() ran out, so a short final batch is still delivered before
        // m_finished is set.
        while (batch.size() < size && (more = step(e)))
            batch.push_back(std::move(e));
        size = kBatch;
        std::unique_lock lock(m_mutex);
        // An empty batch is not queued, so the reader never receives an empty vector.
        if (!batch.empty())
            m_ready.push_back(std::move(batch));
        m_finished = !more;
        m_changed.notify_all();
        if (!more)
            return;
        m_changed.wait(lock, [this] { return m_stopping || m_ready.size() < kBatchesAhead; });
        if (m_stopping)
            return;
    }
}

bool DavMemberWalker::step(Entry &e)
{
    static const char kPrefix[] = ".upload-";
    static const char kSuffix[] = ".part";
    while (!m_stack.empty()) {
        Level &level = m_stack.back();
        const dirent *d = ::readdir(level.dir);
        if (!d) {
            ::closedir(level.dir);
            m_stack.pop_back();
            continue;
        }
        const size_t length = std::strlen(d->d_name);
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        // sizeof counts the terminating zero (9 for the prefix, 6 for the suffix), so a name is
        // skipped only when it has 16 or more characters. ".upload-abc.part" is skipped;
        // ".upload-ab.part" is listed.
        if (length > sizeof kPrefix + sizeof kSuffix && std::strncmp(d->d_name, kPrefix, sizeof kPrefix - 1) == 0 &&
            std::strcmp(d->d_name + length - (sizeof kSuffix - 1), kSuffix) == 0)
            continue; // an unfinished upload
        const int fd = ::dirfd(level.dir);
        // The member is stat'ed relative to the open directory's descriptor; a member that
        // disappeared since readdir is left out.
        e.st = FileStat::ofAt(fd, d->d_name);
        if (!e.st.exists)
            continue;
        e.isLink = d->d_type == DT_LNK;
        // Some file systems do not fill in d_type, so in that case a no-follow stat decides
        // whether the member is a link.
        if (d->d_type == DT_UNKNOWN) {
            struct stat lst;
            e.isLink = ::fstatat(fd, d->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
        }
        e.name = QByteArray(d->d_name, static_cast<qsizetype>(length));
        e.parent = level.folder;
        // Folders reached through a symbolic link are listed but not entered.
        if (e.st.isDir && m_recursive && !e.isLink)
            push(e.native(), e.relative()); // may move the levels; `level` is not used after this
        return true;
    }
    return false;
}

void DavMemberWalker::push(const std::string &native, const QString &relative)
{
    // A folder that cannot be opened is not walked; its own entry has already been produced.
    if (DIR *dir = ::opendir(native.c_str())) {
        const QByteArray href = ServedFolder::href(relative, true);
        // Entries hold the Folder through a shared pointer, so queued entries keep it alive after
        // its level has been popped.
        m_stack.push_back({dir, std::make_shared<const Folder>(Folder{native, relative, href.toStdString()})});
    }
}

} // namespace http
