/*
 * Feeds samples through a FIFO into libavcodec's AAC encoder and muxes the packets into an "ipod"
 * (M4A) container. open() builds the container, encoder, stream and FIFO in that order and writes
 * the header. writePlanar() and writeInterleaved() queue samples and encode each whole encoder
 * frame the FIFO holds. finish() encodes the short remainder, flushes the encoder and writes the
 * trailer. All libav objects live in State, whose destructor frees them whether or not finish()
 * ran.
 */
#include "AacFileWriter.h"

#include "MediaError.h"

#include <QFile>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace platform {

namespace {
// Wraps an FFmpeg return code as a MediaError of kind Unknown, with the library's text for the
// code in parentheses after `what`.
Error ffError(const QString &what, int rc)
{
    return MediaError::make(MediaError::Unknown, QStringLiteral("%1 (%2).").arg(what, MediaError::ffmpegText(rc)));
}
} // namespace

struct AacFileWriter::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *encoder = nullptr;
    AVStream *stream = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    // Presentation time of the next frame, counted in samples because the encoder's time base is
    // one over the sample rate.
    qint64 nextPts = 0;
    // Samples accepted by writePlanar(), including those still waiting in the FIFO.
    qint64 written = 0;
    bool finished = false;
    // Scratch reused by writeInterleaved(): one plane of floats per channel, laid end to end.
    std::vector<float> deinterleaved;

    // The av_*_free calls accept null, so a State left half built by a failed open() is torn down
    // too. The output is closed before the context is freed, because freeing the context does not
    // close pb.
    ~State()
    {
        av_audio_fifo_free(fifo);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Pulls every packet the encoder has ready, moves its timestamps from the encoder's time base
    // to the stream's and hands it to the muxer. EAGAIN (needs more input) and EOF (fully flushed)
    // both end the loop without error.
    Error drain()
    {
        for (;;) {
            int r = avcodec_receive_packet(encoder, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return {};
            if (r < 0)
                return ffError(QStringLiteral("The audio cannot be encoded"), r);
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0)
                return ffError(QStringLiteral("The audio file cannot be written"), r);
        }
    }

    // With `all` false, a remainder shorter than frame_size stays queued for the next write; with
    // `all` true, it goes out as one last short frame. Example: frame_size 1024 with 2500 queued
    // gives two frames and leaves 452, which finish() then sends.
    Error encodeFifo(bool all)
    {
        while (av_audio_fifo_size(fifo) >= encoder->frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(av_audio_fifo_size(fifo), encoder->frame_size);
            // Gets a fresh buffer each time, since the encoder may still hold a reference to the
            // previous frame's data.
            av_frame_unref(frame);
            frame->nb_samples = n;
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(frame, 0) < 0)
                return MediaError::make(MediaError::Unknown, QStringLiteral("Out of memory while encoding."));
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), n);
            // pts counts samples, so a frame that starts at sample 2048 gets pts 2048.
            frame->pts = nextPts;
            nextPts += n;
            const int r = avcodec_send_frame(encoder, frame);
            if (r < 0)
                return ffError(QStringLiteral("The audio cannot be encoded"), r);
            if (Error e = drain())
                return e;
        }
        return {};
    }
};

AacFileWriter::AacFileWriter() : d(std::make_unique<State>()) {}
AacFileWriter::~AacFileWriter() = default;

// Both answer 0 until open() has made the encoder.
int AacFileWriter::sampleRate() const { return d->encoder ? d->encoder->sample_rate : 0; }
int AacFileWriter::channels() const { return d->encoder ? d->encoder->ch_layout.nb_channels : 0; }
qint64 AacFileWriter::samplesWritten() const { return d->written; }

