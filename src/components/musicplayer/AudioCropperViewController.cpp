/*
 * Runs the crop screen for one sound file. The first view() call builds the widgets, reads the
 * file's duration to size a TrimRangeSlider, and computes waveform peaks on a background queue.
 * playSelection() creates an AudioPlayer lazily and polls it with a timer so playback stops at the
 * upper marker. done() starts an asynchronous export of the marked range into a new M4A file in
 * the temporary folder. finishExport(), run back on the main thread, releases the session and
 * reports through exportEnded and the delegate. QPointer guards make late background callbacks do
 * nothing once the controller is gone.
 */
#include "AudioCropperViewController.h"

#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/musicplayer/TrimRangeSlider.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MediaTags.h"
#include "platform/media/Waveform.h"
#include "platform/ui/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

AudioCropperViewController::AudioCropperViewController(const QString &path, QObject *parent)
    : platform::ViewController(parent), m_path(path)
{
    setTitle(QStringLiteral("Edit"));
}

AudioCropperViewController::~AudioCropperViewController() = default;

TrimRangeSlider *AudioCropperViewController::slider()
{
    // Calling view() builds the widgets when needed, so callers get a non-null slider even before
    // the screen is shown.
    view();
    return m_slider;
}

// m_status is null until loadView() runs, so this returns an empty string before then.
QString AudioCropperViewController::statusText() const { return m_status ? m_status->text() : QString(); }

QWidget *AudioCropperViewController::loadView()
{
    auto *view = new QWidget;
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget{background:@background;color:@primaryText;}"
                                                          "QToolButton{color:@tint;border:none;padding:6px;}"));
    auto *layout = new QVBoxLayout(view);
    auto *bar = new QHBoxLayout;
    auto *cancelButton = new QToolButton(view);
    cancelButton->setText(QStringLiteral("Cancel"));
    connect(cancelButton, &QToolButton::clicked, this, &AudioCropperViewController::cancel);
    m_done = new QToolButton(view);
    m_done->setText(QStringLiteral("Done"));
    connect(m_done, &QToolButton::clicked, this, &AudioCropperViewController::done);
    auto *title = new QLabel(QFileInfo(m_path).fileName(), view);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(cancelButton);
    bar->addWidget(title, 1);
    bar->addWidget(m_done);
    layout->addLayout(bar);
    layout->addStretch();
    m_slider = new TrimRangeSlider(view);
    layout->addWidget(m_slider);
    m_length = new QLabel(view);
    m_length->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_length);
    m_play = new QToolButton(view);
    m_play->setText(QStringLiteral("Play Selection"));
    connect(m_play, &QToolButton::clicked, this, &AudioCropperViewController::playSelection);
    layout->addWidget(m_play, 0, Qt::AlignHCenter);
    m_status = new QLabel(view);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    layout->addStretch();

    const platform::MediaTags tags = platform::MediaTags::read(m_path);
    // A negative duration becomes 0 so the slider length stays valid. Setting the upper marker to
    // the length selects the whole file at first.
    m_slider->setLength(std::max(0.0, tags.duration));
    m_slider->setUpper(m_slider->length());
    // Shows the selected span. Markers at 2.5 and 10 give 7.5 s, shown as "0:07:500".
    auto refresh = [this] {
        m_length->setText(MusicPlayerViewController::formattedDurationMili(m_slider->upper() - m_slider->lower()));
    };
    connect(m_slider, &TrimRangeSlider::lowerMoved, this, refresh);
    connect(m_slider, &TrimRangeSlider::upperMoved, this, refresh);
    refresh();
    // With no positive duration, the screen still shows but Done and Play are disabled, so nothing
    // tries to play or export an empty range.
    if (tags.duration <= 0) {
        m_status->setText(QStringLiteral("This file holds no sound that can be cropped."));
        m_done->setEnabled(false);
        m_play->setEnabled(false);
    }
    // The worker gets a QPointer and a copy of the path rather than touching members, since the
    // controller may be destroyed while peaks are computed.
    QPointer<AudioCropperViewController> self(this);
    const QString path = m_path;
    platform::Dispatch::global([self, path] {
        auto peaks = platform::Waveform::peaks(path, 400);
        platform::Dispatch::main([self, peaks = std::move(peaks)] {
            // The slider is only touched on the main thread, and only if the controller still
            // exists.
            if (self && self->m_slider)
                self->m_slider->setWaveform(peaks);
        });
    });
    return view;
}

