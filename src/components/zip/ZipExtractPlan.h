#pragma once

#include "ZipEntry.h"

#include "platform/foundation/Error.h"

#include <functional>
#include <vector>

namespace brevane::zip {

// Decides what an extraction will create, before anything is created: the
// safe relative path of every entry, the folders to make, which entries are
// files and links. Refuses the whole archive when an entry is encrypted,
// uses an unknown method, has an absolute name or one that climbs out with
// "..", when a file and a folder share a path, when two files or links
// share one, or when a symbolic link
// (followed through the archive's own links) would lead outside.
class ZipExtractPlan {
public:
    struct Item {
        size_t entry = 0;  // index into the entries
        QByteArray path;   // relative, '/'-separated, no "." or ".."
        uint32_t mode = 0; // permission bits to apply
        int64_t mtime = -1;
        QByteArray linkTarget; // for links
    };
    // Reads the target of the link entry at `index` (a short text).
    using LinkReader = std::function<platform::Error(size_t index, QByteArray &target)>;

    static platform::Error build(const std::vector<ZipEntry> &entries, const LinkReader &readLink,
                                 ZipExtractPlan &plan);
    // The entry's name as a safe relative path; empty when the entry names
    // only the top folder. Fails for absolute names and "..".
    static platform::Error safePath(const ZipEntry &entry, QByteArray &path);
    // The name bytes as UTF-8: flagged or valid UTF-8 as is, else read as code page 437.
    static QByteArray decodedName(const ZipEntry &entry);

    std::vector<QByteArray> folders;    // every folder to create, parents before children
    std::vector<Item> folderAttributes; // folders named by entries, with their modes and times
    std::vector<Item> files;
    std::vector<Item> links;
    uint64_t totalBytes = 0;
};

} // namespace brevane::zip
