#pragma once

#include "platform/media/VideoPlayer.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

/*
 * A full-screen video player for one file: the pictures (scaled to the
 * screen), play/pause, a seek bar with the time, full screen on and off,
 * deinterlacing on and off, and "Done", which dismisses it; the bar shows the
 * file's title tag, or its name without extension. It opens the file
 * when its view loads and starts playing; a file that cannot be played, and a
 * missing sound device, are said in its status line.
 */
class VideoPlayerViewController : public platform::ViewController {
    Q_OBJECT
public:
    VideoPlayerViewController(const QString &path, const platform::VideoPlayer::Parameters &parameters,
                              QObject *parent = nullptr);
    ~VideoPlayerViewController() override;

    QString contentPath() const { return m_path; }
    platform::VideoPlayer::Parameters parameters() const { return m_parameters; }
    platform::VideoPlayer *player() const { return m_player.get(); }
    platform::Error openError() const { return m_openError; }

    void togglePlay();
    void toggleFullScreen();
    void done();
    QString statusText() const;
    QToolButton *playButton() const { return m_play; }
    QSlider *seekBar() const { return m_seek; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *titleLabel() const { return m_titleLabel; }

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFrame(const QImage &frame);
    void refreshTime(double position);

    QString m_path;
    platform::VideoPlayer::Parameters m_parameters;
    std::unique_ptr<platform::VideoPlayer> m_player;
    platform::Error m_openError;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_time = nullptr;
    QSlider *m_seek = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_fullScreen = nullptr;
    QCheckBox *m_deinterlace = nullptr;
};
