#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;
class QToolButton;
class TrimRangeSlider;
class AudioCropperViewController;
namespace platform {
class AssetExportSession;
class AudioPlayer;
} // namespace platform

class AudioCropperDelegate {
public:
    virtual ~AudioCropperDelegate() = default;
    // The cropped sound is an AAC/M4A file at `croppedPath` in the app's
    // temporary folder; the delegate moves it where it belongs.
    virtual void audioCropperDidFinish(AudioCropperViewController *cropper, const QString &croppedPath) = 0;
    virtual void audioCropperDidCancel(AudioCropperViewController *cropper) = 0;
};

/*
 * Crops a sound file: two markers over its waveform choose the part to keep,
 * "Play Selection" plays that part, "Done" encodes it (AAC) into a new file
 * and hands its path to the delegate, "Cancel" leaves everything as it was.
 */
class AudioCropperViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit AudioCropperViewController(const QString &path, QObject *parent = nullptr);
    ~AudioCropperViewController() override;

    void setDelegate(AudioCropperDelegate *delegate) { m_delegate = delegate; }
    QString path() const { return m_path; }
    TrimRangeSlider *slider();
    void playSelection();
    void done();
    void cancel();
    QString statusText() const;

Q_SIGNALS:
    void exportEnded(bool ok);

protected:
    QWidget *loadView() override;

private:
    void finishExport(bool ok, const QString &output, const QString &message);
    QString m_path;
    AudioCropperDelegate *m_delegate = nullptr;
    TrimRangeSlider *m_slider = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_length = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_done = nullptr;
    std::unique_ptr<platform::AudioPlayer> m_player;
    std::unique_ptr<platform::AssetExportSession> m_export;
};
