/*
 * Builds the music library from the Music folder. A recursive walk sorts files into audio files
 * and play lists. The tags of each audio file are read into an item, and its canonical path is
 * recorded. The entries of each play list are then merged in, skipping files already listed.
 * Everything is sorted by title. The folder override sits behind a mutex, so it can be set and
 * read from different threads.
 */
#include "MediaLibrary.h"

#include "MediaTags.h"

#include "platform/foundation/UTType.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace platform {

namespace {

QMutex g_folderMutex;
QString g_folder;

// Play lists are kept out of the audio list even when their type would count as audio. A file with
// no extension is never audio.
bool isAudioFile(const QFileInfo &info)
{
    const QString ext = info.suffix().toLower();
    if (ext.isEmpty() || ext == QLatin1String("m3u") || ext == QLatin1String("m3u8"))
        return false;
    return UTType::typeSetForExtension(ext).contains(QStringLiteral("public.audio"));
}

// Opens the file to read its tags. A file without a title tag takes its name without the last
// extension as its title: "Song.v2.mp3" gives "Song.v2".
MediaItem itemForFile(const QString &path)
{
    MediaItem item;
    const MediaTags tags = MediaTags::read(path);
    item.assetURL = QUrl::fromLocalFile(path);
    item.title = tags.title.isEmpty() ? QFileInfo(path).completeBaseName() : tags.title;
    item.artist = tags.artist;
    item.album = tags.album;
    item.duration = tags.duration;
    return item;
}

// Depth 0 is the Music folder itself, so folders down to MaxDepth levels below it are read.
// Entries come sorted by name and include hidden ones. Cancelling stops the walk at the next
// folder.
void walk(const QString &folder, int depth, QStringList &audio, QStringList &lists, const std::atomic<bool> *cancel)
{
    if (depth > MediaLibrary::MaxDepth || (cancel && *cancel))
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        // Checked before each entry, so the limit also cuts the walk off on the way back up from a
        // sub-folder that filled it.
        if (audio.size() >= MediaLibrary::MaxSongs)
            return;
        if (info.isSymLink())
            continue; // never leave the library through a link
        if (info.isDir()) {
            walk(info.absoluteFilePath(), depth + 1, audio, lists, cancel);
        } else if (info.isFile()) {
            const QString ext = info.suffix().toLower();
            if (ext == QLatin1String("m3u") || ext == QLatin1String("m3u8"))
                lists << info.absoluteFilePath();
            else if (isAudioFile(info))
                audio << info.absoluteFilePath();
        }
    }
}

} // namespace

// An override set to an empty string falls back to the standard Music location.
QString MediaLibrary::musicFolder()
{
    QMutexLocker lock(&g_folderMutex);
    if (!g_folder.isEmpty())
        return g_folder;
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

void MediaLibrary::setMusicFolder(const QString &path)
{
    QMutexLocker lock(&g_folderMutex);
    g_folder = path;
}

// Missing or unreadable files give an empty list. Relative paths are resolved against the play
// list's own folder.
QList<MediaItem> MediaLibrary::playlistEntries(const QString &m3uPath)
{
    QList<MediaItem> items;
    QFile file(m3uPath);
    if (!file.open(QIODevice::ReadOnly))
        return items;
    const QDir base = QFileInfo(m3uPath).absoluteDir();
    QString pendingTitle;
    int lines = 0;
    // Bounded: a play list longer than the library limit is cut there.
    while (!file.atEnd() && lines++ < MaxSongs * 4 && items.size() < MaxSongs) {
        // Each read takes at most about 64 KiB. Windows line ends and padding are removed by
        // trimmed().
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.isEmpty())
            continue;
        // For "#EXTINF:215,Artist - Song", the text after the first comma ("Artist - Song")
        // becomes the title of the next path. It is only used if that file is missing.
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            const int comma = line.indexOf(QLatin1Char(','));
            pendingTitle = comma >= 0 ? line.mid(comma + 1).trimmed() : QString();
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        QString path = line;
        if (line.startsWith(QLatin1String("file:")))
            path = QUrl(line).toLocalFile();
        else if (line.contains(QLatin1String("://")))
            continue; // a stream, not a song of this device
        // Absolute paths stay as they are, while "../a.mp3" becomes a sibling of the play list's
        // folder, with the dots removed.
        path = QDir::cleanPath(base.absoluteFilePath(path));
        MediaItem item;
        // A missing file yields an item without an asset URL, so callers can show it as not on
        // this device.
        if (QFileInfo(path).isFile()) {
            item = itemForFile(path);
        } else {
            item.title = pendingTitle.isEmpty() ? QFileInfo(path).completeBaseName() : pendingTitle;
        }
        pendingTitle.clear();
        items << item;
    }
    return items;
}

QList<MediaItem> MediaLibrary::songs(Error *error, const std::atomic<bool> *cancel)
{
    const QString folder = musicFolder();
    QList<MediaItem> items;
    // An unset or missing folder is an error rather than an empty library.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                 QStringLiteral("There is no Music folder (\"%1\").").arg(folder));
        return items;
    }
    QStringList audio, lists;
    walk(folder, 0, audio, lists, cancel);
    QSet<QString> known;
    for (const QString &path : audio) {
        // Cancelling while tags are being read discards everything done so far.
        if (cancel && *cancel)
            return {};
        items << itemForFile(path);
        // Canonical paths let a play list entry that reaches the same file by another path, or
        // through a link, be recognised as already listed.
        known.insert(QFileInfo(path).canonicalFilePath());
    }
    for (const QString &list : lists)
        for (const MediaItem &entry : playlistEntries(list)) {
            // Songs on disk are listed once; only missing entries are added.
            if (!entry.hasAsset())
                items << entry;
            else if (!known.contains(QFileInfo(entry.assetURL.toLocalFile()).canonicalFilePath())) {
                // A play list may name a file outside the Music folder: it is a song of this device too.
                known.insert(QFileInfo(entry.assetURL.toLocalFile()).canonicalFilePath());
                items << entry;
            }
        }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Titles are compared case-insensitively. Equal titles are ordered by URL, so songs without an
    // asset (empty URL) come first among them.
    std::stable_sort(items.begin(), items.end(), [&](const MediaItem &a, const MediaItem &b) {
        const int c = collator.compare(a.title, b.title);
        return c != 0 ? c < 0 : a.assetURL.toString() < b.assetURL.toString();
    });
    return items;
}

} // namespace platform
