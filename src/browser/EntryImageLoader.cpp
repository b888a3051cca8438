/*
 * Supplies the images of browser entries. A folder gets the folder icon, and a file gets an icon
 * by extension as a placeholder in tempImage. Web links and rich-text bundles get glyph images;
 * pictures and videos get thumbnails, and other documents get the documentThumbnail callback's
 * image. setInfoImage chooses the route by extension. Asynchronous work runs on Dispatch::global
 * and returns to the main thread, where publish stores the image under the listing's lock and
 * emits imageUpdated. Pixel sizes follow the device pixel ratio, which setDevicePixelRatio
 * changes; it rebuilds the icon cache and drops the cached folder icon.
 */
#include "EntryImageLoader.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PathName.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/PictureReader.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>

using platform::Dispatch;
using platform::QueuePriority;

// The listing's recursive mutex is held by reference and must outlive the loader. Icons are 74
// points on small devices, else 128; thumbnails are 74, else 92.
EntryImageLoader::EntryImageLoader(std::recursive_mutex &listingLock, bool smallDevice, QObject *parent)
    : QObject(parent), m_lock(listingLock), m_iconSize(smallDevice ? 74 : 128), m_thumbnailSize(smallDevice ? 74 : 92),
      m_icons(m_iconSize)
{}

void EntryImageLoader::setDevicePixelRatio(qreal ratio)
{
    // A ratio of zero or below falls back to 1.0. The folder icon is cleared so folderIcon() makes
    // it again at the new ratio.
    m_ratio = ratio > 0 ? ratio : 1.0;
    m_icons = FileIconCache(m_iconSize, m_ratio);
    m_folderIcon = QImage();
}

bool EntryImageLoader::isPictureExtension(const QString &extension)
{
    const QString e = extension.toLower();
    return e == QLatin1String("heic") || e == QLatin1String("png") || e == QLatin1String("jpg") ||
        e == QLatin1String("jpeg");
}

bool EntryImageLoader::isVideoExtension(const QString &extension)
{
    const QString e = extension.toLower();
    return e == QLatin1String("m4v") || e == QLatin1String("mov") || e == QLatin1String("mp4");
}

QImage EntryImageLoader::glyph(char32_t codePoint)
{
    // Glyph images are the same for every screen: made once per process.
    static QHash<quint64, QImage> made;
    // The code point sits above bit 16 and the icon size below it. For example, 0xF408 at size 128
    // gives key 0xF4080080. The cache is shared by every loader, and null images are not cached,
    // so a later call tries again.
    const quint64 key = (quint64(codePoint) << 16) | quint64(m_iconSize);
    auto it = made.constFind(key);
    if (it != made.constEnd())
        return *it;
    const QImage image = m_glyphs ? m_glyphs(codePoint, m_iconSize) : QImage();
    if (!image.isNull())
        made.insert(key, image);
    return image;
}

QImage EntryImageLoader::folderIcon()
{
    if (m_folderIcon.isNull()) {
        // The glyph provider is tried first, and the theme's "folder" icon is the fallback.
        m_folderIcon = m_glyphs ? m_glyphs(FolderGlyph, m_iconSize) : QImage();
        if (m_folderIcon.isNull())
            m_folderIcon = FileIconCache::namedThemeIcon(QStringLiteral("folder"), m_iconSize, m_ratio);
    }
    return m_folderIcon;
}

QImage EntryImageLoader::fileIcon(const QString &extension) { return m_icons.iconForExtension(extension); }

QImage EntryImageLoader::fitted(const QImage &image, int size) const
{
    if (image.isNull())
        return image;
    // Example: size 128 at ratio 2 gives 256 pixels. Larger images shrink to fit with their aspect
    // kept; smaller ones keep their pixels and only take the ratio.
    const int pixels = qRound(size * m_ratio);
    QImage result = image;
    if (image.width() > pixels || image.height() > pixels)
        result = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(m_ratio);
    return result;
}

QImage EntryImageLoader::makeThumbnail(const QString &path, const QString &extension, const QSize &box)
{
    if (isVideoExtension(extension))
        return generateThumbImage(path, box);
    return platform::PictureReader::read(path, box);
}

QImage EntryImageLoader::generateThumbImage(const QString &path, const QSize &maxSize, double *length)
{
    platform::AssetImageGenerator generator(path);
    generator.setAppliesPreferredTrackTransform(true);
    generator.setMaximumSize(maxSize);
    const double duration = generator.duration();
    if (length)
        *length = duration;
    // A negative duration yields no image, but the caller's length still receives it.
    if (duration < 0)
        return {};
    return generator.copyImageAtTime(VideoThumbnailTime);
}

