/*
 * Shows a music player screen that performs no playback itself. Track data comes from a
 * MusicPlayerDataSource, and play, pause, seek, track, shuffle, repeat and trim actions go to a
 * MusicPlayerDelegate. The controller keeps only the track index, a playing flag, the modes and
 * trim state. reloadData() pulls the current track's texts, artwork and length and starts a
 * background waveform load. refreshButtons() and refreshTrackLabel() rebuild what shows from that
 * state, and a 250 ms ticker refreshes the position only while playing. Trim mode swaps the
 * progress slider for a TrimRangeSlider and ends through doneTrim() or cancelTrim().
 */
#include "MusicPlayerViewController.h"

#include "TrimRangeSlider.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/Waveform.h"
#include "platform/ui/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int WaveformBuckets = 600;
}

MusicPlayerViewController *MusicPlayerViewController::shared()
{
    // The shared instance is parented to the application object. Because it is held in a QPointer,
    // a new one is made if it was destroyed.
    static QPointer<MusicPlayerViewController> instance;
    if (!instance)
        instance = new MusicPlayerViewController(qApp);
    return instance;
}

MusicPlayerViewController::MusicPlayerViewController(QObject *parent) : platform::ViewController(parent)
{
    setModalPresentationStyle(PresentationStyle::FullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
    m_ticker = new QTimer(this);
    // The ticker is started in play() and stopped in pause(), so the position display only updates
    // during playback.
    m_ticker->setInterval(250);
    connect(m_ticker, &QTimer::timeout, this, &MusicPlayerViewController::refreshPosition);
}

MusicPlayerViewController::~MusicPlayerViewController() = default;

QString MusicPlayerViewController::formattedDurationMili(double seconds)
{
    // Truncation toward zero means 1.9996 s becomes 1999 ms, never rounding up to the next second.
    qint64 ms = qint64(seconds * 1000); // truncated
    const bool negative = ms < 0;
    ms = std::abs(ms);
    const qint64 minutes = ms / 60000, secs = (ms / 1000) % 60, milli = ms % 1000;
    // Under a minute the text is "0:SS:mmm", otherwise minutes are padded to two digits. 7.25
    // gives "0:07:250" and 75.5 gives "01:15:500".
    QString text = minutes == 0 ? QStringLiteral("0:%1:%2").arg(secs, 2, 10, QLatin1Char('0')).arg(milli, 3, 10, QLatin1Char('0'))
                                : QStringLiteral("%1:%2:%3")
                                      .arg(minutes, 2, 10, QLatin1Char('0'))
                                      .arg(secs, 2, 10, QLatin1Char('0'))
                                      .arg(milli, 3, 10, QLatin1Char('0'));
    // The sign is taken off before formatting and put back in front. -1.5 gives "-0:01:500".
    return negative ? QLatin1Char('-') + text : text;
}

QString MusicPlayerViewController::selectedLengthText(double seconds)
{
    const QString length = formattedDurationMili(seconds);
    // A selection at or below RingtoneMaximum gets a "(Ringtone)" note after the length.
    if (seconds <= RingtoneMaximum)
        return QStringLiteral("%1 %2 (%3)").arg(QStringLiteral("Selected Length"), length, QStringLiteral("Ringtone"));
    return QStringLiteral("%1 %2").arg(QStringLiteral("Selected Length"), length);
}

QWidget *MusicPlayerViewController::loadView()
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
    m_back = button(QStringLiteral("Back"), &MusicPlayerViewController::goBack);
    m_cancelTrim = button(QStringLiteral("Cancel"), &MusicPlayerViewController::cancelTrim);
    m_doneTrim = button(QStringLiteral("Done"), &MusicPlayerViewController::doneTrim);
    m_edit = button(QStringLiteral("Trim"), &MusicPlayerViewController::enterTrimMode);
    m_trackLabel = new QLabel(view);
    m_trackLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_back);
    bar->addWidget(m_cancelTrim);
    bar->addStretch();
    bar->addWidget(m_trackLabel);
    bar->addStretch();
    bar->addWidget(m_edit);
    bar->addWidget(m_doneTrim);
    layout->addLayout(bar);

    m_artwork = new QLabel(view);
    m_artwork->setAlignment(Qt::AlignCenter);
    m_artwork->setMinimumSize(160, 160);
    m_artwork->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_artwork, 1);
    m_title = new QLabel(view);
    m_artist = new QLabel(view);
    m_album = new QLabel(view);
    for (QLabel *l : {m_title, m_artist, m_album}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_progress = new QSlider(Qt::Horizontal, view);
    m_progress->setRange(0, 1000);
    // Seeking happens only on release, and the 0–1000 value is a fraction of the track length. 250
    // on a 200 s track seeks to 50 s; without a data source it seeks to 0.
    connect(m_progress, &QSlider::sliderReleased, this,
            [this] { seekTo(m_progress->value() / 1000.0 * (m_dataSource ? m_dataSource->lengthForTrack(this, m_track) : 0)); });
    layout->addWidget(m_progress);
    m_trim = new TrimRangeSlider(view);
    layout->addWidget(m_trim);
    // Moving the start marker also moves the playhead and seeks there, so playback resumes at the
    // new start.
    connect(m_trim, &TrimRangeSlider::lowerMoved, this, [this](double s) {
        m_trim->setPlayhead(s);
        seekTo(s);
        refreshTrackLabel();
    });
    connect(m_trim, &TrimRangeSlider::upperMoved, this, [this] { refreshTrackLabel(); });
    connect(m_trim, &TrimRangeSlider::playheadMoved, this, [this](double s) { seekTo(s); });
    // Marker drags are bracketed by begin and end calls to the delegate.
    connect(m_trim, &TrimRangeSlider::dragStarted, this, [this] {
        if (m_delegate)
            m_delegate->playerEditBeganDrag(this);
    });
    connect(m_trim, &TrimRangeSlider::dragEnded, this, [this] {
        if (m_delegate)
            m_delegate->playerEditEndedDrag(this);
    });
    m_time = new QLabel(view);
    m_time->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_time);

    auto *controls = new QHBoxLayout;
    m_shuffleButton = button(QStringLiteral("Shuffle"), [this] { setShuffle(!m_shuffle); });
    m_previous = button(QStringLiteral("Previous"), &MusicPlayerViewController::previous);
    m_playButton = button(QStringLiteral("Play"), &MusicPlayerViewController::togglePlay);
    m_next = button(QStringLiteral("Next"), &MusicPlayerViewController::next);
    m_repeatButton = button(QStringLiteral("Repeat"), &MusicPlayerViewController::cycleRepeatMode);
    m_shuffleButton->setCheckable(true);
    for (QToolButton *b : {m_shuffleButton, m_previous, m_playButton, m_next, m_repeatButton})
        controls->addWidget(b);
    layout->addLayout(controls);
    m_status = new QLabel(view);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    platform::Theme::applyStyleSheet(m_status, QStringLiteral("QLabel{color:@secondaryText;}"));
    layout->addWidget(m_status);
    // Trim controls start hidden; refreshButtons() shows them only while m_editing is set.
    m_status->hide();
    m_trim->hide();
    m_cancelTrim->hide();
    m_doneTrim->hide();
    return view;
}

