/*
 * Builds and drives a full-screen playback screen for one media file. The constructor only stores
 * the path and parameters. loadView creates the widgets and the player, then opens the file. If
 * the open succeeds, it wires the player's frame, position, playing and error signals into the
 * picture, seek bar, time label, play button and status line. viewDidAppear starts playback and
 * viewWillDisappear pauses it, so playback follows the screen's visibility, and the seek slider
 * maps 0–1000 onto the player's duration in both directions.
 */
#include "VideoPlayerViewController.h"

#include "platform/ui/Theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Formats seconds as m:ss, or as h:mm:ss from one hour on. Negative values become 0 and fractions
// are dropped, so 3725.9 gives 1:02:05 and 65 gives 1:05.
QString clockText(double seconds)
{
    const int t = int(std::max(0.0, seconds));
    return t >= 3600 ? QStringLiteral("%1:%2:%3").arg(t / 3600).arg(t / 60 % 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// Only stores the file and parameters; nothing is opened until loadView runs.
VideoPlayerViewController::VideoPlayerViewController(const QString &path,
                                                     const platform::VideoPlayer::Parameters &parameters,
                                                     QObject *parent)
    : platform::ViewController(parent), m_path(path), m_parameters(parameters)
{
    setModalPresentationStyle(PresentationStyle::FullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
}

VideoPlayerViewController::~VideoPlayerViewController() = default;

QWidget *VideoPlayerViewController::loadView()
{
    auto *view = new QWidget;
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget{background:@background;color:@primaryText;}"
                                                          "QToolButton{color:@tint;border:none;padding:6px;}"));
    auto *layout = new QVBoxLayout(view);
    auto *top = new QHBoxLayout;
    auto *doneButton = new QToolButton(view);
    doneButton->setText(QStringLiteral("Done"));
    connect(doneButton, &QToolButton::clicked, this, &VideoPlayerViewController::done);
    m_fullScreen = new QToolButton(view);
    m_fullScreen->setText(QStringLiteral("Full Screen"));
    connect(m_fullScreen, &QToolButton::clicked, this, &VideoPlayerViewController::toggleFullScreen);
    m_deinterlace = new QCheckBox(QStringLiteral("Deinterlace"), view);
    m_deinterlace->setChecked(m_parameters.deinterlace);
    m_titleLabel = new QLabel(QFileInfo(m_path).completeBaseName(), view);
    m_titleLabel->setObjectName(QStringLiteral("videoTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(platform::Theme::current().font(platform::Theme::Font::NavigationTitle));
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(doneButton);
    top->addWidget(m_titleLabel, 1);
    top->addWidget(m_deinterlace);
    top->addWidget(m_fullScreen);
    layout->addLayout(top);

    m_picture = new QLabel(view);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_picture->installEventFilter(this);
    layout->addWidget(m_picture, 1);
    m_status = new QLabel(view);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    platform::Theme::applyStyleSheet(m_status, QStringLiteral("QLabel{color:@secondaryText;}"));
    layout->addWidget(m_status);

    auto *controls = new QHBoxLayout;
    m_play = new QToolButton(view);
    m_play->setText(QStringLiteral("Play"));
    connect(m_play, &QToolButton::clicked, this, &VideoPlayerViewController::togglePlay);
    m_seek = new QSlider(Qt::Horizontal, view);
    m_seek->setRange(0, 1000);
    m_time = new QLabel(view);
    controls->addWidget(m_play);
    controls->addWidget(m_seek, 1);
    controls->addWidget(m_time);
    layout->addLayout(controls);

    // The player exists only once the view has loaded, which is why the later methods check
    // m_player before using it.
    m_player = std::make_unique<platform::VideoPlayer>(m_path, m_parameters);
    // After a failed open the controls stay disabled and none of the signal connections below are
    // made, so no frame or time updates ever arrive.
    m_openError = m_player->open();
    // The player's title tag, when it has one, replaces the file name without extension set above.
    if (!m_player->title().isEmpty())
        m_titleLabel->setText(m_player->title());
    setTitle(m_titleLabel->text());
    if (m_openError) {
        m_status->setText(QStringLiteral("This file cannot be played.\n%1").arg(m_openError.description));
        m_play->setEnabled(false);
        m_seek->setEnabled(false);
        return view;
    }
    // The message depends only on the prefix of the player's audio output description. When the
    // status text is empty, the next line hides the status line.
    m_status->setText(m_player->audioOutputDescription().startsWith(QLatin1String("No sound"))
                          ? QStringLiteral("No sound output device: the sound is not heard.")
                          : QString());
    m_status->setVisible(!m_status->text().isEmpty());
    connect(m_deinterlace, &QCheckBox::toggled, m_player.get(), &platform::VideoPlayer::setDeinterlacing);
    connect(m_player.get(), &platform::VideoPlayer::frameChanged, this, &VideoPlayerViewController::showFrame);
    connect(m_player.get(), &platform::VideoPlayer::positionChanged, this, &VideoPlayerViewController::refreshTime);
    connect(m_player.get(), &platform::VideoPlayer::playingChanged, this,
            [this](bool playing) { m_play->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play")); });
    connect(m_player.get(), &platform::VideoPlayer::errorOccurred, this, [this](const platform::Error &e) {
        m_status->setText(e.description);
        m_status->show();
    });
    // Seeking happens only when the handle is released, not while dragging. For example, value 500
    // of 1000 on a 120-second file seeks to 60 seconds.
    connect(m_seek, &QSlider::sliderReleased, this,
            [this] { m_player->seek(m_seek->value() / 1000.0 * m_player->duration()); });
    // Shows 0:00 and the total duration before the first position update arrives.
    refreshTime(0);
    return view;
}

void VideoPlayerViewController::viewDidAppear(bool)
{
    // Does not start playback after a failed open, and does not restart a player that is already
    // playing.
    if (m_player && !m_openError && !m_player->isPlaying())
        m_player->play();
}

void VideoPlayerViewController::viewWillDisappear(bool)
{
    if (m_player)
        m_player->pause();
}

bool VideoPlayerViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize of the picture label gives the player the size in physical pixels. For example,
    // 800×450 at ratio 2 gives 1600×900.
    if (watched == m_picture && event->type() == QEvent::Resize && m_player)
        m_player->setTargetSize(m_picture->size() * m_picture->devicePixelRatioF());
    // Always forwards the event, so the resize still reaches the label itself.
    return platform::ViewController::eventFilter(watched, event);
}

void VideoPlayerViewController::showFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    // A frame that already matches the label size is shown as is; any other frame is scaled to fit
    // inside the label while keeping its aspect ratio.
    const QSize box = m_picture->size();
    m_picture->setPixmap(QPixmap::fromImage(frame.size() == box ? frame : frame.scaled(box, Qt::KeepAspectRatio)));
}

void VideoPlayerViewController::refreshTime(double position)
{
    const double duration = m_player ? m_player->duration() : 0;
    // While the handle is being dragged, position updates leave the slider alone so it does not
    // jump back under the pointer; the time label still updates.
    if (!m_seek->isSliderDown())
        m_seek->setValue(duration > 0 ? int(position / duration * 1000) : 0);
    m_time->setText(QStringLiteral("%1 / %2").arg(clockText(position), clockText(duration)));
}

void VideoPlayerViewController::togglePlay()
{
    if (!m_player || m_openError)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void VideoPlayerViewController::toggleFullScreen()
{
    // Switches the top-level window that holds the view, not the view itself.
    QWidget *top = view()->window();
    if (top->isFullScreen())
        top->showNormal();
    else
        top->showFullScreen();
}

void VideoPlayerViewController::done()
{
    if (m_player)
        m_player->pause();
    // Leaves full screen before dismissing, so the window does not stay full screen once the
    // player is gone.
    QWidget *top = view()->window();
    if (top && top->isFullScreen())
        top->showNormal();
    dismiss(true);
}

// Returns empty until the view has loaded.
QString VideoPlayerViewController::statusText() const { return m_status ? m_status->text() : QString(); }
