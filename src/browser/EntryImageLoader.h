#pragma once

#include "FileIconCache.h"
#include "vocabulary/FileInfo.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <mutex>

/*
 * The icons and thumbnails that listing cells show (an entry's `image`, and
 * `tempImage` while the image is being made). Folders get the folder icon,
 * files the type icon of their extension at once; pictures (png, jpg, jpeg,
 * heic) and videos (m4v, mov, mp4, the picture at 11 s) get a thumbnail made
 * off the main thread, one fetch per entry at a time (`imageDownloading`).
 * Entries are only written on the main thread, under the screen's listing
 * lock; imageUpdated() then tells the screen to refresh the entry's visible
 * cell. Call from the main thread.
 */
class EntryImageLoader : public QObject {
    Q_OBJECT
public:
    // Draws a glyph of the icon font, square at a size in points, in the
    // default tint colour. The screens toolkit supplies it; without one the
    // folder icon comes from the icon theme and link glyphs are left out.
    using GlyphRenderer = std::function<QImage(char32_t codePoint, int size)>;
    static constexpr char32_t FolderGlyph = 0xF434;
    static constexpr char32_t WebLinkGlyph = 0xF4D2;
    static constexpr char32_t RichTextBundleGlyph = 0xF12E;
    // The time of a video's thumbnail, in seconds.
    static constexpr double VideoThumbnailTime = 11.0;

    EntryImageLoader(std::recursive_mutex &listingLock, bool smallDevice = false, QObject *parent = nullptr);

    // Icon side: 128 points, 74 on a small phone; thumbnails fetched in the
    // background fit 92 points, 74 on a small phone.
    int iconSize() const { return m_iconSize; }
    int thumbnailSize() const { return m_thumbnailSize; }
    void setDevicePixelRatio(qreal ratio);
    void setGlyphRenderer(GlyphRenderer renderer) { m_glyphs = std::move(renderer); }
    // The thumbnail of other documents (the cloud browser's); none by default.
    // Runs on a background thread when the image is made asynchronously.
    std::function<QImage(const FileInfoPtr &)> documentThumbnail;

    // The folder icon, made once per loader.
    QImage folderIcon();
    // The type icon of an extension, cached weakly.
    QImage fileIcon(const QString &extension);

    // Gives `entry` its image: folders the folder icon; files their type icon
    // as `tempImage`, then (unless `tempOnly`) a thumbnail, made in the
    // background when `async`, else at once.
    void setInfoImage(const FileInfoPtr &entry, bool async, bool tempOnly);
    // Fetches a picture or video thumbnail in the background unless one is
    // being fetched for this entry already.
    void downloadImage(const FileInfoPtr &entry);

    // A video's picture at 11 s (the last picture of a shorter video), fitted
    // in `maxSize`; `length` receives the duration in seconds. Null when no
    // picture can be made.
    static QImage generateThumbImage(const QString &path, const QSize &maxSize = {}, double *length = nullptr);
    static bool isPictureExtension(const QString &extension);
    // The thumbnail of a picture or video file fitted in `box`; null when none can be made.
    static QImage makeThumbnail(const QString &path, const QString &extension, const QSize &box);
    static bool isVideoExtension(const QString &extension);

Q_SIGNALS:
    // `entry->image` was set: put it into the entry's visible cell.
    void imageUpdated(const FileInfoPtr &entry);

private:
    QImage glyph(char32_t codePoint);
    QImage fitted(const QImage &image, int size) const;
    void publish(const FileInfoPtr &entry, const QImage &image, bool clearTemp);

    std::recursive_mutex &m_lock;
    int m_iconSize;
    int m_thumbnailSize;
    qreal m_ratio = 1.0;
    GlyphRenderer m_glyphs;
    QImage m_folderIcon;
    FileIconCache m_icons;
};
