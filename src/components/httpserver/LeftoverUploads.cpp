/*
 * Sweeps a folder tree depth first with an explicit stack of pending folders, opening each one
 * without following links and examining its entries relative to that descriptor. Regular files
 * whose names have the exact shape of the server's own upload temporaries are handed to
 * WriterLock, which removes them only when no writer holds them.
 */
#include "LeftoverUploads.h"

#include "ServedFolder.h"

#include "platform/foundation/WriterLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace http {

int LeftoverUploads::remove(const QByteArray &nativeRoot, const Limits &limits, const std::atomic<bool> &cancel)
{
    struct Pending {
        QByteArray path;
        int depth;
    };
    std::vector<Pending> folders{{nativeRoot, 0}};
    qint64 seen = 0;
    int removed = 0;
    // Cancellation is checked once per folder here and once per entry below, so a large folder can
    // stop partway through its listing.
    while (!folders.empty() && !cancel.load(std::memory_order_relaxed)) {
        const Pending folder = std::move(folders.back());
        folders.pop_back();
        const int fd = ::open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent *e = ::readdir(dir)) {
            // The entry budget counts across the whole walk, dot entries included; once it runs
            // out, the check after closedir stops the outer loop too.
            if (++seen > limits.maxEntries || cancel.load(std::memory_order_relaxed))
                break;
            const QByteArrayView name(e->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (folder.depth < limits.maxDepth)
                    folders.push_back({folder.path + '/' + e->d_name, folder.depth + 1});
            } else if (S_ISREG(st.st_mode) && ServedFolder::isOwnTemporaryName(name) &&
                       platform::WriterLock::removeIfAbandoned(fd, e->d_name)) {
                ++removed;
            }
        }
        ::closedir(dir);
        if (seen > limits.maxEntries)
            break;
    }
    return removed;
}

} // namespace http
