#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QSize>

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform {

class MediaAsset;

// Decodes the pictures of an asset's video track one at a time and converts
// them to images. Times are seconds from the start of the track. The asset
// must outlive the decoder; both are used from one thread at a time.
class VideoFrameDecoder {
public:
    // Opens a decoder for the asset's video track; nothing (with `error` set)
    // when the asset has no video or its codec cannot be decoded.
    // `threads` 0 lets the codec choose (playback); 1 suits many decoders at once.
    static std::unique_ptr<VideoFrameDecoder> create(MediaAsset &asset, Error *error = nullptr, int threads = 1);
    ~VideoFrameDecoder();
    VideoFrameDecoder(const VideoFrameDecoder &) = delete;
    VideoFrameDecoder &operator=(const VideoFrameDecoder &) = delete;

    // Moves to the key frame at or before `seconds`; the next decoded frame is
    // that key frame or a later one.
    Error seek(double seconds);
    // Decodes the next picture; answers false at the end of the track (error
    // unset) or when decoding fails (error set).
    bool decodeNextFrame(Error *error = nullptr);
    bool hasFrame() const { return m_haveFrame; }
    // Presentation time and duration of the current picture, in seconds.
    double frameTime() const { return m_frameTime; }
    double frameDuration() const { return m_frameDuration; }
    // The current picture as displayed (sample aspect applied, no track
    // transform), scaled to fit inside `maxSize` when that is not empty.
    // With `reuse`, the picture is written into that image when it has the
    // right size and format and nothing else shares it (saves allocating).
    QImage frameImage(const QSize &maxSize = {}, QImage *reuse = nullptr);
    // The current picture holds two interlaced fields.
    bool frameIsInterlaced() const;

private:
    VideoFrameDecoder() = default;
    bool receiveFrame(Error *error, bool *again);

    MediaAsset *m_asset = nullptr;
    int m_stream = -1;
    AVCodecContext *m_codec = nullptr;
    AVFrame *m_frame = nullptr;
    AVFrame *m_spare = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    double m_timeBase = 0;
    qint64 m_startPts = 0;
    bool m_haveFrame = false;
    bool m_inputEnded = false;
    double m_frameTime = 0;
    double m_frameDuration = 0;
};

} // namespace platform
