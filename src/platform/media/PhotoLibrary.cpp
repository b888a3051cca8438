/*
 * Reads the photo library by walking each configured folder for image and video files by
 * extension. Each file becomes an asset dated by the earlier of its birth and modification times.
 * The whole list is sorted newest first. One mutex guards the folder override and the camera
 * override, which tests set from any thread. Folder walks run without the lock.
 */
#include "PhotoLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>

namespace platform {

namespace {
// Guards g_folders, g_foldersSet and g_camera.
QMutex g_lock;
QStringList g_folders;
// Set once setFolders is called, so an empty list set on purpose is kept instead of falling back
// to the standard folders.
bool g_foldersSet = false;
std::optional<bool> g_camera;

// Symbolic links are left out of the listing. Hidden files are not listed because QDir::Hidden is
// absent. Cancelling or reaching MaxAssets stops the walk and keeps what was gathered.
void collect(const QString &folder, int depth, QList<PhotoAsset> &out, const std::atomic<bool> *cancel)
{
    if (depth > PhotoLibrary::MaxDepth)
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &info : entries) {
        if ((cancel && *cancel) || out.size() >= PhotoLibrary::MaxAssets)
            return;
        if (info.isDir()) {
            collect(info.absoluteFilePath(), depth + 1, out, cancel);
            continue;
        }
        const QString ext = info.suffix();
        PhotoAsset asset;
        if (PhotoLibrary::isImageExtension(ext))
            asset.type = PhotoAsset::Type::Image;
        else if (PhotoLibrary::isVideoExtension(ext))
            asset.type = PhotoAsset::Type::Video;
        else
            continue;
        asset.path = info.absoluteFilePath();
        asset.fileName = info.fileName();
        asset.size = info.size();
        // When it was taken: copies usually keep the modification time and
        // get a new birth time, edits the other way round; the earlier of the
        // two is the nearer.
        const QDateTime born = info.birthTime();
        const QDateTime modified = info.lastModified();
        // Born 3 May and modified 1 June gives 3 May. A missing or later birth time gives the
        // modification time.
        asset.creationDate = born.isValid() && born < modified ? born : modified;
        out.append(asset);
    }
}
} // namespace

QStringList PhotoLibrary::folders()
{
    QMutexLocker locker(&g_lock);
    if (g_foldersSet)
        return g_folders;
    QStringList out;
    // When Pictures and Videos resolve to the same folder, it is listed once.
    for (auto location : {QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Without a configured folder the location is the home itself: not a library.
        if (!path.isEmpty() && QDir(path) != QDir::home() && !out.contains(path))
            out << path;
    }
    return out;
}

void PhotoLibrary::setFolders(const QStringList &paths)
{
    QMutexLocker locker(&g_lock);
    g_folders = paths;
    g_foldersSet = true;
}

bool PhotoLibrary::isAvailable()
{
    const QStringList all = folders();
    // Folders set through setFolders count too, so the library exists when any of them is a
    // directory.
    return std::any_of(all.cbegin(), all.cend(), [](const QString &f) { return QFileInfo(f).isDir(); });
}

QList<PhotoAsset> PhotoLibrary::assets(const std::atomic<bool> *cancel)
{
    QList<PhotoAsset> out;
    QStringList seen;
    for (const QString &folder : folders()) {
        // Folders that do not exist give an empty canonical path and are skipped. Two paths naming
        // one folder are walked only once.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen << canonical;
        // A cancelled walk still returns its partial list, sorted.
        collect(folder, 0, out, cancel);
    }
    // Newest first; equal dates by name so the order is stable.
    std::stable_sort(out.begin(), out.end(), [](const PhotoAsset &a, const PhotoAsset &b) {
        if (a.creationDate != b.creationDate)
            return a.creationDate > b.creationDate;
        // Ties on the date are ordered by full path.
        return a.path < b.path;
    });
    return out;
}

bool PhotoLibrary::isImageExtension(const QString &extension)
{
    static const QStringList exts{"jpg", "jpeg", "png", "gif", "heic", "heif", "tif", "tiff", "bmp", "webp"};
    // The comparison ignores case, so "JPG" and "Jpeg" both count.
    return exts.contains(extension.toLower());
}

bool PhotoLibrary::isVideoExtension(const QString &extension)
{
    static const QStringList exts{"mov", "mp4", "m4v", "3gp", "avi", "mkv", "webm"};
    return exts.contains(extension.toLower());
}

bool Camera::isAvailable()
{
    {
        // The lock is released before asking Qt Multimedia, so the device query does not run under
        // the mutex.
        QMutexLocker locker(&g_lock);
        if (g_camera)
            return *g_camera;
    }
    return !QMediaDevices::videoInputs().isEmpty();
}

void Camera::setAvailableOverride(std::optional<bool> available)
{
    QMutexLocker locker(&g_lock);
    // nullopt clears the override, and the next call asks the system again.
    g_camera = available;
}

} // namespace platform
