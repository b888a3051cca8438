/*
 * Keeps one process-wide list of held intents under a single mutex. coordinate makes the wanted
 * paths canonical and waits on a condition variable while another thread holds a conflicting
 * intent. It then records all its intents in one step, runs the accessor without the lock, and
 * erases its entries on the way out, waking any waiters. The reading and writing helpers are
 * coordinate with one or two intents. cancel sets this coordinator's flag and wakes the waiters;
 * waits also wake every 50 ms to look again.
 */
#include "FileCoordinator.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct HeldIntent {
    QString path;
    bool writing;
    std::thread::id thread;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<HeldIntent> held;
    // Counted under the mutex so that a release notifies only when some thread is waiting.
    int waiting = 0; // threads waiting on `changed`
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Equal paths, or one inside the other at a component boundary: "/a" overlaps "/a/b" but not
// "/ab", and a parent ending in '/', like "/", overlaps every longer path it starts.
bool overlaps(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    auto inside = [](const QString &child, const QString &parent) {
        return child.size() > parent.size() && child.startsWith(parent) &&
            (parent.endsWith(QLatin1Char('/')) || child.at(parent.size()) == QLatin1Char('/'));
    };
    return inside(a, b) || inside(b, a);
}

bool blocked(const Registry &r, const std::vector<FileCoordinator::AccessIntent> &wanted)
{
    const auto self = std::this_thread::get_id();
    for (const HeldIntent &h : r.held) {
        if (h.thread == self)
            continue;
        // Two readers never conflict; at least one side must be writing.
        for (const auto &w : wanted)
            if ((w.writing || h.writing) && overlaps(w.path, h.path))
                return true;
    }
    return false;
}

} // namespace

QString FileCoordinator::canonicalPath(const QString &path)
{
    // An existing absolute path is resolved by the C library in one pass; the
    // general way below also handles paths whose end does not exist yet.
    if (path.startsWith(QLatin1Char('/'))) {
        char resolved[PATH_MAX];
        if (::realpath(path.toUtf8().constData(), resolved))
            return QString::fromUtf8(resolved);
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // Normalizing drops "." and ".." parts; weakly_canonical then resolves links in the part that
    // exists, and on failure the normalized path is used.
    fs::path p = fs::path(path.toStdString()).lexically_normal();
    fs::path canonical = fs::weakly_canonical(p, ec);
    QString out = QString::fromStdString((ec ? p : canonical).string());
    // Trailing slashes go so that "/a/b/" and "/a/b" compare equal in overlaps(); "/" is kept.
    while (out.size() > 1 && out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

Error FileCoordinator::coordinate(const std::vector<AccessIntent> &intents, const std::function<void()> &accessor)
{
    std::vector<AccessIntent> resolved;
    const bool allCanonical =
        std::all_of(intents.begin(), intents.end(), [](const AccessIntent &i) { return i.canonical; });
    if (!allCanonical) {
        resolved.reserve(intents.size());
        for (const auto &i : intents)
            resolved.push_back({i.canonical ? i.path : canonicalPath(i.path), i.writing});
    }
    const std::vector<AccessIntent> &wanted = allCanonical ? intents : resolved;

    Registry &r = registry();
    std::vector<std::list<HeldIntent>::iterator> mine;
    {
        std::unique_lock lock(r.mutex);
        if (!m_cancelled && blocked(r, wanted)) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitLimitMs);
            ++r.waiting;
            while (!m_cancelled && blocked(r, wanted)) {
                // Wake now and then to see a cancel() that raced with the wait.
                const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                // Without a limit each wait is a 50 ms slice; with a limit of 120 ms the waits end
                // at about 50, 100 and 120 ms.
                r.changed.wait_until(lock, m_waitLimitMs > 0 ? std::min(slice, deadline) : slice);
                // A timeout answers with the cancelled error, but only if the intents are still
                // blocked at that moment.
                if (m_waitLimitMs > 0 && std::chrono::steady_clock::now() >= deadline && blocked(r, wanted)) {
                    --r.waiting;
                    return Error::cancelled();
                }
            }
            --r.waiting;
        }
        if (m_cancelled)
            return Error::cancelled();
        // List iterators stay valid while other threads insert and erase, so Release removes
        // exactly these entries.
        for (const auto &w : wanted)
            mine.push_back(r.held.insert(r.held.end(), {w.path, w.writing, std::this_thread::get_id()}));
    }
    // Runs on return and also when the accessor throws; notifying after unlocking spares woken
    // threads an immediate block on the mutex.
    struct Release {
        Registry &r;
        std::vector<std::list<HeldIntent>::iterator> &mine;
        ~Release()
        {
            bool waiters;
            {
                std::lock_guard lock(r.mutex);
                for (auto it : mine)
                    r.held.erase(it);
                waiters = r.waiting > 0;
            }
            if (waiters)
                r.changed.notify_all();
        }
    } release{r, mine};
    accessor();
    return {};
}

Error FileCoordinator::coordinateReading(const QString &path, const std::function<void(const QString &)> &accessor)
{
    return coordinate({AccessIntent::reading(path)}, [&] { accessor(path); });
}

Error FileCoordinator::coordinateWriting(const QString &path, const std::function<void(const QString &)> &accessor)
{
    return coordinate({AccessIntent::writingTo(path)}, [&] { accessor(path); });
}

Error FileCoordinator::coordinateReadingWriting(const QString &readPath, const QString &writePath,
                                                const std::function<void(const QString &, const QString &)> &accessor)
{
    return coordinate({AccessIntent::reading(readPath), AccessIntent::writingTo(writePath)},
                      [&] { accessor(readPath, writePath); });
}

// The flag is never cleared, so every later coordinate() on this object returns the cancelled
// error at once.
void FileCoordinator::cancel()
{
    m_cancelled = true;
    registry().changed.notify_all();
}

int FileCoordinator::activeIntentCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.held.size());
}

} // namespace platform
