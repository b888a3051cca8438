#pragma once

#include "Error.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

/*
 * The desktop's trash, as the freedesktop trash specification lays it out:
 * an item goes to the trash of its own volume by a rename, never by a copy.
 * On the volume of the home trash ($XDG_DATA_HOME/Trash) that is the home
 * trash; elsewhere $topdir/.Trash/$uid when $topdir/.Trash is a real folder
 * with the sticky bit, else $topdir/.Trash-$uid. Each trash has files/ (the
 * items, under unique names) and info/ (NAME.trashinfo: the original Path,
 * absolute and URI-escaped, and the DeletionDate in local time).
 *
 * GIO's g_file_trash() follows the same rules but does not tell where the
 * item went, which taking a deletion back needs; hence our own.
 *
 * When no trash can take an item (no home trash on its volume, no usable
 * topdir trash) the item stays where it is and the error says so: callers
 * ask before deleting it for good.
 */
class Trash {
public:
    // Where one item went.
    struct Item {
        QString originalPath;
        QString trashedPath; // in files/
        QString infoPath;    // in info/
    };
    static constexpr int NoTrashHere = 1; // code of the error when no trash can take the item
    static inline const QString Domain = QStringLiteral("BrevaneTrashDomain");

    // The home trash: $XDG_DATA_HOME/Trash (~/.local/share/Trash).
    static QString homeTrash();
    // Tests: another home trash (empty: the desktop's again).
    static void setHomeTrashForTesting(const QString &path);
    // Moves `path` (a file, a folder with its contents, or a link itself)
    // into its trash; fills `item` on success.
    static Error trashItem(const QString &path, Item *item, const QDateTime &when = QDateTime::currentDateTime());
    // Puts a trashed item back at its original path (its folder made again
    // when gone) and removes its info file; refuses when something else has
    // taken the original path meanwhile.
    static Error restore(const Item &item);
    // The trash directory (holding files/ and info/) that would take `path`,
    // made when missing; empty with `error` set when there is none.
    static QString trashDirectoryFor(const QString &path, Error *error = nullptr);
    // The .trashinfo text of an item deleted from `originalPath` at `when`.
    static QByteArray infoText(const QString &originalPath, const QDateTime &when);

    // Tests: decides for a path whether it lies on another volume than the
    // home trash, answering that volume's top folder (nullopt: the home
    // trash's volume). Empty function: the devices are compared.
    static void setVolumeProbeForTesting(std::function<std::optional<QString>(const QString &path)> probe);
};

} // namespace platform
