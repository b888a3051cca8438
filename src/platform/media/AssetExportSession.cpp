/*
 * Runs an export job once, on the caller's thread or on a worker it starts. run() checks the
 * output path, writes a uniquely named file in the app's temporary folder and renames it onto the
 * output path only after success. The pass-through preset copies packets from the source into the
 * chosen container. The M4A preset decodes the audio, resamples it to the writer's rate and
 * layout, trims it to the time range and hands it to AacFileWriter. Status and progress are
 * atomics read from other threads, a mutex guards the error, and each read loop polls m_cancelled.
 */
#include "AssetExportSession.h"

#include "AacFileWriter.h"
#include "AudioDecoder.h"
#include "MediaAsset.h"
#include "MediaError.h"

#include "platform/foundation/AppHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform {

namespace {

// Maps the public file-type names to libavformat muxer names; null means the type cannot be
// written, and run() fails before touching any file.
const char *muxerFor(const QString &fileType)
{
    if (fileType == AssetExportSession::FileTypeQuickTimeMovie)
        return "mov";
    if (fileType == AssetExportSession::FileTypeAppleM4A)
        return "ipod";
    if (fileType == AssetExportSession::FileTypeMPEG4)
        return "mp4";
    return nullptr;
}

// Same shape as the writer's helper, but the caller chooses the MediaError code.
Error ffError(int code, const QString &what, int rc)
{
    return MediaError::make(code, QStringLiteral("%1 (%2).").arg(what, MediaError::ffmpegText(rc)));
}

// Owns the output container and its file; removes a half-written file.
struct Output {
    AVFormatContext *format = nullptr;
    bool headerWritten = false;
    // Closes and frees whatever open() made. Deleting the partial file is left to run(), which
    // removes the temporary path on any error.
    ~Output()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
    // Allocates the container for `muxer` and opens its file; an open failure becomes an errno
    // error.
    Error open(const char *muxer, const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        int rc = avformat_alloc_output_context2(&format, nullptr, muxer, native.constData());
        if (rc < 0)
            return ffError(MediaError::Unknown, QStringLiteral("The output container cannot be made"), rc);
        rc = avio_open(&format->pb, native.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return Error::fromErrno(AVUNERROR(rc), QStringLiteral("The exported file cannot be written"));
        return {};
    }
    Error writeHeader()
    {
        int rc = avformat_write_header(format, nullptr);
        if (rc < 0)
            return ffError(MediaError::Unknown, QStringLiteral("The exported file cannot be started"), rc);
        headerWritten = true;
        return {};
    }
    // Closes the file even when the trailer fails, and reports the trailer's error first.
    Error close()
    {
        int rc = av_write_trailer(format);
        int rc2 = avio_closep(&format->pb);
        if (rc < 0 || rc2 < 0)
            return ffError(MediaError::Unknown, QStringLiteral("The exported file cannot be finished"), rc < 0 ? rc : rc2);
        return {};
    }
};

// avformat_close_input accepts a context that was never opened (still null).
struct InputFile {
    AVFormatContext *format = nullptr;
    ~InputFile() { avformat_close_input(&format); }
};

} // namespace

QString AssetExportSession::preferredFilenameExtension(const QString &fileType)
{
    if (fileType == FileTypeQuickTimeMovie)
        return QStringLiteral("mov");
    if (fileType == FileTypeAppleM4A)
        return QStringLiteral("m4a");
    if (fileType == FileTypeMPEG4)
        return QStringLiteral("mp4");
    return {};
}

// The 1e-6 nudges absorb binary rounding so an exact hundredth stays put. For example, 1.23 * 100
// may come out just below 123, and floor would then give 1.22; the nudge keeps it at 1.23. ceil
// likewise keeps 1.23 rather than 1.24.
double AssetExportSession::floorToHundredth(double seconds) { return std::floor(seconds * 100 + 1e-6) / 100; }
double AssetExportSession::ceilToHundredth(double seconds) { return std::ceil(seconds * 100 - 1e-6) / 100; }

AssetExportSession::AssetExportSession(const QString &sourcePath, Preset preset)
    : m_sourcePath(sourcePath), m_preset(preset),
      m_fileType(preset == Preset::AppleM4A ? FileTypeAppleM4A : FileTypeQuickTimeMovie)
{
}

// Cancels first, so a running export stops at its next check and the join that follows is short.
AssetExportSession::~AssetExportSession()
{
    m_cancelled = true;
    waitUntilFinished();
}

void AssetExportSession::waitUntilFinished()
{
    // Skips the join on the worker itself (for example from the completion callback), where join()
    // would throw instead of waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void AssetExportSession::setTimeRange(double start, double end)
{
    // Example: 1.234 to 5.671 becomes 1.23 to 5.68. An end not after the start becomes -1, meaning
    // the end of the media.
    m_start = std::max(0.0, floorToHundredth(start));
    m_end = end > start ? ceilToHundredth(end) : -1;
}

Error AssetExportSession::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion)
{
    // A session runs once; a later call only reports completion at once, on the caller's thread.
    if (m_status != Status::Unknown) {
        if (completion)
            completion();
        return;
    }
    m_status = Status::Waiting;
    // The worker captures `this`, so the session must outlive it; the destructor joins.
    m_thread = std::thread([this, completion = std::move(completion)] {
        finish(run());
        if (completion)
            completion();
    });
}

void AssetExportSession::exportSynchronously()
{
    if (m_status != Status::Unknown)
        return;
    finish(run());
}

// The error is stored before the status changes, so a reader that sees a final status and then
// calls error() gets the matching error.
void AssetExportSession::finish(const Error &error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = error;
    }
    if (!error.isError()) {
        m_progress = 1;
        m_status = Status::Completed;
    } else {
        // Cancellation is told apart from failure by the error itself.
        m_status = error.isUserCancelled() ? Status::Cancelled : Status::Failed;
    }
}

