#pragma once

#include "MusicPlayerInterfaces.h"

#include "platform/ui/ViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QToolButton;
class QTimer;
class TrimRangeSlider;

/*
 * The music player screen: artwork, title, artist and album of the current
 * track, a seek bar, play/pause, previous/next, shuffle and repeat, a back
 * button, "Track n of m" and a trim mode. It plays nothing itself: it asks
 * its data source what to show and tells its delegate what the person did.
 *
 * Trim mode puts a range slider (start and end markers and a playhead over
 * the track's waveform) in place of the seek bar and shows the length of the
 * selection, "(Ringtone)" when it is 40 seconds or less; "Done" hands the
 * markers to the delegate. One shared instance serves the whole app.
 */
class MusicPlayerViewController : public platform::ViewController {
    Q_OBJECT
public:
    enum RepeatMode { RepeatDefault = 0, RepeatNone = 1, RepeatOne = 2, RepeatAll = 3 };
    static constexpr double RingtoneMaximum = 40.0;

    static MusicPlayerViewController *shared();
    explicit MusicPlayerViewController(QObject *parent = nullptr);
    ~MusicPlayerViewController() override;

    // Not owned.
    void setDataSource(MusicPlayerDataSource *source) { m_dataSource = source; }
    MusicPlayerDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(MusicPlayerDelegate *delegate) { m_delegate = delegate; }
    MusicPlayerDelegate *delegate() const { return m_delegate; }

    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }
    bool hasBackAction() const { return bool(m_backAction); }
    void goBack();
    void setHidesNextPreviousAtEnds(bool hides);

    int currentTrack() const { return m_track; }
    // Selects a track without telling the delegate (before reloadData()).
    void setCurrentTrack(int track) { m_track = track; }
    void reloadData();
    // Shows the current track again (its length may have changed).
    void reloadCurrentTrack() { reloadData(); }
    int numberOfTracks() const;

    void play();
    void pause();
    void stop();
    void togglePlay();
    bool isPlaying() const { return m_playing; }
    // Moves to `track` (telling the delegate), seeks to `position` and plays.
    void playTrack(int track, double position = 0);
    void next();
    void previous();
    void seekTo(double seconds);

    bool shuffle() const { return m_shuffle; }
    void setShuffle(bool on);
    int repeatMode() const { return m_repeat; }
    void setRepeatMode(int mode);
    // What the repeat button does: default/none -> all -> one -> none.
    void cycleRepeatMode();

    bool isEditing() const { return m_editing; }
    void enterTrimMode();
    void cancelTrim();
    void doneTrim();
    TrimRangeSlider *trimSlider();

    // The line under the title: "Track n of m", or the selected length in trim mode.
    QString trackLabelText() const;
    static QString formattedDurationMili(double seconds);
    static QString selectedLengthText(double seconds);

    // Parts a person touches (load the view).
    QToolButton *nextButton() const { return m_next; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *editButton() const { return m_edit; }
    QToolButton *shuffleButton() const { return m_shuffleButton; }
    QToolButton *repeatButton() const { return m_repeatButton; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *cancelTrimButton() const { return m_cancelTrim; }
    QToolButton *doneTrimButton() const { return m_doneTrim; }
    QSlider *progressSlider() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *titleLabel() const { return m_title; }
    void setStatusText(const QString &text);

protected:
    QWidget *loadView() override;

private:
    void refreshPosition();
    void refreshButtons();
    void refreshTrackLabel();
    void loadWaveform();

    MusicPlayerDataSource *m_dataSource = nullptr;
    MusicPlayerDelegate *m_delegate = nullptr;
    std::function<void()> m_backAction;
    int m_track = 0;
    bool m_playing = false;
    bool m_shuffle = false;
    int m_repeat = RepeatDefault;
    bool m_editing = false;
    bool m_hidesAtEnds = true;
    quint64 m_waveformRequest = 0;

    QLabel *m_artwork = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_artist = nullptr;
    QLabel *m_album = nullptr;
    QLabel *m_trackLabel = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_status = nullptr;
    QSlider *m_progress = nullptr;
    TrimRangeSlider *m_trim = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_cancelTrim = nullptr;
    QToolButton *m_doneTrim = nullptr;
    QToolButton *m_playButton = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_shuffleButton = nullptr;
    QToolButton *m_repeatButton = nullptr;
    QTimer *m_ticker = nullptr;
};
