/*
 * Drives FFmpeg's decoder for the video stream of a MediaAsset and reads packets through the
 * asset's own format context. create() opens the codec and records the stream's time base and
 * start. seek() moves the demuxer and flushes the codec. decodeNextFrame() feeds packets until a
 * picture comes out, and frameImage() converts the current picture to an RGB32 QImage through a
 * cached swscale context. The current picture stays in m_frame until a newer one is received, so
 * it can still be shown after the track ends.
 */
#include "VideoFrameDecoder.h"

#include "MediaAsset.h"
#include "MediaError.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform {

std::unique_ptr<VideoFrameDecoder> VideoFrameDecoder::create(MediaAsset &asset, Error *error, int threads)
{
    // Returns null with error set. Returning once d exists destroys it, and the destructor frees
    // whatever was allocated so far.
    auto fail = [&](int code, const QString &text) -> std::unique_ptr<VideoFrameDecoder> {
        if (error)
            *error = MediaError::make(code, text);
        return nullptr;
    };
    if (!asset.hasVideo())
        return fail(MediaError::OperationNotSupportedForAsset, QStringLiteral("The media file has no video track."));
    AVStream *stream = asset.formatContext()->streams[asset.videoStreamIndex()];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(MediaError::DecodeFailed,
                    QStringLiteral("The video format \"%1\" cannot be decoded.")
                        .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));

    std::unique_ptr<VideoFrameDecoder> d(new VideoFrameDecoder);
    d->m_asset = &asset;
    d->m_stream = asset.videoStreamIndex();
    d->m_codec = avcodec_alloc_context3(codec);
    d->m_frame = av_frame_alloc();
    d->m_spare = av_frame_alloc();
    d->m_packet = av_packet_alloc();
    if (!d->m_codec || !d->m_frame || !d->m_spare || !d->m_packet)
        return fail(MediaError::Unknown, QStringLiteral("Out of memory while opening the video."));
    // The parameters and the thread count must be in the context before avcodec_open2() fixes
    // them.
    int rc = avcodec_parameters_to_context(d->m_codec, stream->codecpar);
    if (rc >= 0) {
        d->m_codec->thread_count = threads;
        rc = avcodec_open2(d->m_codec, codec, nullptr);
    }
    if (rc < 0)
        return fail(MediaError::DecodeFailed,
                    QStringLiteral("The video could not be decoded (%1).").arg(MediaError::ffmpegText(rc)));
    // Seconds per tick; a 1/90000 time base gives about 11 µs. A stream without a start time
    // counts from tick 0.
    d->m_timeBase = av_q2d(stream->time_base);
    d->m_startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return d;
}

VideoFrameDecoder::~VideoFrameDecoder()
{
    sws_freeContext(m_sws);
    av_packet_free(&m_packet);
    av_frame_free(&m_spare);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
}