Error AssetExportSession::run()
{
    m_status = Status::Exporting;
    const char *muxer = muxerFor(m_fileType);
    if (!muxer)
        return MediaError::make(MediaError::Unknown, QStringLiteral("The file type \"%1\" cannot be written.").arg(m_fileType));
    if (m_outputPath.isEmpty())
        return MediaError::make(MediaError::Unknown, QStringLiteral("No output file was given."));
    // A dangling symbolic link is refused as well, since exists() follows links and answers false
    // for it.
    if (QFileInfo::exists(m_outputPath) || QFileInfo(m_outputPath).isSymLink())
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("The file \"%1\" already exists.").arg(QFileInfo(m_outputPath).fileName()));

    // Our own temporary folder, never the system's: the app empties it.
    const QString tempDir = AppHome::temporaryDirectory();
    QDir().mkpath(tempDir);
    // A random UUID makes the name unique; the leading dot hides it, and the extension matches the
    // file type.
    const QString tempPath = QDir(tempDir).filePath(
        QStringLiteral(".export-%1.%2")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), preferredFilenameExtension(m_fileType)));
    Error error = m_preset == Preset::Passthrough ? remux(tempPath) : encodeAac(tempPath);
    // A cancel that arrives after the work succeeded still discards the result.
    if (!error.isError() && m_cancelled)
        error = Error::cancelled();
    if (!error.isError()) {
        // A rename when both lie on one file system; a copy otherwise.
        if (!QFile::rename(tempPath, m_outputPath))
            error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                QStringLiteral("The exported file cannot be moved to \"%1\".").arg(m_outputPath));
    }
    // Any error, cancellation included, removes the temporary file, so nothing partial is left
    // behind.
    if (error.isError())
        QFile::remove(tempPath);
    return error;
}

