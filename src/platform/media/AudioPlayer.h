#pragma once

#include "platform/foundation/Error.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QAudioSink;
class QTimer;

namespace platform {

class AudioDecoder;
class MediaAsset;
class PcmPullSource;

/*
 * Plays one audio file, as the phone's audio player does: play, pause, stop,
 * seek, the current time and the duration, and one finishedPlaying() signal
 * at the end (successfully or not). Errors come back as values.
 *
 * The sound goes to the default output device through a QAudioSink. Where
 * there is no output device (servers, CI) the player keeps time on a silent
 * clock: the audio is still decoded at the pace of real time and discarded,
 * so the position advances, damaged data ends the play unsuccessfully, and
 * the end is reached. outputDescription() says which of the two is in use.
 * Main thread only.
 */
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    // Opens `path`; nothing with `error` set when it holds no playable audio.
    static std::unique_ptr<AudioPlayer> create(const QString &path, Error *error = nullptr, QObject *parent = nullptr);
    ~AudioPlayer() override;

    QString path() const { return m_path; }
    bool play();
    void pause();
    // Pauses and returns to the start.
    void stop();
    bool isPlaying() const { return m_playing; }
    double currentTime() const;
    void setCurrentTime(double seconds);
    // Seconds; from the container, or from the decoded samples once the end was reached.
    double duration() const { return m_duration; }

    // True when sound reaches a device; false on the silent clock.
    bool hasOutputDevice() const { return m_sink != nullptr; }
    QString outputDescription() const;
    // Whether a sound output device exists right now ("BREVANE_AUDIO_OUTPUT=none" says no).
    static bool outputDeviceAvailable();
    // Tests and benchmarks: how many seconds of audio the silent clock runs
    // through per second of real time (1 by default).
    static void setSilentClockRate(double rate);
    static double silentClockRate();

Q_SIGNALS:
    void finishedPlaying(bool successfully);
    // Damaged data stopped the play (finishedPlaying(false) follows).
    void decodeErrorOccurred(const platform::Error &error);

private:
    AudioPlayer(QObject *parent);
    Error openOutput();
    void tickSilentClock();
    void sinkStateChanged();
    void finish(bool successfully, const Error &error = {});
    // Decodes until `seconds` of the track have been produced (silent clock);
    // false at the end or on an error.
    bool decodeUntil(double seconds, Error *error);
    friend class PcmPullSource;
    // Fills `out` with up to `maxBytes` of PCM for the sink; 0 at the end.
    qint64 pullPcm(char *out, qint64 maxBytes);

    QString m_path;
    std::unique_ptr<MediaAsset> m_asset;
    std::unique_ptr<AudioDecoder> m_decoder;
    double m_duration = 0;
    bool m_playing = false;
    bool m_ended = false;     // the decoder has no more samples
    bool m_finished = false;  // finishedPlaying was sent for this play
    Error m_decodeError;

    // Device output.
    QAudioSink *m_sink = nullptr;
    PcmPullSource *m_source = nullptr;
    int m_rate = 44100;
    int m_channels = 2;
    std::vector<qint16> m_pending;
    size_t m_pendingOffset = 0;
    double m_sinkBase = 0;     // track time where the sink's count started
    double m_skipUntil = -1;   // drop samples before this time after a seek

    // Silent clock.
    QTimer *m_timer = nullptr;
    QElapsedTimer m_elapsed;
    double m_clockBase = 0;    // track time when m_elapsed started
    double m_pausedAt = 0;
    double m_decodedUntil = 0;
};

} // namespace platform
