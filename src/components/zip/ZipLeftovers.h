#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace brevane::zip {

// The hidden work folders of extractions, ".NAME.unzip-XXXXXX" beside the
// destination, and the sweep that removes those a killed extraction left.
// A running extraction holds the writer's lock on its folder (see
// platform::WriterLock), so a sweep in any process leaves it alone and
// removes the remains of a killed one at once, whatever their age.
class ZipLeftovers {
public:
    struct Bounds {
        int maxDepth = 8;           // folder levels below the start
        uint64_t maxItems = 200000; // folder entries looked at in all
    };
    // The mkdtemp() template of the work folder for `destination`.
    static QByteArray workFolderTemplate(const QByteArray &destination);
    // Whether a file name has the exact form of a work folder.
    static bool isWorkFolderName(const QByteArray &name);
    // Removes, under `folder` and within `bounds`, every work folder owned by
    // this user that no running extraction holds. Never follows symbolic
    // links. Returns how many were removed.
    static int sweep(const QString &folder, const Bounds &bounds);
    static int sweep(const QString &folder) { return sweep(folder, Bounds()); }
};

} // namespace brevane::zip
