#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAudioSource;
class QIODevice;
class QTimer;

namespace platform {

class AacFileWriter;

/*
 * Records sound from the default input device into an AAC/M4A file, with
 * pause and a level meter. Without an input device record() refuses with an
 * error that says so, and nothing is written. The file is complete once
 * stop() has answered without an error. Main thread only.
 */
class AudioRecorder : public QObject {
    Q_OBJECT
public:
    explicit AudioRecorder(QObject *parent = nullptr);
    ~AudioRecorder() override;

    // Whether a sound input device exists ("BREVANE_AUDIO_INPUT=none" says no).
    static bool inputDeviceAvailable();
    static QString noInputDeviceText();

    Error record(const QString &path);
    // Records 16-bit PCM read from `source` instead of a device (tests, imports).
    Error recordFrom(QIODevice *source, int rate, int channels, const QString &path);
    void pause();
    void resume();
    // Finishes the file; an error when it could not be completed.
    Error stop();
    bool isRecording() const { return m_recording; }
    bool isPaused() const { return m_paused; }
    double currentTime() const;
    // The loudest sample since the last reading, 0 to 1.
    float level() const { return m_level; }
    QString path() const { return m_path; }

Q_SIGNALS:
    void levelChanged(float level);
    void timeChanged(double seconds);
    // Writing failed while recording; the recording stopped.
    void failed(const platform::Error &error);

private:
    Error start(QIODevice *source, int rate, int channels, const QString &path);
    void pump();

    std::unique_ptr<AacFileWriter> m_writer;
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_input;
    QTimer *m_timer = nullptr;
    QString m_path;
    int m_channels = 1;
    int m_rate = 44100;
    qint64 m_frames = 0;
    QByteArray m_carry;
    float m_level = 0;
    bool m_recording = false;
    bool m_paused = false;
};

} // namespace platform
