#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace brevane::zip {

// The hidden work folders of extractions, ".NAME.unzip-XXXXXX" beside the
// destination, and the sweep that removes those a killed extraction left.
// A running extraction holds a lock on its folder, so a sweep in another
// process leaves it alone; the age is a second guard (and covers the moment
// between creating the folder and locking it).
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
    // this user, unchanged for at least `minimumAgeSeconds` and not held by
    // a running extraction. Never follows symbolic links. Returns how many
    // were removed.
    static int sweep(const QString &folder, int64_t minimumAgeSeconds, const Bounds &bounds);
    static int sweep(const QString &folder, int64_t minimumAgeSeconds)
    {
        return sweep(folder, minimumAgeSeconds, Bounds());
    }
};

} // namespace brevane::zip