Error VideoFrameDecoder::seek(double seconds)
{
    // Seconds become ticks from the stream's start, and negative times clamp to 0. With a 1/1000
    // time base and a start of 500, 2.5 s seeks to tick 3000.
    const qint64 target = m_startPts + qint64(std::llround(std::max(0.0, seconds) / m_timeBase));
    int rc = av_seek_frame(m_asset->formatContext(), m_stream, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) // some containers only seek by byte: go back to the start and decode forward
        rc = avformat_seek_file(m_asset->formatContext(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
    // Pictures decoded before the seek are dropped, and the end-of-input mark is cleared so
    // packets are read again.
    avcodec_flush_buffers(m_codec);
    m_haveFrame = false;
    m_inputEnded = false;
    if (rc < 0)
        return MediaError::make(MediaError::FileFailedToParse,
                                QStringLiteral("The video cannot be searched (%1).").arg(MediaError::ffmpegText(rc)));
    return {};
}

// Three outcomes: true with a new current picture; false with again set when the codec needs
// another packet; false with again unset at the end (error untouched) or on a decoding error
// (error set).
bool VideoFrameDecoder::receiveFrame(Error *error, bool *again)
{
    *again = false;
    // Receive into a spare frame so the current picture outlives the end of the track.
    const int rc = avcodec_receive_frame(m_codec, m_spare);
    if (rc == AVERROR(EAGAIN)) {
        *again = true;
        return false;
    }
    if (rc == AVERROR_EOF)
        return false;
    if (rc < 0) {
        if (error)
            *error = MediaError::make(MediaError::DecodeFailed,
                                      QStringLiteral("The video is damaged (%1).").arg(MediaError::ffmpegText(rc)));
        return false;
    }
    // The old picture is released only now that a new one has arrived.
    av_frame_unref(m_frame);
    av_frame_move_ref(m_frame, m_spare);
    // Prefers the best-effort timestamp, then the frame's own pts, then the stream start, which
    // gives time 0. For example, pts 4500 with a start of 500 and a 1/1000 time base gives 4.0 s.
    qint64 pts = m_frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : m_startPts;
    m_frameTime = (pts - m_startPts) * m_timeBase;
    // Without a packet duration, one frame at the average rate is used: 30000/1001 gives about
    // 0.0334 s. An unknown rate leaves 0.
    m_frameDuration = m_frame->pkt_duration > 0 ? m_frame->pkt_duration * m_timeBase : 0;
    if (m_frameDuration <= 0) {
        const AVRational rate = m_asset->formatContext()->streams[m_stream]->avg_frame_rate;
        m_frameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
    }
    m_haveFrame = true;
    return true;
}

bool VideoFrameDecoder::decodeNextFrame(Error *error)
{
    // A bounded number of packets without a picture means a broken stream.
    for (int packets = 0; packets < 100000; ++packets) {
        bool again = false;
        if (receiveFrame(error, &again))
            return true;
        if (!again)
            return false; // end of stream or an error
        if (m_inputEnded)
            return false;
        // A packet is read only after the codec has asked for more input. A read error and the end
        // of the file both end input.
        int rc = av_read_frame(m_asset->formatContext(), m_packet);
        if (rc < 0) {
            m_inputEnded = true;
            avcodec_send_packet(m_codec, nullptr); // drain the pictures still held by the decoder
            // The next pass receives the drained pictures and finally the codec's end of stream.
            continue;
        }
        // Packets of other streams are dropped. Damaged data and a full codec do not stop
        // decoding; any other send error does.
        if (m_packet->stream_index == m_stream) {
            rc = avcodec_send_packet(m_codec, m_packet);
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(m_packet);
                if (error)
                    *error =
                        MediaError::make(MediaError::DecodeFailed,
                                         QStringLiteral("The video is damaged (%1).").arg(MediaError::ffmpegText(rc)));
                return false;
            }
        }
        av_packet_unref(m_packet);
    }
    if (error)
        *error = MediaError::make(MediaError::DecodeFailed, QStringLiteral("The video has no decodable pictures."));
    return false;
}

QImage VideoFrameDecoder::frameImage(const QSize &maxSize, QImage *reuse)
{
    if (!m_haveFrame || m_frame->width <= 0 || m_frame->height <= 0)
        return {};
    int width = m_frame->width;
    int height = m_frame->height;
    const AVRational sar = m_frame->sample_aspect_ratio;
    // Non-square samples stretch the width to its displayed size: 720×576 with a 16:15 sample
    // aspect shows as 768×576.
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        width = std::max(1, int(std::lround(double(width) * sar.num / sar.den)));
    QSize target(width, height);
    // Only shrinks, keeping the displayed proportions and at least one pixel on each side.
    if (!maxSize.isEmpty() && (target.width() > maxSize.width() || target.height() > maxSize.height()))
        target = target.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    // The context is reused while the source size, pixel format and target stay the same, and
    // rebuilt when any of them changes. It converts and scales in one pass with area averaging.
    m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height, AVPixelFormat(m_frame->format), target.width(),
                                 target.height(), AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
    if (!m_sws)
        return {};
    // A pooled image nothing else holds is written in place (bits() does not
    // copy it then); otherwise a new one is made.
    const bool reusable = reuse && reuse->size() == target && reuse->format() == QImage::Format_RGB32
                          && reuse->isDetached();
    QImage fresh;
    // image refers to either the caller's pooled image or the fresh one, so the same conversion
    // code fills both.
    QImage &image = reusable ? *reuse : fresh;
    if (!reusable)
        fresh = QImage(target, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    // sws_scale answers the number of output rows written, so zero or less means nothing was
    // converted.
    if (sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides) <= 0)
        return {};
    return image;
}

} // namespace platform

namespace platform {
// False until a picture has been decoded, and again after a seek.
bool VideoFrameDecoder::frameIsInterlaced() const { return m_haveFrame && m_frame->interlaced_frame; }
} // namespace platform
