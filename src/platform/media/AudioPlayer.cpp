/*
 * Plays one file through the default audio output or, without one, against a silent clock. With a
 * device, a QAudioSink pulls bytes through PcmPullSource into pullPcm(), which decodes and
 * converts frames on demand, and the position comes from the sink's processed time. Without a
 * device, a 20 ms timer drives decodeUntil() to decode up to the elapsed time and discard the
 * samples. Both paths end in finish(), which reports once per play and rewinds. setCurrentTime()
 * resets the decoder and all buffered state for either path.
 */
#include "AudioPlayer.h"

#include "AudioDecoder.h"
#include "MediaAsset.h"
#include "MediaError.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

namespace platform {

namespace {
// Shared by every player and read each time the silent clock is computed.
std::atomic<double> g_silentRate{1.0};
constexpr int SilentTickMs = 20;
} // namespace

// The sink pulls its PCM from the player through this device.
class PcmPullSource : public QIODevice {
public:
    explicit PcmPullSource(AudioPlayer *player) : QIODevice(player), m_player(player) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    // Reads go straight to the player. Once the decoder has ended they return 0, and the sink's
    // resulting idle state is what sinkStateChanged() waits for.
    qint64 readData(char *data, qint64 maxSize) override { return m_player->pullPcm(data, maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioPlayer *m_player;
};

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QString &path, Error *error, QObject *parent)
{
    Error e;
    std::unique_ptr<AudioPlayer> player(new AudioPlayer(parent));
    player->m_path = path;
    player->m_asset = MediaAsset::open(path, &e);
    if (player->m_asset)
        player->m_decoder = AudioDecoder::create(*player->m_asset, &e);
    // Whether the file or its audio failed to open, the caller gets the error from whichever step
    // failed.
    if (!player->m_decoder) {
        if (error)
            *error = e;
        return nullptr;
    }
    // An unknown container duration (-1) is kept as 0 until decoding reaches the end.
    player->m_duration = std::max(0.0, player->m_asset->durationSeconds());
    player->m_rate = player->m_decoder->sampleRate();
    // Output has at most two channels. The converter mixes any larger layout down to this count.
    player->m_channels = std::min(2, player->m_decoder->channels());
    return player;
}

AudioPlayer::AudioPlayer(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(SilentTickMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &AudioPlayer::tickSilentClock);
}

AudioPlayer::~AudioPlayer()
{
    if (m_sink)
        m_sink->stop();
}

bool AudioPlayer::outputDeviceAvailable()
{
    if (qEnvironmentVariable("BREVANE_AUDIO_OUTPUT") == QLatin1String("none"))
        return false;
    return !QMediaDevices::defaultAudioOutput().isNull();
}

void AudioPlayer::setSilentClockRate(double rate) { g_silentRate = rate > 0 ? rate : 1.0; }
double AudioPlayer::silentClockRate() { return g_silentRate; }

QString AudioPlayer::outputDescription() const
{
    if (m_sink)
        return QStringLiteral("Playing on %1").arg(QMediaDevices::defaultAudioOutput().description());
    return QStringLiteral("No sound output device: playing silently");
}

Error AudioPlayer::openOutput()
{
    // A sink is made once and kept. Without a device the call still succeeds and the player stays
    // on the silent clock.
    if (m_sink || !outputDeviceAvailable())
        return {};
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(m_rate);
    format.setChannelCount(m_channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // When the device refuses 16-bit audio at the track's rate and channel count, its preferred
    // rate and up to two channels are used. pullPcm() converts to whatever m_rate and m_channels
    // end up as.
    if (!device.isFormatSupported(format)) {
        const QAudioFormat preferred = device.preferredFormat();
        m_rate = preferred.sampleRate();
        m_channels = std::clamp(preferred.channelCount(), 1, 2);
        format.setSampleRate(m_rate);
        format.setChannelCount(m_channels);
    }
    m_sink = new QAudioSink(device, format, this);
    m_source = new PcmPullSource(this);
    connect(m_sink, &QAudioSink::stateChanged, this, &AudioPlayer::sinkStateChanged);
    return {};
}

bool AudioPlayer::play()
{
    if (m_playing)
        return true;
    m_finished = false;
    openOutput();
    m_playing = true;
    if (m_sink) {
        // A suspended sink resumes with its processed count intact. A fresh start counts from
        // zero, so m_sinkBase records the track time it starts from.
        if (m_sink->state() == QAudio::SuspendedState) {
            m_sink->resume();
        } else {
            m_sinkBase = m_pausedAt;
            m_sink->start(m_source);
        }
        if (m_sink->error() != QAudio::NoError) {
            // The device went away: carry on silently.
            m_sink->deleteLater();
            m_sink = nullptr;
        } else {
            return true;
        }
    }
    m_clockBase = m_pausedAt;
    m_elapsed.start();
    m_timer->start();
    return true;
}

double AudioPlayer::currentTime() const
{
    if (!m_playing)
        return m_pausedAt;
    // Example on the silent clock at rate 2: paused at 5 s, then 1.5 s of real time later the
    // position is 8 s.
    double t = m_sink ? m_sinkBase + m_sink->processedUSecs() / 1e6
                      : m_clockBase + m_elapsed.nsecsElapsed() / 1e9 * g_silentRate.load();
    return m_duration > 0 ? std::min(t, m_duration) : t;
}

void AudioPlayer::pause()
{
    if (!m_playing)
        return;
    m_pausedAt = currentTime();
    m_playing = false;
    m_timer->stop();
    if (m_sink)
        m_sink->suspend();
}

void AudioPlayer::stop()
{
    pause();
    setCurrentTime(0);
}

void AudioPlayer::setCurrentTime(double seconds)
{
    seconds = std::max(0.0, m_duration > 0 ? std::min(seconds, m_duration) : seconds);
    const bool wasPlaying = m_playing;
    if (m_sink) {
        // Stopping the sink drops its buffered audio and resets its processed count. Clearing
        // m_playing lets play() below start it again.
        m_sink->stop();
        m_playing = false;
    }
    m_decoder->seek(seconds);
    // The seek may land before the target, so pullPcm() drops samples up to it.
    m_skipUntil = seconds;
    m_ended = false;
    m_pending.clear();
    m_pendingOffset = 0;
    m_pausedAt = seconds;
    m_clockBase = seconds;
    m_decodedUntil = seconds;
    m_elapsed.restart();
    if (m_sink && wasPlaying)
        play();
}

bool AudioPlayer::decodeUntil(double seconds, Error *error)
{
    // Each frame advances m_decodedUntil to its end. For example, a 1024-sample frame at 1.0 s and
    // 44100 Hz ends at about 1.0232 s.
    while (!m_ended && m_decodedUntil < seconds) {
        if (!m_decoder->decodeNextFrame(error)) {
            m_ended = true;
            if (error && error->isError())
                return false;
            break;
        }
        const double end = m_decoder->frameTime() + double(m_decoder->frameSamples()) / m_decoder->sampleRate();
        m_decodedUntil = std::max(m_decodedUntil, end);
    }
    if (m_ended && m_duration <= 0)
        m_duration = m_decodedUntil;
    return true;
}

void AudioPlayer::tickSilentClock()
{
    const double now = m_clockBase + m_elapsed.nsecsElapsed() / 1e9 * g_silentRate.load();
    Error error;
    if (!decodeUntil(now, &error)) {
        finish(false, error);
        return;
    }
    // Success is reported only once the clock has also passed the end of the last decoded frame.
    if (m_ended && now >= m_decodedUntil)
        finish(true);
}

qint64 AudioPlayer::pullPcm(char *out, qint64 maxBytes)
{
    qint64 written = 0;
    while (written < maxBytes) {
        // When the pending samples are used up, the buffer is refilled from the next decoded
        // frame, unless the decoder has ended.
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
            if (m_ended)
                break;
            Error error;
            if (!m_decoder->decodeNextFrame(&error)) {
                m_ended = true;
                if (error.isError()) {
                    m_decodeError = error;
                    // Queued so that finish(), which stops the sink and seeks the decoder, runs
                    // after this read has returned.
                    QMetaObject::invokeMethod(this, [this] { finish(false, m_decodeError); }, Qt::QueuedConnection);
                }
                break;
            }
            const double end = m_decoder->frameTime() + double(m_decoder->frameSamples()) / m_decoder->sampleRate();
            if (end <= m_skipUntil)
                continue;
            m_decoder->appendS16(m_pending, m_rate, m_channels);
            if (m_decoder->frameTime() < m_skipUntil) {
                // Example: target 10.0 s, frame at 9.98 s, 48000 Hz and two channels give 0.02 ×
                // 48000 = 960 frames, so 1920 samples are dropped.
                const size_t drop = size_t((m_skipUntil - m_decoder->frameTime()) * m_rate) * m_channels;
                m_pendingOffset = std::min(drop, m_pending.size());
            }
            m_skipUntil = -1;
            continue;
        }
        const qint64 bytes = std::min<qint64>(maxBytes - written,
                                              qint64(m_pending.size() - m_pendingOffset) * qint64(sizeof(qint16)));
        // Only whole sample frames are handed out so channels stay aligned. With two channels,
        // 4098 bytes become 4096.
        const qint64 whole = bytes / qint64(sizeof(qint16) * m_channels) * qint64(sizeof(qint16) * m_channels);
        if (whole <= 0)
            break;
        std::memcpy(out + written, m_pending.data() + m_pendingOffset, size_t(whole));
        m_pendingOffset += size_t(whole) / sizeof(qint16);
        written += whole;
    }
    return written;
}

void AudioPlayer::sinkStateChanged()
{
    if (!m_sink || !m_playing)
        return;
    // Idle after the decoder ended means everything has been played. Stopped with an error means
    // the device failed.
    if (m_sink->state() == QAudio::IdleState && m_ended)
        finish(m_decodeError.isError() ? false : true, m_decodeError);
    else if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
        finish(false, MediaError::make(MediaError::Unknown, QStringLiteral("The sound output device stopped.")));
}

void AudioPlayer::finish(bool successfully, const Error &error)
{
    // play() clears this flag, so each play reports its end once.
    if (m_finished)
        return;
    if (m_ended && m_duration <= 0)
        m_duration = m_decodedUntil;
    m_finished = true;
    m_playing = false;
    m_timer->stop();
    if (m_sink)
        m_sink->stop();
    m_decodeError = {};
    // As on the phone, a finished player stands at the start again.
    setCurrentTime(0);
    if (error.isError())
        Q_EMIT decodeErrorOccurred(error);
    Q_EMIT finishedPlaying(successfully);
}

} // namespace platform