Error AssetExportSession::remux(const QString &tempPath)
{
    InputFile in;
    const QByteArray native = QFile::encodeName(m_sourcePath);
    // Checked first so a missing source reports FileNoSuchFile rather than a libav error.
    if (!QFileInfo(m_sourcePath).isFile())
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The file \"%1\" doesn't exist.").arg(QFileInfo(m_sourcePath).fileName()));
    int rc = avformat_open_input(&in.format, native.constData(), nullptr, nullptr);
    if (rc < 0)
        return ffError(MediaError::FileFormatNotRecognized, QStringLiteral("The file is not media that can be read"), rc);
    rc = avformat_find_stream_info(in.format, nullptr);
    if (rc < 0)
        return ffError(MediaError::FileFailedToParse, QStringLiteral("The media file is damaged"), rc);

    Output out;
    if (Error e = out.open(muxerFor(m_fileType), tempPath))
        return e;
    // map[i] is the output stream index for input stream i, or -1 for a dropped stream.
    std::vector<int> map(in.format->nb_streams, -1);
    for (unsigned i = 0; i < in.format->nb_streams; ++i) {
        AVStream *s = in.format->streams[i];
        const AVMediaType type = s->codecpar->codec_type;
        // Only audio, video and subtitle streams are copied, and cover art stored as an attached
        // picture is skipped.
        if ((type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_SUBTITLE)
            || (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        // A codec the target container does not take drops that stream instead of failing the
        // export; the query answers 1 only for yes.
        if (avformat_query_codec(out.format->oformat, s->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            continue;
        AVStream *o = avformat_new_stream(out.format, nullptr);
        if (!o || avcodec_parameters_copy(o->codecpar, s->codecpar) < 0)
            return MediaError::make(MediaError::Unknown, QStringLiteral("Out of memory while exporting."));
        // Clearing the tag lets the muxer choose the tag that fits its own container.
        o->codecpar->codec_tag = 0;
        // Only a hint: avformat_write_header may change it, which is why packets are rescaled to
        // os->time_base below.
        o->time_base = s->time_base;
        av_dict_copy(&o->metadata, s->metadata, 0);
        map[i] = o->index;
    }
    // When no stream can be copied, the export fails instead of writing an empty file.
    if (out.format->nb_streams == 0)
        return MediaError::make(MediaError::OperationNotSupportedForAsset,
                                QStringLiteral("None of the tracks can be copied into this file type."));
    av_dict_copy(&out.format->metadata, in.format->metadata, 0);
    if (Error e = out.writeHeader())
        return e;

    // Container duration in seconds, converted from AV_TIME_BASE units; 0 when unknown, which
    // turns progress off.
    const double duration = in.format->duration > 0 ? double(in.format->duration) / AV_TIME_BASE : 0;
    AVPacket *packet = av_packet_alloc();
    Error error;
    while (!m_cancelled) {
        rc = av_read_frame(in.format, packet);
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            error = ffError(MediaError::FileFailedToParse, QStringLiteral("The media file is damaged"), rc);
            break;
        }
        const int target = map[packet->stream_index];
        if (target < 0) {
            av_packet_unref(packet);
            continue;
        }
        AVStream *is = in.format->streams[packet->stream_index];
        AVStream *os = out.format->streams[target];
        // Example: pts 3000 at time base 1/1000 over a 10 s file gives 0.3. Progress is capped at
        // 0.99, so only finish() sets it to 1.
        if (duration > 0 && packet->pts != AV_NOPTS_VALUE)
            m_progress = float(std::clamp(packet->pts * av_q2d(is->time_base) / duration, 0.0, 0.99));
        av_packet_rescale_ts(packet, is->time_base, os->time_base);
        packet->stream_index = target;
        // The source's byte position means nothing in the new file.
        packet->pos = -1;
        rc = av_interleaved_write_frame(out.format, packet);
        if (rc < 0) {
            error = ffError(MediaError::Unknown, QStringLiteral("The exported file cannot be written"), rc);
            break;
        }
    }
    av_packet_free(&packet);
    // A cancel takes precedence over a read or write error and skips the trailer.
    if (m_cancelled)
        return Error::cancelled();
    if (error.isError())
        return error;
    // The trailer is written and the file closed only after a full read to EOF.
    return out.close();
}

Error AssetExportSession::encodeAac(const QString &tempPath)
{
    Error error;
    auto asset = MediaAsset::open(m_sourcePath, &error);
    if (!asset)
        return error;
    auto decoder = AudioDecoder::create(*asset, &error);
    if (!decoder)
        return error;
    AacFileWriter writer;
    // Asks for at most stereo; the writer then picks the AAC rate nearest the source's rate.
    if (Error e = writer.open(tempPath, decoder->sampleRate(), std::min(2, decoder->channels()), asset->metadata()))
        return e;
    const int rate = writer.sampleRate();
    const int channels = writer.channels();
    // The default layout for the writer's channel count; the resampler converts the source layout
    // to it.
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext *swr = nullptr;
    // Frees the resampler on every return path.
    auto cleanup = qScopeGuard([&] { swr_free(&swr); });

    const double start = m_start;
    const double total = asset->durationSeconds();
    const bool bounded = m_end > start;
    // Without a range, the end is the asset's duration, or 0 when that is unknown, which only
    // turns progress off.
    const double end = bounded ? m_end : (total > 0 ? total : 0);
    // Seeks only for a start after 0; frames before the start that still come out are trimmed
    // below.
    if (start > 0)
        if (Error e = decoder->seek(start))
            return e;
    std::vector<const float *> planes(channels, nullptr);
    std::vector<float> buffer;
    qint64 writtenSamples = 0;
    // Samples the range holds at the writer's rate, or -1 for "to the end". Example: 1.23 to 5.68
    // at 44100 Hz gives llround(4.45 * 44100) = 196245.
    const qint64 wantedSamples = bounded ? qint64(std::llround((end - start) * rate)) : -1;
    while (!m_cancelled) {
        Error decodeError;
        if (!decoder->decodeNextFrame(&decodeError)) {
            if (decodeError.isError())
                return decodeError;
            break;
        }
        AVFrame *in = decoder->frame();
        // The resampler is built from the first decoded frame, and its layout, format and rate are
        // taken as those of every frame.
        if (!swr) {
            int rc = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, rate, &in->ch_layout,
                                         AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
            if (rc < 0 || (rc = swr_init(swr)) < 0)
                return ffError(MediaError::Unknown, QStringLiteral("The audio cannot be converted"), rc);
        }
        const double t = decoder->frameTime();
        // Upper bound on output samples for this input, counting what the resampler still holds.
        const int maxOut = swr_get_out_samples(swr, in->nb_samples);
        // The buffer is one block of maxOut floats per channel.
        buffer.resize(size_t(maxOut) * channels);
        std::vector<uint8_t *> out(channels);
        for (int c = 0; c < channels; ++c)
            out[c] = reinterpret_cast<uint8_t *>(buffer.data() + size_t(c) * maxOut);
        const int got = swr_convert(swr, out.data(), maxOut, const_cast<const uint8_t **>(in->extended_data),
                                    in->nb_samples);
        // When the conversion gives no samples, the loop moves on to the next frame.
        if (got <= 0)
            continue;
        // The samples of this frame that lie inside [start, end).
        const qint64 skip = t < start ? std::min<qint64>(got, std::llround((start - t) * rate)) : 0;
        // Example: a frame at t = 1.20 s with a start of 1.23 at 44100 Hz skips llround(0.03 *
        // 44100) = 1323 samples. keep is then capped so the total never passes wantedSamples.
        qint64 keep = got - skip;
        if (wantedSamples >= 0)
            keep = std::min<qint64>(keep, wantedSamples - writtenSamples);
        if (keep > 0) {
            // Points each plane past the skipped samples.
            for (int c = 0; c < channels; ++c)
                planes[c] = buffer.data() + size_t(c) * maxOut + skip;
            if (Error e = writer.writePlanar(planes.data(), int(keep)))
                return e;
            writtenSamples += keep;
        }
        // Once the range is full, decoding stops without reading the rest of the file.
        if (wantedSamples >= 0 && writtenSamples >= wantedSamples)
            break;
        // Progress is capped at 0.99; finish() sets it to 1 on success.
        if (end > start)
            m_progress = float(std::clamp((t - start) / (end - start), 0.0, 0.99));
    }
    if (m_cancelled)
        return Error::cancelled();
    // A range that yields no samples fails rather than producing an empty M4A.
    if (writtenSamples == 0)
        return MediaError::make(MediaError::NoImageAtTime, QStringLiteral("The time range holds no audio."));
    // finish() flushes the encoder and writes the trailer; run() renames the file afterwards.
    return writer.finish();
}

} // namespace platform
