#pragma once

#include "vocabulary/FileInfo.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {
struct Notification;
}

// The names of the app-wide notifications, each declared once. The object and
// user info of each are described where it is posted.
namespace Notify {
// A file action finished; its object names the browser to refresh. Read and
// post it through BatchActionFinished below.
inline const QString BatchActionFinished = QStringLiteral("batchActionFinished");
// Object: the path (QString) the browsers should select and show.
inline const QString ScrollTableToFile = QStringLiteral("ScrollTableToFile");
// Object: the local browser whose folder watcher saw a change.
inline const QString FilesDidUpdate = QStringLiteral("FilesDidUpdate");
// Object: the metadata items of an incremental cloud-drive update.
inline const QString FilesUbiqueAdded = QStringLiteral("FilesUbiqueAdded");
inline const QString FilesUbiqueDeleted = QStringLiteral("FilesUbiqueDeleted");
inline const QString FilesUbiqueUpdated = QStringLiteral("FilesUbiqueUpdated");
// Object: the new result list of a full cloud-drive update.
inline const QString FilesUbiqueDidFullUpdate = QStringLiteral("filesUbiqueDidFullUpdate");
// Object: the changed key; user info: the new values by key.
inline const QString AppSettingChanged = QStringLiteral("kAppSettingChanged");
} // namespace Notify

// The action codes of "batchActionFinished" (their numbers are what observers
// and stored expectations compare).
enum class BatchAction : int {
    Deleted = 0,         // several items deleted; with files
    Renamed = 1,         // with files
    Created = 2,         // duplicate, new folder, picked photos, clipboard, picked document, music import
    Archived = 3,        // zip or unzip
    Moved = 4,           // with files
    PickerMoved = 5,     // an item moved through the system picker
    PickerCancelled = 6, // that picker cancelled
    MediaImported = 7,   // a single photo or video, a voice memo
    DocumentPicked = 8,  // a document picked to be opened
    EditorSaved = 9,     // the text or image editor saved
};

// "batchActionFinished" as a value: posted and read only through here, so no
// bare string or integer travels between folders.
struct BatchActionFinished {
    QVariant object; // the browser to refresh (its notification object), or none
    BatchAction action = BatchAction::Created;
    bool hasFiles = false; // whether "files" was given (it may be given empty)
    QList<FileInfoPtr> files;

    // Posts on the calling thread.
    static void post(const QVariant &object, BatchAction action);
    static void post(const QVariant &object, BatchAction action, const QList<FileInfoPtr> &files);
    void post() const;
    // The action of a "batchActionFinished" notification; nothing for another
    // notification or an action code outside the table.
    static std::optional<BatchActionFinished> read(const platform::Notification &notification);
};