Error AacFileWriter::open(const QString &path, int rate, int channels, const QVariantMap &tags)
{
    // Picks the listed AAC rate nearest to `rate`, starting from 44100; a tie keeps the one met
    // first. Example: 47000 lies 1000 from 48000 and 2900 from 44100, so 48000 is used.
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    int best = 44100;
    for (int r : rates)
        if (std::abs(r - rate) < std::abs(best - rate))
            best = r;
    // Counts outside 1..2 are clamped, so writeInterleaved() expects data with channels()
    // channels, not the count passed here.
    channels = std::clamp(channels, 1, 2);
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return MediaError::make(MediaError::Unknown, QStringLiteral("No AAC encoder is available."));
    // Problems reach the caller as errors; keep the library's own chatter quiet.
    static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
    Q_UNUSED(quiet);
    // libav takes the path as bytes in the file system's encoding.
    const QByteArray native = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&d->format, nullptr, "ipod", native.constData());
    if (rc < 0)
        return ffError(QStringLiteral("The audio file cannot be made"), rc);
    rc = avio_open(&d->format->pb, native.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return Error::fromErrno(AVUNERROR(rc), QStringLiteral("The audio file cannot be written"));
    d->encoder = avcodec_alloc_context3(codec);
    d->encoder->sample_rate = best;
    d->encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&d->encoder->ch_layout, channels);
    // One tick of the time base is one sample.
    d->encoder->time_base = AVRational{1, best};
    // This container wants the codec's setup data once in the header rather than in each packet.
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
        d->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(d->encoder, codec, nullptr);
    if (rc < 0)
        return ffError(QStringLiteral("The AAC encoder cannot start"), rc);
    d->stream = avformat_new_stream(d->format, nullptr);
    // Parameters are copied after avcodec_open2, once the encoder has filled in its extradata and
    // frame_size.
    avcodec_parameters_from_context(d->stream->codecpar, d->encoder);
    d->stream->time_base = d->encoder->time_base;
    // Each tag becomes container metadata, with key and value as UTF-8.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        av_dict_set(&d->format->metadata, it.key().toUtf8().constData(), it.value().toString().toUtf8().constData(), 0);
    rc = avformat_write_header(d->format, nullptr);
    if (rc < 0)
        return ffError(QStringLiteral("The audio file cannot be started"), rc);
    // The FIFO starts with room for four frames; av_audio_fifo_write grows it as needed.
    d->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, d->encoder->frame_size * 4);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    return {};
}

Error AacFileWriter::writePlanar(const float *const *planes, int samples)
{
    // Does nothing before a successful open() (no FIFO yet) or for an empty write.
    if (!d->fifo || samples <= 0)
        return {};
    av_audio_fifo_write(d->fifo, reinterpret_cast<void **>(const_cast<float **>(planes)), samples);
    d->written += samples;
    return d->encodeFifo(false);
}

Error AacFileWriter::writeInterleaved(const qint16 *samples, int frames)
{
    const int ch = channels();
    if (ch <= 0 || frames <= 0)
        return {};
    // Sample i of channel c sits at i*ch+c in the input and goes to plane c. Dividing by 32768
    // maps -32768..32767 onto -1 to just under 1.
    d->deinterleaved.resize(size_t(frames) * ch);
    std::vector<const float *> planes(ch);
    for (int c = 0; c < ch; ++c) {
        float *plane = d->deinterleaved.data() + size_t(c) * frames;
        for (int i = 0; i < frames; ++i)
            plane[i] = samples[size_t(i) * ch + c] / 32768.0f;
        planes[c] = plane;
    }
    return writePlanar(planes.data(), frames);
}

Error AacFileWriter::finish()
{
    // A repeat call, or a call before open() made the encoder, answers no error and does nothing.
    if (d->finished || !d->encoder)
        return {};
    d->finished = true;
    if (Error e = d->encodeFifo(true))
        return e;
    // A null frame puts the encoder into flush mode; the drain that follows collects its last
    // packets until EOF.
    avcodec_send_frame(d->encoder, nullptr);
    if (Error e = d->drain())
        return e;
    int rc = av_write_trailer(d->format);
    // The file is closed even when the trailer fails; the trailer's error is reported first.
    int rc2 = avio_closep(&d->format->pb);
    if (rc < 0 || rc2 < 0)
        return ffError(QStringLiteral("The audio file cannot be finished"), rc < 0 ? rc : rc2);
    return {};
}

} // namespace platform
