/*
 * Runs the camera capture screen. loadView() builds the viewfinder with a message label stacked
 * over it, plus the controls. viewDidAppear() creates the camera, capture session, image capture
 * and recorder, whose signals feed updateControls(), imageCaptured() and videoRecorded().
 * m_finished is a latch set by cancel, by leaving the screen, by a delivered capture and by the
 * destructor. Once it is set, nothing more is handed on, and a recording that then stops is
 * deleted. m_recording holds the file path only while a recording is under way; updateControls()
 * checks each widget pointer, so it may run before loadView().
 */
#include "CameraCaptureViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Theme.h"

#include <QButtonGroup>
#include <QCamera>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVideoWidget>

using platform::L;

namespace {
constexpr char32_t kPhotoGlyph = 0xF3F6;  // camera
constexpr char32_t kRecordGlyph = 0xF21B; // record
constexpr char32_t kStopGlyph = 0xF24F;   // stop
// Side of the square shutter button in pixels; its glyph is drawn 8 pixels smaller, at 56, inside
// it.
constexpr int kShutter = 64;
} // namespace

CameraCaptureViewController::CameraCaptureViewController(const QString &recordingFolder, QObject *parent)
    : ViewController(parent), m_folder(recordingFolder)
{
    setTitle(L("Camera"));
}

CameraCaptureViewController::~CameraCaptureViewController()
{
    // m_finished is set before stopping, so a stop notice from the recorder deletes the file
    // instead of handing it over. The path is copied first because that notice clears m_recording.
    m_finished = true;
    const QString recording = m_recording;
    stopCamera();
    // A recording nobody received is not left behind.
    if (!recording.isEmpty())
        QFile::remove(recording);
}

QWidget *CameraCaptureViewController::loadView()
{
    auto *view = new QWidget;
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget#cameraStage{background:@shadow;}"
                                                          "QLabel#cameraMessage{color:@onTint;}"
                                                          "QPushButton#shutter{border:none;background:transparent;}"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 4, 8, 4);
    auto *cancelButton = new QPushButton(L("Cancel"), view);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    top->addWidget(cancelButton);
    top->addStretch(1);
    layout->addLayout(top);

    auto *stage = new QWidget(view);
    stage->setObjectName(QStringLiteral("cameraStage"));
    auto *stack = new QStackedLayout(stage);
    // StackAll shows both pages at once, so the label can lie over the viewfinder.
    // updateControls() decides which of the two is visible and raises the label.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_message = new QLabel(stage);
    m_message->setObjectName(QStringLiteral("cameraMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_viewfinder = new QVideoWidget(stage);
    stack->addWidget(m_message);
    stack->addWidget(m_viewfinder);
    layout->addWidget(stage, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 8);
    m_photoMode = new QPushButton(L("Photo"), view);
    m_videoMode = new QPushButton(L("Video"), view);
    auto *modes = new QButtonGroup(view);
    // The group makes the two mode buttons exclusive; updateControls() also sets their checked
    // state from m_mode.
    for (QPushButton *b : {m_photoMode, m_videoMode}) {
        b->setCheckable(true);
        modes->addButton(b);
    }
    m_photoMode->setChecked(true);
    connect(m_photoMode, &QPushButton::clicked, this, [this] { setMode(Mode::Photo); });
    connect(m_videoMode, &QPushButton::clicked, this, [this] { setMode(Mode::Video); });
    m_shutter = new QPushButton(view);
    m_shutter->setObjectName(QStringLiteral("shutter"));
    m_shutter->setFixedSize(kShutter, kShutter);
    m_shutter->setIconSize(QSize(kShutter, kShutter));
    connect(m_shutter, &QPushButton::clicked, this, [this] { shutter(); });
    bottom->addWidget(m_photoMode);
    bottom->addWidget(m_videoMode);
    bottom->addStretch(1);
    bottom->addWidget(m_shutter);
    bottom->addStretch(1);
    // Balances the mode buttons so that the shutter sits in the middle.
    bottom->addSpacing(m_photoMode->sizeHint().width() + m_videoMode->sizeHint().width());
    layout->addLayout(bottom);

    setPreferredContentSize(QSize(640, 560));
    // Gives the shutter its icon and its disabled state before any camera exists.
    updateControls();
    return view;
}

void CameraCaptureViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The camera is made only once. It is not made again after a problem or after the screen has
    // finished.
    if (!m_camera && m_problem.isEmpty() && !m_finished)
        startCamera();
}

void CameraCaptureViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Leaving the screen ends whatever it was doing: nothing more is handed over.
    m_finished = true;
    stopCamera();
}

void CameraCaptureViewController::startCamera()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // Without a video input the screen goes straight to its problem state with m_camera null, so
    // only Cancel works.
    if (device.isNull()) {
        setProblem(L("No camera was found."));
        return;
    }
    // All media objects are children of this controller. The session ties the camera to the photo
    // capture, the recorder and the viewfinder.
    m_camera = new QCamera(device, this);
    m_session = new QMediaCaptureSession(this);
    m_imageCapture = new QImageCapture(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_imageCapture);
    m_session->setRecorder(m_recorder);
    m_session->setVideoOutput(m_viewfinder);

    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        // Any camera error becomes the screen's problem, which stops the camera and hides the
        // viewfinder.
        if (error != QCamera::NoError)
            setProblem(text.isEmpty() ? L("The camera cannot be used.") : text);
    });
    connect(m_camera, &QCamera::activeChanged, this, [this] { updateControls(); });
    connect(m_imageCapture, &QImageCapture::readyForCaptureChanged, this, [this] { updateControls(); });
    connect(m_imageCapture, &QImageCapture::imageCaptured, this,
            [this](int, const QImage &image) { imageCaptured(image); });
    connect(m_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &text) {
                // A failed photo shows its text but leaves the camera running, so the user can try
                // again.
                m_message->setText(text);
                updateControls();
            });
    connect(m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &text) {
        // The broken recording is dropped when the recorder stops.
        const QString broken = m_recording;
        m_recording.clear();
        if (!broken.isEmpty())
            QFile::remove(broken);
        m_message->setText(text.isEmpty() ? L("The video could not be recorded.") : text);
        updateControls();
    });
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        updateControls();
        // Other state changes, and a stop after a failure (when m_recording is already cleared),
        // only refresh the controls.
        if (state != QMediaRecorder::StoppedState || m_recording.isEmpty())
            return;
        // When a local actual location is reported, it is preferred over the requested path. After
        // Cancel or leaving the screen, the file is removed instead of being handed on.
        QString path = m_recording;
        const QUrl actual = m_recorder->actualLocation();
        if (actual.isLocalFile() && !actual.toLocalFile().isEmpty())
            path = actual.toLocalFile();
        m_recording.clear();
        if (m_finished) {
            QFile::remove(path);
            return;
        }
        videoRecorded(path);
    });
    m_camera->start();
    updateControls();
}

void CameraCaptureViewController::stopCamera()
{
    // Both calls are skipped when startCamera() never created these objects, for example when
    // there was no camera.
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
        m_recorder->stop();
    if (m_camera)
        m_camera->stop();
    updateControls();
}

void CameraCaptureViewController::setProblem(const QString &text)
{
    // A non-empty problem makes isReady() false and stops viewDidAppear() from starting the camera
    // again.
    m_problem = text;
    if (m_camera)
        m_camera->stop();
    if (m_message)
        m_message->setText(text);
    updateControls();
}

