#pragma once

#include <functional>

#include "Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

struct FileAttributes {
    bool exists = false;
    bool isDirectory = false;
    bool isSymbolicLink = false; // the path itself is a link (attributes are of its target)
    quint64 size = 0;
    QDateTime modified; // UTC
    QDateTime created;  // UTC; birth time where the file system has it, else the status change time
    QString fileType;   // "NSFileTypeRegular", "NSFileTypeDirectory", ...
};

// One item of a folder, with the attributes read while listing it.
struct DirectoryEntry {
    QString name;
    FileAttributes attributes;
};

// File operations with errors as values. Paths are plain strings. Copy and
// move never replace an existing destination (they fail with
// FileWriteFileExists); remove deletes folders with their contents.
class FileManager {
public:
    static inline const QString TypeRegular = QStringLiteral("NSFileTypeRegular");
    static inline const QString TypeDirectory = QStringLiteral("NSFileTypeDirectory");
    static inline const QString TypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
    static inline const QString TypeOther = QStringLiteral("NSFileTypeUnknown");

    static bool exists(const QString &path);
    static bool isDirectory(const QString &path);
    // Attributes of the item, following a symbolic link to its target.
    static FileAttributes attributes(const QString &path);
    // Names directly inside a folder (no "." or ".."), in file-system order.
    static QStringList contentsOfDirectory(const QString &path, Error *error = nullptr);
    // The same with each item's attributes (as attributes() gives them), read
    // relative to the open folder: the fast way to list a large folder.
    // Hidden items (names starting with '.') are left out when asked.
    static QList<DirectoryEntry> contentsOfDirectoryWithAttributes(const QString &path, bool skipsHiddenFiles,
                                                                   Error *error = nullptr);
    static QString displayName(const QString &path);
    static Error createDirectory(const QString &path, bool withIntermediates = true);
    static Error copyItem(const QString &from, const QString &to);
    static Error moveItem(const QString &from, const QString &to);
    static Error removeItem(const QString &path);
    // Removes many items, as removeItem() each, in order; items of one folder
    // are unlinked through one open handle of the folder. `failed` hears the
    // index and error of each item that could not be removed.
    static void removeItems(const QStringList &paths, const std::function<void(qsizetype, const Error &)> &failed);
    static bool isDeletableFile(const QString &path);
    // Resolves every symbolic link on the way; the path itself when that fails.
    static QString resolvingSymlinks(const QString &path);
};

} // namespace platform
