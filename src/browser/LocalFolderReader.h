#pragma once

#include "vocabulary/FileInfo.h"

#include "platform/foundation/Error.h"

#include <QList>
#include <QString>

// What one reading of a local folder found.
struct LocalFolderReading {
    QList<FileInfoPtr> files;         // in listing order, unsorted
    QList<FileInfoPtr> changedImages; // known entries whose content date changed: their image was cleared
    platform::Error error;            // set when the folder could not be listed (files is then empty)
};

/*
 * Reads a local folder into listing entries. Hidden items and any item named
 * "Inbox" (in any letter case) are left out. A symbolic link is listed under
 * the resolved path of its target, once: a link to an item already listed in
 * the same reading adds nothing. Entries of `known` whose URL path matches
 * are reused, keeping their selection, image and flags; the others are new
 * (`newFile`). A reused entry whose modification date or display name changed
 * is `modified`; a changed date also clears its image. An item whose
 * attributes cannot be read is still listed, with empty type, dates and size.
 * Runs on any thread; the caller holds the lock that guards `known`.
 */
class LocalFolderReader {
public:
    static LocalFolderReading read(const QString &folder, const QList<FileInfoPtr> &known);
};
