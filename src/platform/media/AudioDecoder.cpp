/*
 * Decodes the audio stream of a MediaAsset one frame at a time, and can convert each frame to
 * interleaved 16-bit PCM. create() opens a codec for the asset's chosen audio stream.
 * decodeNextFrame() alternates between taking frames out of the codec and reading packets from the
 * asset's shared format context, and gives each frame a start time in seconds. seek() moves that
 * shared reader and flushes the codec. appendS16() converts the last decoded frame through a
 * resampler that is kept until its input or output parameters change.
 */
#include "AudioDecoder.h"

#include "MediaAsset.h"
#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform {

std::unique_ptr<AudioDecoder> AudioDecoder::create(MediaAsset &asset, Error *error)
{
    // Every failure returns null. The partly built decoder in d is then destroyed, and its
    // destructor frees whichever contexts were already allocated.
    auto fail = [&](int code, const QString &text) -> std::unique_ptr<AudioDecoder> {
        if (error)
            *error = MediaError::make(code, text);
        return nullptr;
    };
    if (!asset.hasAudio())
        return fail(MediaError::OperationNotSupportedForAsset, QStringLiteral("The media file has no audio track."));
    AVStream *stream = asset.formatContext()->streams[asset.audioStreamIndex()];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(MediaError::DecodeFailed,
                    QStringLiteral("The audio format \"%1\" cannot be decoded.")
                        .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));
    std::unique_ptr<AudioDecoder> d(new AudioDecoder);
    d->m_asset = &asset;
    d->m_stream = asset.audioStreamIndex();
    d->m_codec = avcodec_alloc_context3(codec);
    d->m_frame = av_frame_alloc();
    d->m_packet = av_packet_alloc();
    if (!d->m_codec || !d->m_frame || !d->m_packet)
        return fail(MediaError::Unknown, QStringLiteral("Out of memory while opening the audio."));
    int rc = avcodec_parameters_to_context(d->m_codec, stream->codecpar);
    if (rc >= 0)
        rc = avcodec_open2(d->m_codec, codec, nullptr);
    // A zero sample rate or channel count is refused here because later code divides by the sample
    // rate to time frames.
    if (rc < 0 || d->m_codec->sample_rate <= 0 || d->m_codec->ch_layout.nb_channels <= 0)
        return fail(MediaError::DecodeFailed,
                    QStringLiteral("The audio could not be decoded (%1).")
                        .arg(rc < 0 ? MediaError::ffmpegText(rc) : QStringLiteral("no sample rate")));
    // Frame times are measured from the stream's start time, so a stream whose first timestamp is
    // not zero still starts at 0 s. Without a start time, 0 is the origin.
    d->m_timeBase = av_q2d(stream->time_base);
    d->m_startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return d;
}

AudioDecoder::~AudioDecoder()
{
    swr_free(&m_swr);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
}

int AudioDecoder::sampleRate() const { return m_codec->sample_rate; }
int AudioDecoder::channels() const { return m_codec->ch_layout.nb_channels; }
int AudioDecoder::frameSamples() const { return m_frame->nb_samples; }

Error AudioDecoder::seek(double seconds)
{
    // The target is in stream time-base units. With a time base of 1/44100 and a start of 0, 2 s
    // gives 88200. Negative seconds count as 0.
    const qint64 target = m_startPts + qint64(std::max(0.0, seconds) / m_timeBase);
    // The first call asks for a position no later than the target, with no lower bound. If that
    // fails, the second call seeks backward to a point at or before it.
    int rc = avformat_seek_file(m_asset->formatContext(), m_stream, INT64_MIN, target, target, 0);
    if (rc < 0)
        rc = av_seek_frame(m_asset->formatContext(), m_stream, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0)
        return MediaError::make(MediaError::FileFailedToParse,
                                QStringLiteral("Cannot move in the audio (%1).").arg(MediaError::ffmpegText(rc)));
    // Flushing drops frames still queued from the old position. Clearing m_inputEnded lets reading
    // resume after the end had been reached. m_nextTime stands in for frames that carry no
    // timestamp.
    avcodec_flush_buffers(m_codec);
    m_inputEnded = false;
    m_nextTime = seconds;
    return {};
}

