#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace platform {

/*
 * The one check for every path that names an item of the cloud drive,
 * whoever hands it in: the server's journal and API, the engine's records,
 * requests and local scans, renames, the control tool.
 *
 * An item path is relative to the account root (and to the local root of the
 * drive) and starts with a container folder: "iCloud~org~example~Notes/
 * Documents/a.txt". It is refused when it is absolute, when a component is
 * empty, "." or "..", when it holds NUL, a backslash or another control
 * character, when it is not valid Unicode (a lossy decoding left U+FFFD or a
 * lone surrogate), when a component is longer than 255 bytes in UTF-8 or the
 * whole path longer than 1024, and when its first component is not the
 * folder of a valid container identifier. Nothing is decoded here: "%2e%2e"
 * is a name like any other.
 *
 * A path that passes, joined to a root, names something under that root as
 * far as the text goes; symbolic links on the way are a property of the
 * file system and are checked by staysInside() right before the engine reads
 * or writes.
 */
class CloudPath {
public:
    static constexpr int MaxNameBytes = 255;
    static constexpr int MaxPathBytes = 1024;
    // The platform's "invalid file name" error code.
    static constexpr int InvalidNameCode = 642;

    // Empty when `path` is a valid item path; otherwise the reason, for messages.
    static QString problem(const QString &path);
    static bool isValid(const QString &path) { return problem(path).isEmpty(); }
    // The problem as an error naming the path; no error when valid.
    static Error check(const QString &path);

    // Container identifiers ("iCloud.org.example.Notes"): dot-separated
    // non-empty parts of ASCII letters, digits, '-' and '_'.
    static QString containerProblem(const QString &identifier);
    static Error checkContainer(const QString &identifier);
    // The folder of a container ("iCloud~org~example~Notes"); empty for an invalid identifier.
    static QString folderForIdentifier(const QString &identifier);

    // True when every folder on the way from `root` to `root/relativePath`
    // that exists is a real folder, not a symbolic link (nor a file): what is
    // read or written there lies under `root`. The last component is not
    // followed, so a link there is the item itself, never a way out; callers
    // that read content refuse links themselves.
    static bool staysInside(const QString &root, const QString &relativePath);
};

} // namespace platform
