/*
 * Gathers a file's title, artist, album, duration and optional cover picture from an opened asset.
 * Tags of the container and of its audio stream are merged first. Each field then takes the first
 * non-empty value among its candidate keys.
 */
#include "MediaTags.h"

#include "MediaAsset.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform {

namespace {

// Keys are tried in order. For artist, an empty "artist" with album_artist "Band" yields "Band".
// Whitespace-only values count as empty.
QString firstTag(const QVariantMap &tags, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = tags.value(QLatin1String(key)).toString().trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

MediaTags MediaTags::read(const QString &path, Error *error)
{
    // When the file cannot be opened, error is filled and the tags stay empty, with duration -1.
    auto asset = MediaAsset::open(path, error);
    return asset ? fromAsset(*asset) : MediaTags();
}

MediaTags MediaTags::fromAsset(const MediaAsset &asset, bool withArtwork)
{
    MediaTags tags;
    QVariantMap all = asset.metadata();
    // Tags of the audio stream count where the container has none (Ogg keeps them there).
    if (asset.hasAudio()) {
        // Container values win: a stream tag is only added for keys the container lacks.
        const QVariantMap stream = asset.metadata(asset.audioStreamIndex());
        for (auto it = stream.cbegin(); it != stream.cend(); ++it)
            if (!all.contains(it.key()))
                all.insert(it.key(), it.value());
    }
    tags.title = firstTag(all, {"title"});
    tags.artist = firstTag(all, {"artist", "album_artist", "composer"});
    tags.album = firstTag(all, {"album"});
    tags.duration = asset.durationSeconds();
    const AVFormatContext *format = asset.formatContext();
    // Only streams marked as an attached picture, and holding data, are tried. The first one that
    // decodes becomes the artwork, and pictures that fail to decode are skipped.
    for (unsigned i = 0; withArtwork && i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0)
            continue;
        // Bounded: the picture is already in memory, and QImage refuses absurd sizes.
        const QImage image = QImage::fromData(stream->attached_pic.data, stream->attached_pic.size);
        if (!image.isNull()) {
            tags.artwork = image;
            break;
        }
    }
    return tags;
}

} // namespace platform