bool CameraCaptureViewController::isRecording() const
{
    return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

bool CameraCaptureViewController::isReady() const
{
    // Needs a camera that exists and is active, no problem, and a screen that has not finished.
    return m_camera && m_camera->isActive() && m_problem.isEmpty() && !m_finished;
}

void CameraCaptureViewController::setMode(Mode mode)
{
    if (isRecording())
        mode = Mode::Video; // the switch waits for the recording to end
    m_mode = mode;
    updateControls();
}

void CameraCaptureViewController::updateControls()
{
    if (m_shutter) {
        const bool recording = isRecording();
        // Photo mode always shows the camera glyph; video mode shows stop while recording and
        // record otherwise.
        const char32_t glyph = m_mode == Mode::Photo ? kPhotoGlyph : recording ? kStopGlyph : kRecordGlyph;
        const QColor colour = platform::Theme::current().color(
            m_mode == Mode::Video ? platform::Theme::Color::Destructive : platform::Theme::Color::Tint);
        m_shutter->setIcon(platform::IconFont::image(glyph, kShutter - 8, colour, QSize(kShutter, kShutter)));
        m_shutter->setToolTip(m_mode == Mode::Photo ? L("Take Photo")
                              : recording           ? L("Stop Recording")
                                                    : L("Record Video"));
        const bool photoReady = m_imageCapture && m_imageCapture->isReadyForCapture();
        // Video mode needs only a ready camera; a photo also needs the image capture to be ready.
        m_shutter->setEnabled(isReady() && (m_mode == Mode::Video || photoReady));
        m_photoMode->setChecked(m_mode == Mode::Photo);
        m_videoMode->setChecked(m_mode == Mode::Video);
        // Mode buttons are locked while recording, which matches setMode().
        m_photoMode->setEnabled(!recording);
        m_videoMode->setEnabled(!recording);
    }
    if (m_message && m_viewfinder) {
        // The message covers the viewfinder while there is something to say.
        m_message->setVisible(!m_message->text().isEmpty());
        // The viewfinder hides only for a problem. A photo or recording error shows its text over
        // the viewfinder.
        m_viewfinder->setVisible(m_problem.isEmpty());
        m_message->raise();
    }
    // Emitted on every refresh, whether or not anything changed.
    Q_EMIT stateChanged();
}

QString CameraCaptureViewController::nextRecordingPath() const
{
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    QString path = QDir(m_folder).filePath(QStringLiteral("capture-%1.mov").arg(stamp));
    // With stamp S, the names tried are capture-S.mov, then capture-S-1.mov, capture-S-2.mov and
    // so on. After capture-S-999.mov, that name is returned even if it exists.
    for (int i = 1; QFileInfo::exists(path) && i < 1000; ++i)
        path = QDir(m_folder).filePath(QStringLiteral("capture-%1-%2.mov").arg(stamp).arg(i));
    return path;
}

void CameraCaptureViewController::shutter()
{
    // A press after finishing, during a problem, or before the camera is active is ignored.
    if (!isReady())
        return;
    if (m_mode == Mode::Photo) {
        // A press while the image capture is busy is ignored, not queued.
        if (m_imageCapture->isReadyForCapture())
            m_imageCapture->capture();
        return;
    }
    if (isRecording()) {
        m_recorder->stop();
        return;
    }
    // Clearing an earlier error hides the message, so it no longer covers the viewfinder.
    m_message->clear();
    // m_recording is set before recording starts, so the state and error handlers know which file
    // is in play.
    m_recording = nextRecordingPath();
    QMediaFormat format(QMediaFormat::QuickTime);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(m_recording));
    m_recorder->record();
    updateControls();
}

void CameraCaptureViewController::cancel()
{
    // A recording under way is removed when the recorder reports it stopped
    // (or, at the latest, when the screen goes).
    m_finished = true;
    // m_finished is set before the callback, so a photo or recording that arrives afterwards is
    // not handed over.
    stopCamera();
    if (didCancel)
        didCancel(this);
}

void CameraCaptureViewController::imageCaptured(const QImage &image)
{
    // The latch makes delivery happen at most once. A second photo, a late video, or a capture
    // after Cancel is ignored.
    if (m_finished || image.isNull())
        return;
    m_finished = true;
    stopCamera();
    if (didFinishCapture)
        didFinishCapture(this, CameraCapture{image, QString()});
}

void CameraCaptureViewController::videoRecorded(const QString &path)
{
    // The recorder handler has already cleared m_recording, so the destructor does not remove a
    // file handed on here.
    if (m_finished || path.isEmpty())
        return;
    m_finished = true;
    stopCamera();
    if (didFinishCapture)
        didFinishCapture(this, CameraCapture{QImage(), path});
}
