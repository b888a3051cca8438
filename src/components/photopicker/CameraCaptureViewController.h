#pragma once

#include "platform/ui/ViewController.h"

#include <QImage>
#include <QString>

#include <functional>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QMediaRecorder;
class QPushButton;
class QVideoWidget;

// What the capture screen took: a photo (image set) or a video recorded to
// a file (videoPath set). The video file belongs to whoever receives it.
struct CameraCapture {
    QImage image;
    QString videoPath;
    bool isVideo() const { return !videoPath.isEmpty(); }
};

/*
 * The camera screen: a live viewfinder of the default video input with
 * "Cancel", a shutter and a photo/video switch. In photo mode the shutter
 * takes a picture in memory; in video mode it starts recording a QuickTime
 * movie into the folder given at creation and, pressed again, stops it.
 * When the picture or the finished recording arrives (the capture signals
 * call imageCaptured / videoRecorded) the screen hands it to
 * didFinishCapture; "Cancel" reports didCancel and removes a recording in
 * progress. Without a usable camera the screen says why and only "Cancel"
 * works. The screen does not dismiss itself: the owner does.
 */
class CameraCaptureViewController : public platform::ViewController {
    Q_OBJECT
public:
    enum class Mode {
        Photo,
        Video
    };

    // Recordings are written into `recordingFolder` (which must exist).
    explicit CameraCaptureViewController(const QString &recordingFolder, QObject *parent = nullptr);
    ~CameraCaptureViewController() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool isRecording() const;
    // Whether a camera is running and the shutter can be used.
    bool isReady() const;
    // Why the camera cannot be used; empty while it can.
    QString problem() const { return m_problem; }

    // The shutter: a photo, or start/stop a recording.
    void shutter();
    void cancel();

    // Where the capture signals end; a stand-in source may call them too.
    void imageCaptured(const QImage &image);
    void videoRecorded(const QString &path);

    std::function<void(CameraCaptureViewController *, const CameraCapture &)> didFinishCapture;
    std::function<void(CameraCaptureViewController *)> didCancel;

Q_SIGNALS:
    void stateChanged();

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void startCamera();
    void stopCamera();
    void setProblem(const QString &text);
    void updateControls();
    QString nextRecordingPath() const;

    QString m_folder;
    Mode m_mode = Mode::Photo;
    QString m_problem;
    QString m_recording; // the file being recorded
    bool m_finished = false;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QImageCapture *m_imageCapture = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QVideoWidget *m_viewfinder = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_shutter = nullptr;
    QPushButton *m_photoMode = nullptr;
    QPushButton *m_videoMode = nullptr;
};
