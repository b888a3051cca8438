/*
 * Runs a voice memo screen around a platform::AudioRecorder created in the constructor. The
 * recorder's level, time and failure signals update the labels once they exist. refresh() derives
 * every button's state from the recorder and m_hasRecording, and each action calls it afterwards.
 * Each recording goes to a new file in the temporary folder, taken from the input device or from a
 * stream set with setInputSource(). Crop presents an AudioCropperViewController on that file with
 * this controller as its delegate, and its result is passed on to this controller's own delegate.
 */
#include "AudioRecorderViewController.h"

#include "platform/foundation/AppHome.h"
#include "platform/ui/Theme.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

AudioRecorderViewController::AudioRecorderViewController(bool croppingAllowed, QObject *parent)
    : platform::ViewController(parent), m_croppingAllowed(croppingAllowed)
{
    setTitle(QStringLiteral("Voice Memo"));
    m_recorder = new platform::AudioRecorder(this);
    connect(m_recorder, &platform::AudioRecorder::levelChanged, this, [this](float level) {
        // The recorder can signal before the view exists, hence the null check. A level of 0.42
        // shows as 42 on the 0–100 bar.
        if (m_level)
            m_level->setValue(int(level * 100));
    });
    connect(m_recorder, &platform::AudioRecorder::timeChanged, this, [this](double s) {
        if (m_time)
            m_time->setText(QStringLiteral("%1:%2").arg(int(s) / 60).arg(int(s) % 60, 2, 10, QLatin1Char('0')));
    });
    connect(m_recorder, &platform::AudioRecorder::failed, this, [this](const platform::Error &e) {
        m_status->setText(e.description);
        // refresh() re-reads the recorder's state after the failure, so the buttons match it.
        refresh();
    });
}

AudioRecorderViewController::~AudioRecorderViewController()
{
    // An active recording is stopped when the controller is destroyed.
    if (m_recorder->isRecording())
        m_recorder->stop();
}

void AudioRecorderViewController::setInputSource(QIODevice *source, int rate, int channels)
{
    m_inputSource = source;
    m_inputRate = rate;
    m_inputChannels = channels;
    // Before the view exists there is nothing to update. Afterwards, refresh() can enable Record
    // now that a stream exists, even without an input device.
    if (m_status) {
        m_status->clear();
        refresh();
    }
}

QString AudioRecorderViewController::statusText() const { return m_status ? m_status->text() : QString(); }

QWidget *AudioRecorderViewController::loadView()
{
    auto *view = new QWidget;
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget{background:@background;color:@primaryText;}"
                                                          "QToolButton{color:@tint;border:none;padding:6px;}"));
    auto *layout = new QVBoxLayout(view);
    auto button = [&](const QString &text, auto slot) {
        auto *b = new QToolButton(view);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    auto *bar = new QHBoxLayout;
    bar->addWidget(button(QStringLiteral("Cancel"), &AudioRecorderViewController::cancel));
    bar->addStretch();
    m_done = button(QStringLiteral("Done"), &AudioRecorderViewController::done);
    bar->addWidget(m_done);
    layout->addLayout(bar);
    layout->addStretch();
    m_time = new QLabel(QStringLiteral("0:00"), view);
    m_time->setAlignment(Qt::AlignCenter);
    QFont big = m_time->font();
    big.setPointSizeF(big.pointSizeF() * 2.5);
    m_time->setFont(big);
    layout->addWidget(m_time);
    m_level = new QProgressBar(view);
    m_level->setRange(0, 100);
    m_level->setTextVisible(false);
    layout->addWidget(m_level);
    auto *controls = new QHBoxLayout;
    m_record = button(QStringLiteral("Record"), &AudioRecorderViewController::toggleRecord);
    m_stop = button(QStringLiteral("Stop"), &AudioRecorderViewController::stopRecording);
    m_crop = button(QStringLiteral("Crop"), &AudioRecorderViewController::crop);
    controls->addStretch();
    for (QToolButton *b : {m_record, m_stop, m_crop})
        controls->addWidget(b);
    controls->addStretch();
    layout->addLayout(controls);
    m_status = new QLabel(view);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addStretch();
    // The status only describes the missing device; refresh() disables Record unless a stream was
    // set.
    if (!platform::AudioRecorder::inputDeviceAvailable())
        m_status->setText(platform::AudioRecorder::noInputDeviceText());
    refresh();
    return view;
}

