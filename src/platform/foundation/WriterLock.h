#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

namespace platform {

/*
 * How an item that is being written (a partial upload, an extraction's work
 * folder, a scratch file) tells a sweep of leftovers that its writer lives:
 * the writer keeps a shared flock on it for as long as it writes, and the
 * kernel drops that lock when the writer's process ends, however it ends. A
 * sweep takes the lock exclusively without waiting: when it gets it, nobody
 * writes there any more and the item goes at once, whatever its age.
 * A writer that makes an item and then locks it checks that the item was not
 * swept in between, and makes it again if it was.
 */
class WriterLock {
public:
    // Creates the file `path` (it must not exist) and takes the writer's lock.
    // Answers its descriptor, open for writing, or -1 with errno set.
    static int createFile(const QByteArray &path, mode_t mode = 0644);
    // mkostemp() on `pathTemplate` (ending in XXXXXX, replaced in place), with
    // the writer's lock. Answers the descriptor or -1 with errno set.
    static int createTemporaryFile(QByteArray &pathTemplate);
    // mkdtemp() on `pathTemplate`, with the writer's lock on the new folder.
    // Answers a descriptor of the folder (closing it lets the lock go) or -1.
    static int createTemporaryFolder(QByteArray &pathTemplate);

    // Removes the item `name` of the open folder `dirFd` (a file, or a folder
    // with all it holds) when no writer holds it and it belongs to this user.
    // Never follows a symbolic link. Answers whether it was removed.
    static bool removeIfAbandoned(int dirFd, const char *name);
    // removeIfAbandoned() on every item of `folder` whose name `keep` does not
    // keep. Answers how many went.
    static int removeAbandonedIn(const QString &folder, const std::function<bool(const QByteArray &)> &keep = {});
};

} // namespace platform
