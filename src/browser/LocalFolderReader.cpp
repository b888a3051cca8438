#include "LocalFolderReader.h"

#include "platform/foundation/FileManager.h"

#include <QHash>
#include <QSet>

using platform::FileManager;

namespace {

// Removes link entries whose target is listed already (directly, or through
// an earlier link). Rare, so the set of paths is only built when links exist.
void dropRepeatedLinks(LocalFolderReading &reading, const QList<qsizetype> &linkRows)
{
    QSet<qsizetype> links(linkRows.cbegin(), linkRows.cend());
    QSet<QString> seen;
    for (qsizetype row = 0; row < reading.files.size(); ++row)
        if (!links.contains(row))
            seen.insert(reading.files[row]->path());
    QList<FileInfoPtr> kept;
    kept.reserve(reading.files.size());
    for (qsizetype row = 0; row < reading.files.size(); ++row) {
        const FileInfoPtr &entry = reading.files[row];
        if (links.contains(row)) {
            if (seen.contains(entry->path()))
                continue;
            seen.insert(entry->path());
        }
        kept.append(entry);
    }
    reading.files = std::move(kept);
}

} // namespace

LocalFolderReading LocalFolderReader::read(const QString &folder, const QList<FileInfoPtr> &known)
{
    LocalFolderReading reading;
    const QList<platform::DirectoryEntry> items =
        FileManager::contentsOfDirectoryWithAttributes(folder, true, &reading.error);
    if (reading.error)
        return reading;

    QHash<QString, FileInfoPtr> byPath;
    byPath.reserve(known.size());
    for (const FileInfoPtr &entry : known) {
        const QString path = entry->path();
        if (!byPath.contains(path)) // the first record of a path wins, as a lookup walk would find it
            byPath.insert(path, entry);
    }

    // Entries of items that are not links live in the resolved folder.
    QString base = FileManager::resolvingSymlinks(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');

    // Links are listed under their targets; remember where they went so that
    // an item reached both directly and through a link is listed once.
    QList<qsizetype> linkRows;
    reading.files.reserve(items.size());
    for (const platform::DirectoryEntry &item : items) {
        const QString &name = item.name;
        if (name.compare(QLatin1String("Inbox"), Qt::CaseInsensitive) == 0)
            continue;
        const platform::FileAttributes &attributes = item.attributes;
        QString path = base + name;
        if (attributes.isSymbolicLink) {
            path = FileManager::resolvingSymlinks(path);
            linkRows.append(reading.files.size());
        }

        FileInfoPtr entry = byPath.value(path);
        if (entry) {
            entry->newFile = false;
        } else {
            entry = FileInfo::create();
            entry->newFile = true;
            entry->selected = false;
        }
        entry->renamed = false;
        entry->deleted = false;
        entry->modified = false;
        if (entry->newFile || entry->URL.path() != path)
            entry->URL = QUrl::fromLocalFile(path);
        entry->ubique = false;
        entry->exist = true;

        entry->UTI = attributes.exists ? attributes.fileType : QString();
        entry->isDirectory = attributes.exists && attributes.fileType == FileManager::TypeDirectory;
        const QDateTime modified = attributes.exists ? attributes.modified : QDateTime();
        if (modified != entry->fileModified) {
            entry->modified = true;
            entry->image = QImage();
            if (!entry->newFile)
                reading.changedImages.append(entry);
        }
        entry->fileModified = modified;
        entry->fileCreated = attributes.exists ? attributes.created : QDateTime();
        entry->bytes = attributes.exists ? attributes.size : 0;
        entry->downstate = 0;
        entry->upstate = 0;

        const QString displayName = attributes.isSymbolicLink ? FileManager::displayName(path) : name;
        if (displayName != entry->displayName) {
            entry->modified = true;
            entry->displayName = displayName;
        }
        reading.files.append(std::move(entry));
    }
    if (!linkRows.isEmpty())
        dropRepeatedLinks(reading, linkRows);
    return reading;
}
