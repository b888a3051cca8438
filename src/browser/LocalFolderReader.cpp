#include "LocalFolderReader.h"

#include "platform/foundation/FileManager.h"

#include <QHash>
#include <QSet>

using platform::FileManager;

LocalFolderReading LocalFolderReader::read(const QString &folder, const QList<FileInfoPtr> &known)
{
    LocalFolderReading reading;
    const QStringList names = FileManager::contentsOfDirectory(folder, &reading.error);
    if (reading.error)
        return reading;

    QHash<QString, FileInfoPtr> byPath;
    byPath.reserve(known.size());
    for (const FileInfoPtr &entry : known)
        byPath.insert(entry->path(), entry); // the first record of a path wins, as a lookup walk would find it

    // Entries of items that are not links live in the resolved folder.
    QString base = FileManager::resolvingSymlinks(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');

    QSet<QString> listed;
    listed.reserve(names.size());
    reading.files.reserve(names.size());
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')) || name.compare(QLatin1String("Inbox"), Qt::CaseInsensitive) == 0)
            continue;
        QString path = base + name;
        platform::FileAttributes attributes = FileManager::attributes(path);
        if (attributes.isSymbolicLink)
            path = FileManager::resolvingSymlinks(path);
        if (listed.contains(path))
            continue;
        listed.insert(path);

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

        const QString displayName = FileManager::displayName(path);
        if (displayName != entry->displayName) {
            entry->modified = true;
            entry->displayName = displayName;
        }
        reading.files.append(std::move(entry));
    }
    return reading;
}