bool AudioDecoder::decodeNextFrame(Error *error)
{
    AVFormatContext *format = m_asset->formatContext();
    for (;;) {
        // Frames already inside the codec are taken first. Another packet is read only when the
        // codec answers EAGAIN.
        int rc = avcodec_receive_frame(m_codec, m_frame);
        if (rc == 0) {
            const qint64 pts = m_frame->best_effort_timestamp;
            // Example: timestamp 132300, start 0 and time base 1/44100 give 3.0 s. A 1024-sample
            // frame then makes the next expected start about 3.0232 s.
            m_frameTime = pts != AV_NOPTS_VALUE ? (pts - m_startPts) * m_timeBase : m_nextTime;
            m_nextTime = m_frameTime + double(m_frame->nb_samples) / m_codec->sample_rate;
            return true;
        }
        // EOF comes only after the null packet below has put the codec into draining and its last
        // frame has been given out.
        if (rc == AVERROR_EOF)
            return false;
        if (rc != AVERROR(EAGAIN)) {
            if (error)
                *error = MediaError::make(MediaError::DecodeFailed,
                                          QStringLiteral("The audio is damaged (%1).").arg(MediaError::ffmpegText(rc)));
            return false;
        }
        // Once draining has begun no more packets are read, so EAGAIN here leaves nothing more to
        // decode.
        if (m_inputEnded)
            return false;
        // Feed one packet of our stream.
        for (;;) {
            rc = av_read_frame(format, m_packet);
            if (rc < 0) {
                // Any read failure, end of file included, ends the input. The null packet makes
                // the codec release its remaining frames.
                m_inputEnded = true;
                avcodec_send_packet(m_codec, nullptr);
                break;
            }
            // The format context delivers packets of all streams, so packets of other streams are
            // discarded here.
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet);
                continue;
            }
            rc = avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
            // A damaged packet is skipped, as players do; the next one may decode.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                if (error)
                    *error = MediaError::make(MediaError::DecodeFailed,
                                              QStringLiteral("The audio is damaged (%1).").arg(MediaError::ffmpegText(rc)));
                return false;
            }
            // After one packet of this stream has been sent, the outer loop tries to receive a
            // frame again.
            break;
        }
    }
}

bool AudioDecoder::appendS16(std::vector<qint16> &out, int rate, int channels, Error *error)
{
    // A resampler context is fixed to its input and output parameters at set-up. It is therefore
    // rebuilt whenever the requested rate or channel count, or the frame's format, rate or channel
    // count, differs from what it was built for.
    if (!m_swr || m_swrRate != rate || m_swrChannels != channels || m_swrInputFormat != m_frame->format
        || m_swrInputRate != m_frame->sample_rate || m_swrInputChannels != m_frame->ch_layout.nb_channels) {
        swr_free(&m_swr);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, channels);
        int rc = swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &m_frame->ch_layout,
                                     AVSampleFormat(m_frame->format), m_frame->sample_rate, 0, nullptr);
        if (rc >= 0)
            rc = swr_init(m_swr);
        // On failure the context is freed, so the next call tries to build it again.
        if (rc < 0) {
            swr_free(&m_swr);
            if (error)
                *error = MediaError::make(MediaError::DecodeFailed,
                                          QStringLiteral("The audio cannot be converted (%1).").arg(MediaError::ffmpegText(rc)));
            return false;
        }
        m_swrRate = rate;
        m_swrChannels = channels;
        m_swrInputFormat = m_frame->format;
        m_swrInputRate = m_frame->sample_rate;
        m_swrInputChannels = m_frame->ch_layout.nb_channels;
    }
    // This is an upper bound of output samples per channel, including what the resampler still
    // holds. The vector grows by that many interleaved samples before converting and is cut back
    // to what was actually written.
    const int maxOut = swr_get_out_samples(m_swr, m_frame->nb_samples);
    const size_t old = out.size();
    out.resize(old + size_t(maxOut) * channels);
    uint8_t *dst = reinterpret_cast<uint8_t *>(out.data() + old);
    const int got = swr_convert(m_swr, &dst, maxOut, const_cast<const uint8_t **>(m_frame->extended_data),
                                m_frame->nb_samples);
    out.resize(old + size_t(std::max(0, got)) * channels);
    // A negative result leaves out at its old size.
    return got >= 0;
}

} // namespace platform
