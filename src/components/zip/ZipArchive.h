#pragma once

#include "ZipEntry.h"
#include "ZipLimits.h"

#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace brevane::zip {

struct ZipProgress {
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
};

struct ZipOptions {
    // Folder for the working file of create() (default: the app's tmp/).
    QString workDirectory;
    // Checked between steps; when it turns true the work stops, leaves
    // nothing behind and answers the user-cancelled error.
    const std::atomic<bool> *cancel = nullptr;
    // Called on the thread doing the work (one call at a time, not
    // necessarily the caller's), a few hundred times at most.
    std::function<void(const ZipProgress &)> progress;
    int level = 6;    // deflate level
    int threads = 0;  // 0: one per processor
    ZipLimits limits; // for extract()
};

// The zip engine: creates archives that common unzip tools accept and
// extracts archives made by them. Both run on the calling thread (plus
// worker threads) and never leave partial results: an archive is written
// to a working file and moved into place when complete, an extraction goes
// into a hidden folder beside the destination that is renamed when done.
// Neither replaces an existing item.
class ZipArchive {
public:
    // Archives `paths`: each file, folder (with everything in it) or symbolic
    // link is stored under its own name at the top of the archive.
    static platform::Error create(const QStringList &paths, const QString &archivePath, const ZipOptions &options = {});
    // Archives the contents of `folder`, entries named relative to it.
    static platform::Error createFromFolderContents(const QString &folder, const QString &archivePath,
                                                    const ZipOptions &options = {});
    // Extracts every entry of `archivePath` into the new folder
    // `destinationFolder` (which must not exist; its parent must). The whole
    // extraction fails, writing nothing, when an entry is encrypted, uses an
    // unknown method, has an absolute name or one that climbs out with "..",
    // is a symbolic link that points outside the destination, shares its
    // data with another entry or appears twice, or when the declared sizes
    // break `options.limits`. An entry that turns out larger or smaller than
    // it declared fails the extraction, and nothing of it is kept.
    static platform::Error extract(const QString &archivePath, const QString &destinationFolder,
                                   const ZipOptions &options = {});
    // Reads every entry and compares its checksum, writing nothing; fails on
    // the first damaged, encrypted or unsupported entry.
    static platform::Error verify(const QString &archivePath, const ZipOptions &options = {});
    // The entries of the archive's directory, as stored.
    static platform::Error list(const QString &archivePath, std::vector<ZipEntry> &entries);
};

} // namespace brevane::zip