void AudioRecorderViewController::refresh()
{
    // Buttons exist only after loadView(), so refresh() does nothing before that.
    if (!m_record)
        return;
    const bool recording = m_recorder->isRecording();
    // Record needs an input (a stream or a device) and no finished recording. After a successful
    // stop it stays disabled until cancel() clears m_hasRecording.
    m_record->setEnabled((m_inputSource || platform::AudioRecorder::inputDeviceAvailable()) && !m_hasRecording);
    // The one button cycles its label: Record when idle, Pause while recording, Resume while
    // paused.
    m_record->setText(!recording ? QStringLiteral("Record")
                                 : (m_recorder->isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause")));
    m_stop->setEnabled(recording);
    m_crop->setVisible(m_croppingAllowed);
    m_crop->setEnabled(m_hasRecording);
    m_done->setEnabled(m_hasRecording);
}

void AudioRecorderViewController::toggleRecord()
{
    view();
    // While recording, the button only toggles pause; a new file is started only when idle.
    if (m_recorder->isRecording()) {
        if (m_recorder->isPaused())
            m_recorder->resume();
        else
            m_recorder->pause();
        refresh();
        return;
    }
    QDir().mkpath(platform::AppHome::temporaryDirectory());
    // Each new recording gets a fresh name ("Recording " plus eight UUID characters) in the
    // temporary folder.
    m_recordingPath = QDir(platform::AppHome::temporaryDirectory())
                          .filePath(QStringLiteral("Recording %1.m4a").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
    // A stream set through setInputSource() takes precedence over the input device.
    const platform::Error error = m_inputSource
                                      ? m_recorder->recordFrom(m_inputSource, m_inputRate, m_inputChannels, m_recordingPath)
                                      : m_recorder->record(m_recordingPath);
    // A successful start clears any earlier message.
    m_status->setText(error ? error.description : QString());
    refresh();
}

void AudioRecorderViewController::stopRecording()
{
    const platform::Error error = m_recorder->stop();
    // Only a clean stop counts as a recording. After a failed stop, Crop and Done stay disabled.
    m_hasRecording = !error;
    m_status->setText(error ? error.description : QString());
    refresh();
}

void AudioRecorderViewController::done()
{
    // Done during a recording stops it first. If that stop fails, m_hasRecording stays false and
    // the delegate is not called.
    if (m_recorder->isRecording())
        stopRecording();
    if (m_hasRecording && m_delegate)
        m_delegate->audioRecorderDidFinish(this, m_recordingPath);
}

void AudioRecorderViewController::cancel()
{
    if (m_recorder->isRecording())
        m_recorder->stop();
    // Cancel deletes the recorded file from disk but keeps the path in m_recordingPath.
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
    m_hasRecording = false;
    if (m_delegate)
        m_delegate->audioRecorderDidCancel(this);
}

void AudioRecorderViewController::crop()
{
    // Only one cropper at a time. m_cropper is a QPointer, so it becomes null again once that
    // cropper is destroyed.
    if (!m_hasRecording || m_cropper)
        return;
    m_cropper = new AudioCropperViewController(m_recordingPath);
    m_cropper->setDelegate(this);
    // If presenting fails, the cropper is deleted later and m_cropper returns to null.
    if (!present(m_cropper, true))
        m_cropper->deleteLater();
}

void AudioRecorderViewController::audioCropperDidFinish(AudioCropperViewController *, const QString &croppedPath)
{
    // The delegate receives both paths; the original recording file is left in place.
    if (m_delegate)
        m_delegate->audioRecorderCropperDidFinish(this, m_recordingPath, croppedPath);
    // Dismisses only while the cropper still exists.
    if (m_cropper)
        dismiss(true);
}

void AudioRecorderViewController::audioCropperDidCancel(AudioCropperViewController *)
{
    // Cancelling the crop just closes it; the recording stays available for Done or another crop.
    if (m_cropper)
        dismiss(true);
}
