#pragma once

#include "platform/foundation/Error.h"

#include <QSize>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include <memory>

struct AVFormatContext;

namespace platform {

// A media file opened for reading: its container, duration, streams and the
// transform that shows its video upright. Readers in this layer (frame
// decoders, image generators, later players) work on one asset each; an asset
// is used from one thread at a time.
class MediaAsset {
public:
    // Opens and probes the file; answers nothing with `error` set when the file
    // is missing or no container format recognises it.
    static std::unique_ptr<MediaAsset> open(const QString &path, Error *error = nullptr);
    ~MediaAsset();
    MediaAsset(const MediaAsset &) = delete;
    MediaAsset &operator=(const MediaAsset &) = delete;

    QString path() const { return m_path; }
    // Length in seconds; -1 when the container does not say.
    double durationSeconds() const;
    bool hasVideo() const { return m_videoStream >= 0; }
    bool hasAudio() const { return m_audioStream >= 0; }
    int videoStreamIndex() const { return m_videoStream; }
    int audioStreamIndex() const { return m_audioStream; }
    // Size of the video's pictures as displayed, before the track transform
    // (sample aspect ratio applied); empty without video.
    QSize videoSize() const;
    // Clockwise rotation (0, 90, 180 or 270 degrees) that shows the video upright.
    int videoRotation() const { return m_rotation; }
    QTransform preferredTransform() const;
    // videoSize() after the preferred transform.
    QSize naturalSize() const;
    // Container tags (title, artist, album, ...), lower-case keys.
    QVariantMap metadata() const;

    // The underlying container, for the decoders of this layer.
    AVFormatContext *formatContext() const { return m_format; }

private:
    MediaAsset() = default;

    QString m_path;
    AVFormatContext *m_format = nullptr;
    int m_videoStream = -1;
    int m_audioStream = -1;
    int m_rotation = 0;
};

} // namespace platform
