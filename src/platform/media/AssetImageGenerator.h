#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

namespace platform {

class MediaAsset;
class VideoFrameDecoder;

// Makes still images of a video file at given times, as the phone's asset
// image generator does: the picture shown at that time, optionally turned
// upright by the track's transform and scaled to fit a maximum size. Times at
// or past the end give the last picture. One generator serves one thread at a
// time; cancel() may be called from any thread.
class AssetImageGenerator {
public:
    explicit AssetImageGenerator(const QString &path);
    ~AssetImageGenerator();
    AssetImageGenerator(const AssetImageGenerator &) = delete;
    AssetImageGenerator &operator=(const AssetImageGenerator &) = delete;

    void setAppliesPreferredTrackTransform(bool applies) { m_appliesTransform = applies; }
    bool appliesPreferredTrackTransform() const { return m_appliesTransform; }
    // The images fit inside this size with their aspect kept; empty = natural size.
    void setMaximumSize(const QSize &size) { m_maximumSize = size; }
    QSize maximumSize() const { return m_maximumSize; }

    // Opens the file on first use; answers the duration in seconds, or -1
    // (with `error` set) when the file cannot be read as a video.
    double duration(Error *error = nullptr);
    // The picture at `seconds`; a null image with `error` set when none can
    // be made (missing file, no video, broken data, cancelled). `actualTime`
    // receives the time of the picture returned.
    QImage copyImageAtTime(double seconds, double *actualTime = nullptr, Error *error = nullptr);
    // Stops a running or later copyImageAtTime with Error::cancelled().
    void cancel() { m_cancelled = true; }

    // One-shot helper: the picture of `path` at `seconds`, transformed upright
    // and fitted inside `maxSize`.
    static QImage imageAtTime(const QString &path, double seconds, const QSize &maxSize = {}, Error *error = nullptr);

private:
    Error open();

    QString m_path;
    bool m_appliesTransform = true;
    QSize m_maximumSize;
    std::atomic<bool> m_cancelled{false};
    Error m_openError;
    bool m_opened = false;
    std::unique_ptr<MediaAsset> m_asset;
    std::unique_ptr<VideoFrameDecoder> m_decoder;
};

} // namespace platform