TrimRangeSlider *MusicPlayerViewController::trimSlider()
{
    view();
    return m_trim;
}

int MusicPlayerViewController::numberOfTracks() const
{
    // The data source API takes a non-const player, hence the cast. Without a data source this
    // returns -1, which means the same as "no play list".
    return m_dataSource ? m_dataSource->numberOfTracks(const_cast<MusicPlayerViewController *>(this)) : -1;
}

void MusicPlayerViewController::setStatusText(const QString &text)
{
    view();
    m_status->setText(text);
    // Empty text hides the status label entirely.
    m_status->setVisible(!text.isEmpty());
}

void MusicPlayerViewController::goBack()
{
    if (m_backAction)
        m_backAction();
}

void MusicPlayerViewController::setHidesNextPreviousAtEnds(bool hides)
{
    m_hidesAtEnds = hides;
    if (isViewLoaded())
        refreshButtons();
}

void MusicPlayerViewController::reloadData()
{
    view();
    const int count = numberOfTracks();
    // If the list shrank, the index is pulled into range. With a count of 0 or -1 the index is
    // left as it was.
    if (count > 0)
        m_track = std::clamp(m_track, 0, count - 1);
    if (m_dataSource && count > 0) {
        m_title->setText(m_dataSource->titleForTrack(this, m_track));
        m_artist->setText(m_dataSource->artistForTrack(this, m_track));
        m_album->setText(m_dataSource->albumForTrack(this, m_track));
        QPointer<MusicPlayerViewController> self(this);
        const int track = m_track;
        // Artwork may arrive later. A callback for a track that is no longer current, or after the
        // controller is gone, is ignored.
        m_dataSource->artworkForTrack(this, m_track, [self, track](const QImage &image) {
            if (!self || self->m_track != track)
                return;
            // The box is the label's size held between 160x160 and 480x480. A 600x300 label gives
            // 480x300.
            const QSize box = self->m_artwork->size().boundedTo(QSize(480, 480)).expandedTo(QSize(160, 160));
            self->m_artwork->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            // A null image clears the pixmap and shows a note symbol instead.
            self->m_artwork->setText(image.isNull() ? QStringLiteral("♪") : QString());
        });
        m_trim->setLength(m_dataSource->lengthForTrack(this, m_track));
        // Each reload resets the trim selection to the whole track.
        m_trim->setUpper(m_trim->length());
        loadWaveform();
    } else {
        m_title->clear();
        m_artist->clear();
        m_album->clear();
    }
    refreshButtons();
    refreshTrackLabel();
    refreshPosition();
}

