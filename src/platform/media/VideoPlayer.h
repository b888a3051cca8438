#pragma once

#include "platform/foundation/Error.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;

namespace platform {

class AudioPlayer;

/*
 * Plays a video file: a worker thread decodes and converts the pictures
 * (software only) into a queue that holds at most `maxBufferedDuration`
 * seconds ahead; the main thread shows each picture when the clock reaches
 * its time. The clock is the audio player's (sound device or silent clock);
 * a file without audio runs on its own clock. Playback starts, and resumes
 * after running dry or a seek, once `minBufferedDuration` seconds are queued
 * (or the file's end is decoded). Interlaced pictures are blended into whole
 * frames while deinterlacing is on. A file with sound only plays its sound.
 *
 * Main thread only, except for the worker it owns.
 */
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    struct Parameters {
        double minBufferedDuration = 1.0;
        double maxBufferedDuration = 2.0;
        bool deinterlace = true;
    };

    VideoPlayer(const QString &path, const Parameters &parameters, QObject *parent = nullptr);
    ~VideoPlayer() override;

    // Opens the file and starts decoding; an error when nothing in it plays.
    Error open();
    QString path() const { return m_path; }
    Parameters parameters() const { return m_parameters; }
    void setDeinterlacing(bool on) { m_deinterlace = on; }
    bool deinterlacing() const { return m_deinterlace; }
    bool hasVideo() const { return m_hasVideo; }
    bool hasAudio() const { return m_audio != nullptr; }
    // The title tag of the file (empty when it has none), known once open.
    QString title() const { return m_title; }
    // The audio output in use ("No sound output device ..." on the silent clock).
    QString audioOutputDescription() const;

    void play();
    void pause();
    bool isPlaying() const { return m_wantPlaying; }
    bool isBuffering() const { return m_buffering; }
    bool isFinished() const { return m_finished; }
    void seek(double seconds);
    double position() const;
    double duration() const { return m_duration; }

    // Pictures are scaled to fit inside this size (empty: natural size).
    void setTargetSize(const QSize &size);
    QImage currentFrame() const { return m_current; }
    QSize naturalSize() const { return m_naturalSize; }

    // Pictures shown, and those shown later than one frame interval after their time.
    int framesShown() const { return m_framesShown; }
    int lateFrames() const { return m_lateFrames; }
    int droppedFrames() const { return m_droppedFrames; }

Q_SIGNALS:
    void frameChanged(const QImage &frame);
    void positionChanged(double seconds);
    void bufferingChanged(bool buffering);
    void playingChanged(bool playing);
    void finished(bool successfully);
    void errorOccurred(const platform::Error &error);

private:
    struct Frame {
        QImage image;
        double time = 0;
        double duration = 0;
    };
    void decodeLoop();
    void stopWorker();
    void present();
    void schedule(double delaySeconds);
    double clock() const;
    double bufferedSeconds() const; // needs m_mutex
    void startClock();
    void pauseClock();
    void setBuffering(bool on);
    void endPlay(bool successfully, const Error &error = {});
    static void blendFields(QImage &image);

    QString m_path;
    Parameters m_parameters;
    std::atomic<bool> m_deinterlace{true};
    bool m_hasVideo = false;
    QString m_title;
    double m_duration = 0;
    QSize m_naturalSize;
    std::unique_ptr<AudioPlayer> m_audio;
    bool m_audioFinished = false;

    // Own clock, for files without sound.
    QElapsedTimer m_elapsed;
    double m_clockBase = 0;
    bool m_clockRunning = false;

    bool m_wantPlaying = false;
    bool m_buffering = false;
    bool m_finished = false;
    QImage m_current;
    double m_currentEnd = 0;
    int m_framesShown = 0;
    int m_lateFrames = 0;
    int m_droppedFrames = 0;
    QTimer *m_timer = nullptr;

    // Shared with the worker, guarded by m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Frame> m_queue;
    QSize m_targetSize;
    bool m_decodeEnded = false;
    Error m_decodeError;
    double m_seekTo = -1;
    quint64 m_generation = 0; // bumped by each seek; stale frames are dropped
    bool m_quit = false;
    std::thread m_worker;
};

} // namespace platform