void EntryImageLoader::publish(const FileInfoPtr &entry, const QImage &image, bool clearTemp)
{
    {
        // The image is written under the listing lock, and the signal is emitted after the lock is
        // released.
        std::lock_guard guard(m_lock);
        entry->image = image;
        if (clearTemp)
            entry->tempImage = QImage();
    }
    Q_EMIT imageUpdated(entry);
}

void EntryImageLoader::setInfoImage(const FileInfoPtr &entry, bool async, bool tempOnly)
{
    Q_ASSERT(Dispatch::isMainThread());
    if (!entry)
        return;
    if (entry->isDirectory) {
        std::lock_guard guard(m_lock);
        entry->image = folderIcon();
        return;
    }
    const QString path = entry->path();
    const QString extension = platform::PathName::extension(QFileInfo(path).fileName()).toLower();
    {
        std::lock_guard guard(m_lock);
        // The placeholder is set before any real image, so the cell has an icon at once; with
        // tempOnly, nothing more is done.
        entry->tempImage = fileIcon(extension);
    }
    if (tempOnly)
        return;

    if (extension == QLatin1String("url") || extension == QLatin1String("webloc")) {
        const QImage image = glyph(WebLinkGlyph);
        if (!image.isNull())
            publish(entry, image, false);
        return;
    }
    if (extension == QLatin1String("rtfd")) {
        const QImage image = glyph(RichTextBundleGlyph);
        if (!image.isNull())
            publish(entry, image, false);
        return;
    }
    if (isPictureExtension(extension) || isVideoExtension(extension)) {
        // On-device pictures and videos load asynchronously at thumbnail size. The synchronous
        // call makes an icon-size thumbnail. Asynchronous entries that do not exist locally fall
        // through to documentThumbnail.
        if (async && entry->exist) {
            downloadImage(entry);
            return;
        }
        if (!async) {
            const int pixels = qRound(m_iconSize * m_ratio);
            const QImage image = fitted(makeThumbnail(path, extension, QSize(pixels, pixels)), m_iconSize);
            if (!image.isNull())
                publish(entry, image, false);
            return;
        }
        // Content not on the device yet: the generic step below.
    }

    if (!documentThumbnail)
        return;
    if (!async) {
        const QImage image = fitted(documentThumbnail(entry), m_iconSize);
        if (!image.isNull())
            publish(entry, image, false);
        return;
    }
    const QPointer<EntryImageLoader> self(this);
    // The callback, pixel box and ratio are copied into the task, so the worker reads no members.
    // The result is always scaled to the box here, up or down, unlike fitted().
    auto thumbnail = documentThumbnail;
    const int pixels = qRound(m_iconSize * m_ratio);
    const qreal ratio = m_ratio;
    Dispatch::global(
        [self, entry, thumbnail, pixels, ratio] {
            QImage image = thumbnail(entry);
            if (image.isNull())
                return;
            image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(ratio);
            Dispatch::main([self, entry, image] {
                // The QPointer keeps a destroyed loader from publishing.
                if (self)
                    self->publish(entry, image, false);
            });
        },
        QueuePriority::Background);
}

void EntryImageLoader::downloadImage(const FileInfoPtr &entry)
{
    Q_ASSERT(Dispatch::isMainThread());
    // The flag blocks a second request for the same entry. The main thread clears it even when the
    // image is null or the loader is gone.
    if (!entry || entry->imageDownloading)
        return;
    entry->imageDownloading = true;
    const QString path = entry->path();
    const QString extension = platform::PathName::extension(QFileInfo(path).fileName()).toLower();
    const int pixels = qRound(m_thumbnailSize * m_ratio);
    const qreal ratio = m_ratio;
    const QPointer<EntryImageLoader> self(this);
    // This runs at High priority, ahead of the Background document thumbnails.
    Dispatch::global(
        [self, entry, path, extension, pixels, ratio] {
            QImage image = makeThumbnail(path, extension, QSize(pixels, pixels));
            if (!image.isNull())
                image.setDevicePixelRatio(ratio);
            Dispatch::main([self, entry, image] {
                if (self && !image.isNull())
                    self->publish(entry, image, true);
                entry->imageDownloading = false;
            });
        },
        QueuePriority::High);
}
