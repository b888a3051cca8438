#pragma once

#include <QImage>
#include <QString>

#include <functional>

class MusicPlayerViewController;

// What the music player shows comes from its data source; what a person does
// goes to its delegate. Both run on the main thread.
class MusicPlayerDataSource {
public:
    virtual ~MusicPlayerDataSource() = default;
    virtual QString albumForTrack(MusicPlayerViewController *player, int track) = 0;
    virtual QString artistForTrack(MusicPlayerViewController *player, int track) = 0;
    virtual QString titleForTrack(MusicPlayerViewController *player, int track) = 0;
    virtual double lengthForTrack(MusicPlayerViewController *player, int track) = 0;
    // -1 when there is no play list.
    virtual int numberOfTracks(MusicPlayerViewController *player) = 0;
    // Hands the picture to `receive` (at once or later).
    virtual void artworkForTrack(MusicPlayerViewController *player, int track,
                                 std::function<void(const QImage &)> receive) = 0;
    virtual double currentPlaybackPosition(MusicPlayerViewController *player) = 0;
    // The file of a track, for drawing its waveform; empty when none.
    virtual QString filePathForTrack(MusicPlayerViewController *player, int track) = 0;
};

class MusicPlayerDelegate {
public:
    virtual ~MusicPlayerDelegate() = default;
    virtual void playerDidStartPlaying(MusicPlayerViewController *player) = 0;
    virtual void playerDidStopPlaying(MusicPlayerViewController *player) = 0;
    virtual void playerDidSeekToPosition(MusicPlayerViewController *player, double position) = 0;
    virtual void playerDidChangeTrack(MusicPlayerViewController *player, int track) = 0;
    virtual void playerDidChangeShuffleMode(MusicPlayerViewController *, bool) {}
    virtual void playerDidChangeRepeatMode(MusicPlayerViewController *, int) {}
    virtual bool playerCanEdit(MusicPlayerViewController *) { return true; }
    virtual void playerEditBeganDrag(MusicPlayerViewController *player) = 0;
    virtual void playerEditEndedDrag(MusicPlayerViewController *player) = 0;
    // "Done" in trim mode with the two marker positions, in seconds.
    virtual void playerDidSaveCut(MusicPlayerViewController *player, double start, double end) = 0;
};
