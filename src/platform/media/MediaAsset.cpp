/*
 * Opens a media file with libavformat and answers questions about it: duration, the chosen video
 * and audio streams, the displayed video size and rotation, and tag metadata. open() checks the
 * file, then reads its header and stream info under an optional time limit enforced by an
 * interrupt callback. It then lifts the limit so later readers of the same format context are not
 * cut off. The asset owns the format context and closes it when destroyed.
 */
#include "MediaAsset.h"

#include "MediaError.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
}

namespace platform {

namespace {

// Rounds to the nearest quarter turn within 0 to 359: -90 gives 270 and 450 gives 90. NaN counts
// as no rotation.
int normalisedRotation(double degrees)
{
    if (std::isnan(degrees))
        return 0;
    int r = int(std::lround(degrees / 90.0)) * 90 % 360;
    return r < 0 ? r + 360 : r;
}

// Asks the library to stop reading once the asset's deadline has passed.
int pastDeadline(void *opaque)
{
    // opaque points at the asset's own deadline, which lives as long as the format context that
    // holds the callback.
    return static_cast<const QDeadlineTimer *>(opaque)->hasExpired() ? 1 : 0;
}

} // namespace

std::unique_ptr<MediaAsset> MediaAsset::open(const QString &path, Error *error, int timeLimitMs)
{
    auto fail = [&](const Error &e) -> std::unique_ptr<MediaAsset> {
        if (error)
            *error = e;
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                QStringLiteral("The file \"%1\" doesn't exist.").arg(info.fileName())));
    if (!info.isFile() || !info.isReadable())
        return fail(Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                                QStringLiteral("The file \"%1\" couldn't be opened.").arg(info.fileName())));

    // Problems reach the caller as errors; keep the library's own chatter quiet.
    static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
    Q_UNUSED(quiet);

    std::unique_ptr<MediaAsset> asset(new MediaAsset);
    asset->m_path = path;
    const QByteArray native = QFile::encodeName(path);
    asset->m_format = avformat_alloc_context();
    if (!asset->m_format)
        return fail(MediaError::make(MediaError::Unknown, QStringLiteral("Out of memory.")));
    if (timeLimitMs > 0)
        asset->m_deadline.setRemainingTime(timeLimitMs);
    // The callback is installed before opening, so both the open and the stream probing below can
    // be interrupted.
    asset->m_format->interrupt_callback = {pastDeadline, &asset->m_deadline};
    const auto tooSlow = [&] {
        return MediaError::make(MediaError::FileFailedToParse,
                                QStringLiteral("Reading \"%1\" took longer than %2 s.")
                                    .arg(info.fileName())
                                    .arg(timeLimitMs / 1000.0));
    };
    // An open that fails after the deadline has passed is reported as too slow, not as an
    // unreadable format.
    int rc = avformat_open_input(&asset->m_format, native.constData(), nullptr, nullptr);
    if (rc < 0) // the context is freed on failure
        return fail(timeLimitMs > 0 && asset->m_deadline.hasExpired()
                        ? tooSlow()
                        : MediaError::make(MediaError::FileFormatNotRecognized,
                                           QStringLiteral("\"%1\" is not a media file that can be read (%2).")
                                               .arg(info.fileName(), MediaError::ffmpegText(rc))));
    // The deadline is checked before the result, so an interrupted probe is reported as too slow.
    rc = avformat_find_stream_info(asset->m_format, nullptr);
    if (timeLimitMs > 0 && asset->m_deadline.hasExpired())
        return fail(tooSlow());
    // Later reads (decoders, players) are not limited.
    asset->m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    if (rc < 0)
        return fail(MediaError::make(
            MediaError::FileFailedToParse,
            QStringLiteral("The media file \"%1\" is damaged (%2).").arg(info.fileName(), MediaError::ffmpegText(rc))));

    // A missing stream comes back as a negative error code, and these codes are folded into -1
    // below.
    asset->m_videoStream = av_find_best_stream(asset->m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    asset->m_audioStream = av_find_best_stream(asset->m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Only a real video stream is checked for a display matrix. Without one, m_rotation keeps its
    // initial value.
    if (asset->m_videoStream >= 0) {
        AVStream *stream = asset->m_format->streams[asset->m_videoStream];
        // A still picture attached as cover art is no video track.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            asset->m_videoStream = -1;
        } else if (const auto *matrix = reinterpret_cast<const int32_t *>(
                       av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
            // The matrix rotates counter-clockwise; we keep the clockwise turn.
            asset->m_rotation = normalisedRotation(-av_display_rotation_get(matrix));
        }
    }
    if (asset->m_videoStream < 0)
        asset->m_videoStream = -1;
    if (asset->m_audioStream < 0)
        asset->m_audioStream = -1;
    return asset;
}

MediaAsset::~MediaAsset()
{
    if (m_format)
        avformat_close_input(&m_format);
}

double MediaAsset::durationSeconds() const
{
    // AV_TIME_BASE counts microseconds, so 90000000 gives 90 s. Without a container duration the
    // video stream's duration is tried, then the audio stream's. The result -1 means unknown.
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        return double(m_format->duration) / AV_TIME_BASE;
    for (int index : {m_videoStream, m_audioStream}) {
        if (index < 0)
            continue;
        const AVStream *s = m_format->streams[index];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            return s->duration * av_q2d(s->time_base);
    }
    return -1;
}

QSize MediaAsset::videoSize() const
{
    if (m_videoStream < 0)
        return {};
    const AVStream *s = m_format->streams[m_videoStream];
    const AVCodecParameters *par = s->codecpar;
    // The width is scaled by the sample aspect ratio to give the displayed size. For example, 720
    // wide at 32:27 gives 853.
    AVRational sar = av_guess_sample_aspect_ratio(m_format, m_format->streams[m_videoStream], nullptr);
    int width = par->width;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        width = int(std::lround(double(par->width) * sar.num / sar.den));
    return QSize(width, par->height);
}

QTransform MediaAsset::preferredTransform() const
{
    QTransform t;
    t.rotate(m_rotation);
    return t;
}

QSize MediaAsset::naturalSize() const
{
    const QSize s = videoSize();
    // For turns of 90 and 270 degrees, width and height swap.
    return (m_rotation == 90 || m_rotation == 270) ? s.transposed() : s;
}

QString MediaAsset::tagText(const char *value)
{
    const QByteArrayView bytes(value);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Tags are decoded as UTF-8 and, when that fails, as Latin-1, which accepts any byte.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QVariantMap MediaAsset::metadata(int stream) const
{
    QVariantMap tags;
    // Any negative index gives the container's tags. An index past the last stream gives an empty
    // map.
    if (stream >= int(m_format->nb_streams))
        return tags;
    const AVDictionary *dictionary = stream < 0 ? m_format->metadata : m_format->streams[stream]->metadata;
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with the suffix flag matches every entry in turn. Keys are lower-cased, so keys
    // that differ only in case keep the last value.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags.insert(tagText(entry->key).toLower(), tagText(entry->value));
    return tags;
}

} // namespace platform