void MusicPlayerViewController::loadWaveform()
{
    // The old waveform is cleared at once, so the previous track's peaks never show while the new
    // ones load.
    m_trim->setWaveform({});
    const QString path = m_dataSource ? m_dataSource->filePathForTrack(this, m_track) : QString();
    if (path.isEmpty())
        return;
    // Each load takes a new request number. Only the result matching the latest number is applied,
    // so slower earlier loads are dropped.
    const quint64 request = ++m_waveformRequest;
    QPointer<MusicPlayerViewController> self(this);
    platform::Dispatch::global([self, path, request] {
        auto peaks = platform::Waveform::peaks(path, WaveformBuckets);
        platform::Dispatch::main([self, request, peaks = std::move(peaks)] {
            if (self && self->m_waveformRequest == request)
                self->m_trim->setWaveform(peaks);
        });
    });
}

void MusicPlayerViewController::refreshButtons()
{
    const int count = std::max(0, numberOfTracks());
    // Next hides only at the last track when hiding at ends is on. Shuffle with more than one
    // track, or RepeatAll, keeps it visible. Example: 3 tracks on index 2 with hiding on hides it
    // unless one of those holds.
    m_next->setVisible(!(m_hidesAtEnds && m_track >= count - 1) || (m_shuffle && count > 1) || m_repeat == RepeatAll);
    m_previous->setVisible(!(m_hidesAtEnds && m_track <= 0) || m_repeat == RepeatAll);
    m_playButton->setText(m_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_shuffleButton->setChecked(m_shuffle);
    static const char *repeatNames[] = {"Repeat", "Repeat Off", "Repeat One", "Repeat All"};
    // Repeat modes outside 0–3 are clamped to the ends of the name table, so the lookup cannot
    // index past it.
    m_repeatButton->setText(QString::fromLatin1(repeatNames[std::clamp(m_repeat, 0, 3)]));
    m_back->setVisible(!m_editing && hasBackAction());
    m_edit->setVisible(!m_editing);
    m_shuffleButton->setVisible(!m_editing);
    m_cancelTrim->setVisible(m_editing);
    m_doneTrim->setVisible(m_editing);
    m_progress->setVisible(!m_editing);
    m_trim->setVisible(m_editing);
}

QString MusicPlayerViewController::trackLabelText() const
{
    if (m_editing)
        return selectedLengthText(m_trim->upper() - m_trim->lower());
    // The track number is shown 1-based, widened before adding 1. With no play list the total
    // shows as 0.
    return QStringLiteral("Track %1 of %2").arg(qint64(m_track) + 1).arg(std::max(0, numberOfTracks()));
}

void MusicPlayerViewController::refreshTrackLabel()
{
    if (isViewLoaded())
        m_trackLabel->setText(trackLabelText());
}

void MusicPlayerViewController::refreshPosition()
{
    if (!isViewLoaded() || !m_dataSource || numberOfTracks() <= 0)
        return;
    const double position = m_dataSource->currentPlaybackPosition(this);
    const double length = m_dataSource->lengthForTrack(this, m_track);
    // The slider is not moved while the user holds it, so the ticker does not fight a drag.
    if (!m_progress->isSliderDown())
        m_progress->setValue(length > 0 ? int(position / length * 1000) : 0);
    if (m_editing)
        m_trim->setPlayhead(position);
    auto clock = [](double s) {
        // Negative times show as 0 and fractions are dropped. 125.7 s gives "2:05".
        const int t = int(std::max(0.0, s));
        return QStringLiteral("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QLatin1Char('0'));
    };
    m_time->setText(QStringLiteral("%1 / %2").arg(clock(position), clock(length)));
}

void MusicPlayerViewController::play()
{
    view();
    // Unlike pause(), this does not check m_playing, so every call notifies the delegate again.
    m_playing = true;
    m_ticker->start();
    if (m_delegate)
        m_delegate->playerDidStartPlaying(this);
    refreshButtons();
}

void MusicPlayerViewController::pause()
{
    // pause() does nothing when already paused, so stop() and doneTrim() can call it without a
    // duplicate notification.
    if (!m_playing)
        return;
    m_playing = false;
    m_ticker->stop();
    if (m_delegate)
        m_delegate->playerDidStopPlaying(this);
    if (isViewLoaded())
        refreshButtons();
}

void MusicPlayerViewController::stop() { pause(); }

void MusicPlayerViewController::togglePlay()
{
    if (m_playing)
        pause();
    else
        play();
}

void MusicPlayerViewController::playTrack(int track, double position)
{
    view();
    // The delegate reloads its player even for the same track: playing from
    // the start after a track ended needs a fresh one.
    m_track = track;
    if (m_delegate)
        m_delegate->playerDidChangeTrack(this, track);
    reloadData();
    // The seek comes after the reload so the position refers to the new track.
    seekTo(position);
    play();
}

void MusicPlayerViewController::next()
{
    const int count = numberOfTracks();
    if (count <= 0)
        return;
    // The playing state is carried across the change: play() is called again only if it was
    // playing before.
    const bool wasPlaying = m_playing;
    int target = m_track + 1;
    // Next wraps to the first track. With 3 tracks, index 2 goes to 0. Only the chosen index is
    // reported to the delegate.
    if (target >= count)
        target = 0;
    m_track = target;
    if (m_delegate)
        m_delegate->playerDidChangeTrack(this, target);
    reloadData();
    if (wasPlaying)
        play();
}

void MusicPlayerViewController::previous()
{
    const int count = numberOfTracks();
    if (count <= 0)
        return;
    const bool wasPlaying = m_playing;
    // Previous wraps the other way: index 0 goes to count - 1.
    m_track = m_track > 0 ? m_track - 1 : count - 1;
    if (m_delegate)
        m_delegate->playerDidChangeTrack(this, m_track);
    reloadData();
    if (wasPlaying)
        play();
}

void MusicPlayerViewController::seekTo(double seconds)
{
    if (m_delegate)
        m_delegate->playerDidSeekToPosition(this, seconds);
    // The displayed position is read back from the data source, so it shows what the delegate
    // actually did.
    refreshPosition();
}

void MusicPlayerViewController::setShuffle(bool on)
{
    m_shuffle = on;
    if (m_delegate)
        m_delegate->playerDidChangeShuffleMode(this, on);
    if (isViewLoaded())
        refreshButtons();
}

void MusicPlayerViewController::setRepeatMode(int mode)
{
    m_repeat = mode;
    if (m_delegate)
        m_delegate->playerDidChangeRepeatMode(this, mode);
    if (isViewLoaded())
        refreshButtons();
}

void MusicPlayerViewController::cycleRepeatMode()
{
    // Cycles Default/None to All, All to One, and anything else to None.
    switch (m_repeat) {
    case RepeatDefault:
    case RepeatNone:
        setRepeatMode(RepeatAll);
        break;
    case RepeatAll:
        setRepeatMode(RepeatOne);
        break;
    default:
        setRepeatMode(RepeatNone);
        break;
    }
}

void MusicPlayerViewController::enterTrimMode()
{
    view();
    // Entering trim mode does nothing when already editing, when there are no tracks, or when the
    // delegate refuses.
    if (m_editing || numberOfTracks() <= 0 || (m_delegate && !m_delegate->playerCanEdit(this)))
        return;
    m_editing = true;
    const double position = m_dataSource->currentPlaybackPosition(this);
    m_trim->setLength(m_dataSource->lengthForTrack(this, m_track));
    m_trim->setUpper(m_trim->length());
    // The selection starts at the current playback position and runs to the end of the track.
    m_trim->setLower(position);
    m_trim->setPlayhead(position);
    // Trimming plays the track straight through.
    if (m_repeat != RepeatDefault && m_repeat != RepeatNone)
        cycleRepeatMode();
    refreshButtons();
    refreshTrackLabel();
}

void MusicPlayerViewController::cancelTrim()
{
    if (!m_editing)
        return;
    m_editing = false;
    const double length = m_trim->length();
    // Leaving trim mode puts the progress slider at the start marker's fraction (30 of 120 s gives
    // 250) without seeking.
    m_progress->setValue(length > 0 ? int(m_trim->lower() / length * 1000) : 0);
    refreshButtons();
    refreshTrackLabel();
}

void MusicPlayerViewController::doneTrim()
{
    if (!m_editing)
        return;
    // The markers are read first. Trim mode is then left and playback paused before the delegate
    // receives the cut.
    const double start = m_trim->lower(), end = m_trim->upper();
    cancelTrim();
    pause();
    if (m_delegate)
        m_delegate->playerDidSaveCut(this, start, end);
}
