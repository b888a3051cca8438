#pragma once

#include "AudioCropperViewController.h"

#include "platform/media/AudioRecorder.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

class QIODevice;
class QLabel;
class QProgressBar;
class QToolButton;
class AudioRecorderViewController;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // The recording is complete at `path` (in the app's temporary folder).
    virtual void audioRecorderDidFinish(AudioRecorderViewController *recorder, const QString &path) = 0;
    virtual void audioRecorderDidCancel(AudioRecorderViewController *recorder) = 0;
    // The cropper opened from the recorder produced `croppedPath` for the recording at `recordingPath`.
    virtual void audioRecorderCropperDidFinish(AudioRecorderViewController *recorder, const QString &recordingPath,
                                               const QString &croppedPath) = 0;
};

/*
 * The voice recorder: record, pause and resume, stop, a level meter and the
 * time; after a recording, "Crop" (when allowed) opens the cropper on it and
 * "Done" hands it to the delegate. Without an input device it says so and
 * offers nothing to record.
 */
class AudioRecorderViewController : public platform::ViewController, private AudioCropperDelegate {
    Q_OBJECT
public:
    explicit AudioRecorderViewController(bool croppingAllowed, QObject *parent = nullptr);
    ~AudioRecorderViewController() override;

    void setDelegate(AudioRecorderDelegate *delegate) { m_delegate = delegate; }
    platform::AudioRecorder *recorder() const { return m_recorder; }
    QString recordingPath() const { return m_recordingPath; }
    bool hasRecording() const { return m_hasRecording; }

    // What the buttons do.
    void toggleRecord();
    void stopRecording();
    void done();
    void cancel();
    void crop();
    AudioCropperViewController *cropper() const { return m_cropper; }

    // Records from `source` (16-bit PCM) instead of the input device.
    void setInputSource(QIODevice *source, int rate, int channels);
    QString statusText() const;
    QToolButton *recordButton() const { return m_record; }

protected:
    QWidget *loadView() override;

private:
    void audioCropperDidFinish(AudioCropperViewController *cropper, const QString &croppedPath) override;
    void audioCropperDidCancel(AudioCropperViewController *cropper) override;
    void refresh();

    bool m_croppingAllowed;
    AudioRecorderDelegate *m_delegate = nullptr;
    platform::AudioRecorder *m_recorder = nullptr;
    QString m_recordingPath;
    bool m_hasRecording = false;
    QPointer<QIODevice> m_inputSource;
    int m_inputRate = 44100;
    int m_inputChannels = 1;
    QPointer<AudioCropperViewController> m_cropper;
    QLabel *m_status = nullptr;
    QLabel *m_time = nullptr;
    QProgressBar *m_level = nullptr;
    QToolButton *m_record = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_crop = nullptr;
    QToolButton *m_done = nullptr;
};
