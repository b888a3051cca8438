#pragma once

#include "platform/media/VideoPlayer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace platform {
class ViewController;
}
class LocalMusicPlayerProvider;
class MusicPlayerViewController;
class VideoPlayerViewController;

/*
 * How the browsers and the media activities open audio and video: the video
 * player with its buffering parameters, and the one shared music player with
 * a play list. The provider of the last opening is kept here (it replaces
 * the previous one). Main thread only.
 */
class MediaPlayback {
public:
    // Who closes the music player: a browser stops the music unless
    // "continuePlay" is on; an activity leaves it playing.
    enum class BackAction { Browser, Activity };

    // Minimum 1.0 s and maximum 2.0 s buffered; a path whose extension is
    // exactly "wmv" needs 5.0 s first. No deinterlacing on a phone (or when
    // the idiom is unknown).
    static platform::VideoPlayer::Parameters videoParameters(const QString &path);
    // Presents the video player for `path` over `presenter`, full screen with
    // a cross-dissolve; nothing when it cannot be presented.
    static VideoPlayerViewController *presentVideoPlayer(const QString &path, platform::ViewController *presenter);

    // The play list for a tapped audio file `tapped` of a browser showing
    // `browserFolder` with `listing` (its entries in listing order): all its
    // audio files (and the tapped one, whatever its type) when `playAll` is
    // on and the file lies in that folder, else the file alone. `selected` receives the index of the tapped file.
    static QList<QUrl> audioPlaylist(const QList<QUrl> &listing, const QUrl &tapped, const QString &browserFolder,
                                     bool playAll, int *selected);
    // Plays `playlist` from `selected` in the shared music player presented
    // over `presenter` (full screen, cross-dissolve); `folderPath` is the
    // folder the list came from. Answers the player.
    static MusicPlayerViewController *presentMusicPlayer(const QList<QUrl> &playlist, int selected,
                                                         const QString &folderPath, platform::ViewController *presenter,
                                                         BackAction back = BackAction::Browser);
    // Presents the shared player again while it plays; false otherwise.
    static bool showMusicPlayer(platform::ViewController *presenter);
    // The provider of the last opening (none before the first).
    static LocalMusicPlayerProvider *provider();
};
