#pragma once

#include "platform/foundation/Error.h"

#include <QDeadlineTimer>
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
    // is missing or no container format recognises it. With `timeLimitMs`
    // above zero, opening and probing give up (with an error) once that time
    // has passed, so a hostile or very slow file cannot hold the caller.
    static std::unique_ptr<MediaAsset> open(const QString &path, Error *error = nullptr, int timeLimitMs = 0);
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
    // Container tags (title, artist, album, ...), lower-case keys; with a
    // stream index, that stream's tags. Values that are not UTF-8 are read
    // as Latin-1 (ID3v1 tags carry raw Latin-1 bytes).
    QVariantMap metadata(int stream = -1) const;
    static QString tagText(const char *value);

    // The underlying container, for the decoders of this layer.
    AVFormatContext *formatContext() const { return m_format; }

private:
    MediaAsset() = default;

    QString m_path;
    AVFormatContext *m_format = nullptr;
    int m_videoStream = -1;
    int m_audioStream = -1;
    int m_rotation = 0;
    // Read by the library's interrupt callback for as long as the file is open.
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
};

} // namespace platform