void AudioCropperViewController::playSelection()
{
    view();
    // A press while playing acts as pause and restores the button label.
    if (m_player && m_player->isPlaying()) {
        m_player->pause();
        m_play->setText(QStringLiteral("Play Selection"));
        return;
    }
    platform::Error error;
    // The player is created once and reused for later presses.
    if (!m_player)
        m_player = platform::AudioPlayer::create(m_path, &error);
    if (!m_player) {
        m_status->setText(error.description);
        return;
    }
    // Each play starts again from the lower marker, not from where the last one paused.
    m_player->setCurrentTime(m_slider->lower());
    m_player->play();
    m_play->setText(QStringLiteral("Stop"));
    // Playback is started even without an output device; the status explains why nothing is heard.
    if (!m_player->hasOutputDevice())
        m_status->setText(m_player->outputDescription());
    // Stop at the end marker.
    auto *watch = new QTimer(m_player.get());
    watch->setInterval(50);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        // Polling ends either when playback stops on its own or when it reaches the upper marker;
        // otherwise the playhead follows the current time.
        if (!m_player->isPlaying() || m_player->currentTime() >= m_slider->upper()) {
            m_player->pause();
            m_play->setText(QStringLiteral("Play Selection"));
            watch->deleteLater();
        } else {
            m_slider->setPlayhead(m_player->currentTime());
        }
    });
    watch->start();
}

void AudioCropperViewController::done()
{
    view();
    // A press while an export is running is ignored; m_export is only reset in finishExport().
    if (m_export)
        return;
    if (m_player)
        m_player->pause();
    // The name joins the source's base name with the first eight characters of a new UUID, so
    // repeated crops of one file get distinct names.
    const QString output = QDir(platform::AppHome::temporaryDirectory())
                               .filePath(QStringLiteral("%1 cropped %2.m4a")
                                             .arg(QFileInfo(m_path).completeBaseName(),
                                                  QUuid::createUuid().toString(QUuid::Id128).left(8)));
    // The temporary folder is created before the session is told to write into it.
    QDir().mkpath(platform::AppHome::temporaryDirectory());
    m_export = std::make_unique<platform::AssetExportSession>(m_path, platform::AssetExportSession::Preset::AppleM4A);
    m_export->setOutputPath(output);
    m_export->setTimeRange(m_slider->lower(), m_slider->upper());
    m_done->setEnabled(false);
    m_status->setText(QStringLiteral("Cropping…"));
    QPointer<AudioCropperViewController> self(this);
    // The completion callback gets a raw session pointer. m_export keeps the session alive until
    // finishExport() resets it, which happens only after this callback hands back to the main
    // thread.
    platform::AssetExportSession *session = m_export.get();
    m_export->exportAsynchronously([self, session, output] {
        // Status and error are read inside the completion callback and passed by value to the main
        // thread.
        const bool ok = session->status() == platform::AssetExportSession::Status::Completed;
        const QString message = session->error().description;
        platform::Dispatch::main([self, ok, output, message] {
            if (self)
                self->finishExport(ok, output, message);
        });
    });
}

void AudioCropperViewController::finishExport(bool ok, const QString &output, const QString &message)
{
    // Waits for the session before destroying it, so reset() does not tear down a session that is
    // still finishing.
    m_export->waitUntilFinished();
    m_export.reset();
    m_done->setEnabled(true);
    // On failure, Done has already been re-enabled so the user can retry. The delegate is not
    // told; only exportEnded(false) fires.
    if (!ok) {
        m_status->setText(QStringLiteral("The sound could not be cropped.\n%1").arg(message));
        Q_EMIT exportEnded(false);
        return;
    }
    m_status->clear();
    Q_EMIT exportEnded(true);
    // On success, the delegate receives the new file's path; this controller does not move or
    // delete it.
    if (m_delegate)
        m_delegate->audioCropperDidFinish(this, output);
}

void AudioCropperViewController::cancel()
{
    // Playback is paused before the delegate is told, so sound does not outlive the screen.
    if (m_player)
        m_player->pause();
    if (m_delegate)
        m_delegate->audioCropperDidCancel(this);
}
