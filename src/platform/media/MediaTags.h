#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QString>

namespace platform {

class MediaAsset;

// What a media file says about itself: the common tags, its length and the
// embedded cover picture (an attached picture stream, as MP3, M4A and FLAC
// files carry them). Fields the file lacks stay empty; duration is -1 when
// unknown. Safe on any thread.
struct MediaTags {
    QString title;
    QString artist;
    QString album;
    double duration = -1;
    QImage artwork;

    static MediaTags read(const QString &path, Error *error = nullptr);
    // The tags of a file already open; the cover picture only when asked.
    static MediaTags fromAsset(const MediaAsset &asset, bool withArtwork = true);
};

} // namespace platform
