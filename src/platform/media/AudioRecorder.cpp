/*
 * Records 16-bit PCM into an AAC file, from the default input device or from any QIODevice. Both
 * record() and recordFrom() go through start(), which opens the writer and starts a 50 ms timer.
 * On each tick pump() reads every available byte, keeps a trailing partial sample frame, measures
 * the peak and writes the whole frames. pause() pumps first and then ignores input, and resume()
 * discards what collected meanwhile. stop() pumps once more and finishes the file, deleting it on
 * any error.
 */
#include "AudioRecorder.h"

#include "AacFileWriter.h"
#include "MediaError.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

namespace platform {

AudioRecorder::AudioRecorder(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &AudioRecorder::pump);
}

AudioRecorder::~AudioRecorder()
{
    if (m_recording)
        stop();
}

bool AudioRecorder::inputDeviceAvailable()
{
    if (qEnvironmentVariable("BREVANE_AUDIO_INPUT") == QLatin1String("none"))
        return false;
    return !QMediaDevices::defaultAudioInput().isNull();
}

QString AudioRecorder::noInputDeviceText()
{
    return QStringLiteral("No sound input device: nothing can be recorded.");
}

Error AudioRecorder::record(const QString &path)
{
    if (m_recording)
        return MediaError::make(MediaError::Unknown, QStringLiteral("A recording is running already."));
    if (!inputDeviceAvailable())
        return MediaError::make(MediaError::Unknown, noInputDeviceText());
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The device's preferred rate is kept, but the format is forced to 16-bit and at most two
    // channels, because pump() reads 16-bit samples.
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        format.setSampleFormat(QAudioFormat::Int16);
        format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
    }
    m_source = new QAudioSource(device, format, this);
    // The returned device holds captured bytes until pump() reads them.
    QIODevice *input = m_source->start();
    if (!input || m_source->error() != QAudio::NoError) {
        delete m_source;
        m_source = nullptr;
        return MediaError::make(MediaError::Unknown, QStringLiteral("The sound input device cannot be opened."));
    }
    // If the writer cannot be opened the device is stopped and released, so a failed call leaves
    // nothing running.
    Error error = start(input, format.sampleRate(), format.channelCount(), path);
    if (error) {
        m_source->stop();
        delete m_source;
        m_source = nullptr;
    }
    return error;
}

Error AudioRecorder::recordFrom(QIODevice *source, int rate, int channels, const QString &path)
{
    if (m_recording)
        return MediaError::make(MediaError::Unknown, QStringLiteral("A recording is running already."));
    return start(source, rate, channels, path);
}

Error AudioRecorder::start(QIODevice *source, int rate, int channels, const QString &path)
{
    m_writer = std::make_unique<AacFileWriter>();
    if (Error e = m_writer->open(path, rate, channels)) {
        m_writer.reset();
        // Whatever the failed open left at the path is removed.
        QFile::remove(path);
        return e;
    }
    m_input = source;
    m_rate = rate;
    m_channels = std::clamp(channels, 1, 2);
    m_path = path;
    m_frames = 0;
    m_carry.clear();
    m_recording = true;
    m_paused = false;
    m_timer->start();
    return {};
}

void AudioRecorder::pump()
{
    if (!m_recording || !m_input)
        return;
    // Bytes carried from the previous tick go in front, so a sample frame split across reads is
    // joined again.
    QByteArray data = m_carry + m_input->readAll();
    if (m_paused) {
        m_carry.clear(); // what arrives while paused is not kept
        return;
    }
    const int frameBytes = int(sizeof(qint16)) * m_channels;
    const int frames = int(data.size() / frameBytes);
    // Example: two channels make 4-byte frames, so 1026 bytes give 256 frames and 2 bytes are
    // carried over.
    m_carry = data.mid(frames * frameBytes);
    if (frames == 0)
        return;
    const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
    int peak = 0;
    for (int i = 0; i < frames * m_channels; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    // The loudest absolute sample of this batch over 32768. A peak of 16384 gives 0.5, and -32768
    // gives 1.
    m_level = std::min(1.0f, peak / 32768.0f);
    // The writer works at its own rate; a device rate AAC does not take is rare and kept as is.
    if (Error e = m_writer->writeInterleaved(samples, frames)) {
        // A write failure ends the recording at once and deletes the partial file. A later stop()
        // then returns no error, since nothing is recording.
        m_recording = false;
        m_timer->stop();
        m_writer.reset();
        QFile::remove(m_path);
        Q_EMIT failed(e);
        return;
    }
    m_frames += frames;
    Q_EMIT levelChanged(m_level);
    Q_EMIT timeChanged(currentTime());
}

void AudioRecorder::pause()
{
    if (!m_recording || m_paused)
        return;
    // Pumping first keeps the audio that arrived before the pause.
    pump();
    m_paused = true;
    if (m_source)
        m_source->suspend();
}

void AudioRecorder::resume()
{
    if (!m_recording || !m_paused)
        return;
    // Bytes buffered during the pause are read and thrown away.
    if (m_input)
        m_input->readAll();
    m_paused = false;
    if (m_source)
        m_source->resume();
}

double AudioRecorder::currentTime() const { return m_rate > 0 ? double(m_frames) / m_rate : 0; }

Error AudioRecorder::stop()
{
    if (!m_recording)
        return {};
    // Unpausing first lets the final pump() write what is still buffered.
    m_paused = false;
    pump();
    m_recording = false;
    m_timer->stop();
    if (m_source) {
        m_source->stop();
        m_source->deleteLater();
        m_source = nullptr;
    }
    Error error = m_writer ? m_writer->finish() : Error{};
    m_writer.reset();
    // A recording with no frames counts as a failure, and its file is removed.
    if (!error && m_frames == 0)
        error = MediaError::make(MediaError::Unknown, QStringLiteral("Nothing was recorded."));
    if (error)
        QFile::remove(m_path);
    return error;
}

} // namespace platform
