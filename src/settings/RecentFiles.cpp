/*
 * Keeps the recent-files list in the defaults as a list of strings and converts between stored and
 * absolute paths. Every change reads the stored list through storedPaths, edits it and writes it
 * back with store, so no copy is held in memory between calls. add calls dropMissing before
 * inserting, so a file that vanished never keeps a slot among the ten. entryFor turns one stored
 * path into a FileInfo and follows a symbolic link to its target.
 */
#include "RecentFiles.h"

#include "vocabulary/PreferenceKeys.h"

#include "vocabulary/FileInfo.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

using platform::UserDefaults;

namespace {

// Whether `path` lies below `folder` (not merely shares a prefix with it).
bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b"; an empty folder matches
    // nothing.
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}


// Replaces the whole stored array with `list` and synchronises the defaults at once.
void store(const QStringList &list)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(Pref::RecentFiles, QVariantList(list.cbegin(), list.cend()));
    defaults.synchronize();
}

} // namespace

bool RecentFiles::isCloudItem(const QString &absolutePath)
{
    return isInside(absolutePath, platform::AppHome::mobileDocuments());
}

QString RecentFiles::resolveAlias(const QString &path)
{
    const QFileInfo link(path);
    // exists() follows the links: false for a dangling one or a loop.
    if (!link.isSymLink() || !link.exists())
        return {};
    // canonicalFilePath() follows every link of the chain and is empty for a
    // dangling one or a loop.
    return link.canonicalFilePath();
}

FileInfoPtr RecentFiles::entryFor(const QString &storedPath)
{
    const QString path = absolutePath(storedPath);
    FileInfoPtr entry = FileInfo::create();
    entry->URL = QUrl::fromLocalFile(path);
    // A link's URL becomes its target, while localURL keeps the link itself, so add records the
    // link and not the target.
    if (QFileInfo(path).isSymLink()) {
        const QString target = resolveAlias(path);
        if (target.isEmpty())
            return nullptr;
        entry->URL = QUrl::fromLocalFile(target);
        entry->localURL = QUrl::fromLocalFile(path);
        entry->external = true;
    }
    // Size and dates come from the target when a link was followed; a directory reports zero
    // bytes.
    const QFileInfo file(entry->URL.toLocalFile());
    if (!file.exists())
        return nullptr;
    entry->isDirectory = file.isDir();
    entry->bytes = file.isDir() ? 0 : quint64(file.size());
    entry->fileModified = file.lastModified();
    // Checked on the resolved path, so a link outside the cloud drive that points into it is
    // marked as cloud.
    entry->ubique = isCloudItem(file.absoluteFilePath());
    return entry;
}

QStringList RecentFiles::storedPaths()
{
    // Entries that are not text (a damaged store) are left out.
    QStringList out;
    // Only non-empty strings pass, so a damaged store yields a shorter list rather than empty
    // paths.
    for (const QVariant &value : UserDefaults::standard().arrayForKey(Pref::RecentFiles))
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            out << value.toString();
    return out;
}

QStringList RecentFiles::paths()
{
    QStringList out;
    for (const QString &stored : storedPaths())
        out << absolutePath(stored);
    return out;
}

QString RecentFiles::storedForm(const QString &absolutePath)
{
    const QString path = QDir::cleanPath(absolutePath);
    if (isCloudItem(path))
        return path;
    const QString home = platform::AppHome::root();
    // Example: with home "/h", "/h/Documents/a.pdf" is stored as "/Documents/a.pdf", while "/hx/a"
    // is stored whole.
    return isInside(path, home) ? path.mid(home.size()) : path;
}

QString RecentFiles::absolutePath(const QString &storedPath)
{
    if (isCloudItem(storedPath))
        return storedPath;
    // A home-relative stored path begins with a slash, and cleanPath folds the doubled slash: "/h"
    // + "/" + "/Documents/a.pdf" gives "/h/Documents/a.pdf".
    return QDir::cleanPath(platform::AppHome::root() + QLatin1Char('/') + storedPath);
}

bool RecentFiles::dropMissing()
{
    const QStringList stored = storedPaths();
    QStringList kept;
    for (const QString &path : stored)
        if (QFileInfo::exists(absolutePath(path)))
            kept << path;
    // Nothing is written when every entry still exists and the raw array held nothing but kept
    // strings; comparing with the raw array size makes a damaged store get rewritten even when no
    // file went missing.
    if (kept.size() == stored.size() && kept.size() == UserDefaults::standard().arrayForKey(Pref::RecentFiles).size())
        return false;
    store(kept);
    // The answer counts only files that disappeared, not discarded damaged entries.
    return kept.size() != stored.size();
}

void RecentFiles::add(const FileInfo &entry)
{
    // For an alias entry the link path is recorded, matching what entryFor reads back.
    const QUrl url = entry.external && entry.localURL.isValid() ? entry.localURL : entry.URL;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || entry.isDirectory || QFileInfo(path).isDir())
        return;
    dropMissing();
    const QString stored = storedForm(path);
    QStringList list = storedPaths();
    // Removing any earlier copy before prepending keeps each path once and moves a reopened file
    // to the front.
    list.removeAll(stored);
    list.prepend(stored);
    // Drops the oldest entries beyond maxCount.
    while (list.size() > maxCount)
        list.removeLast();
    store(list);
}
