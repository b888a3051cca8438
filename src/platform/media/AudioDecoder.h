#pragma once

#include "platform/foundation/Error.h"

#include <QtGlobal>

#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace platform {

class MediaAsset;

// Decodes an asset's audio track frame by frame. The native frames serve
// readers that want the samples as they are (waveforms, encoders); s16()
// converts the current frame to interleaved 16-bit samples at a chosen rate
// and channel count, for players. The asset must outlive the decoder; both
// are used from one thread at a time.
class AudioDecoder {
public:
    static std::unique_ptr<AudioDecoder> create(MediaAsset &asset, Error *error = nullptr);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    int sampleRate() const;
    int channels() const;
    // Moves to `seconds`; the next frames start at or before it.
    Error seek(double seconds);
    // Decodes the next frame; false at the end (error unset) or on a failure.
    bool decodeNextFrame(Error *error = nullptr);
    // The current frame in the decoder's own format, its start in seconds.
    AVFrame *frame() const { return m_frame; }
    double frameTime() const { return m_frameTime; }
    int frameSamples() const;
    // Appends the current frame as interleaved signed 16-bit samples.
    bool appendS16(std::vector<qint16> &out, int rate, int channels, Error *error = nullptr);

private:
    AudioDecoder() = default;

    MediaAsset *m_asset = nullptr;
    int m_stream = -1;
    AVCodecContext *m_codec = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwrContext *m_swr = nullptr;
    int m_swrRate = 0;
    int m_swrChannels = 0;
    int m_swrInputFormat = -1;
    int m_swrInputRate = 0;
    int m_swrInputChannels = 0;
    double m_timeBase = 0;
    qint64 m_startPts = 0;
    double m_frameTime = 0;
    double m_nextTime = 0;
    bool m_inputEnded = false;
};

} // namespace platform
