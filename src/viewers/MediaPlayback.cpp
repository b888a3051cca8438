/*
 * Builds what the playback screens need and presents them: video buffering parameters chosen by
 * file extension and device idiom, an audio play list filtered from a browser listing, and the one
 * shared music player fed by a new LocalMusicPlayerProvider. presentMusicPlayer stops any current
 * track and presents the shared screen only if it is not already up. It then replaces the module's
 * provider, wires it in as data source and delegate, and reloads and plays. The provider is
 * parented to the application object and held through a guarded pointer, so provider() answers
 * null before the first opening and after the provider is destroyed.
 */
#include "MediaPlayback.h"

#include "LocalMusicPlayerProvider.h"

#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/videoplayer/VideoPlayerViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UTType.h"
#include "platform/foundation/UserDefaults.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/PreferenceKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Guarded pointer: it turns null when the provider is destroyed, so the delete in
// presentMusicPlayer gets either the live provider or null, and deleting null does nothing.
QPointer<LocalMusicPlayerProvider> g_provider;

// Only the lower-cased suffix of the URL's path is checked, never the file's bytes: "Song.MP3" and
// "song.mp3" both look up "mp3".
bool isAudio(const QUrl &url)
{
    const QString ext = QFileInfo(url.path()).suffix().toLower();
    return platform::UTType::typeSetForExtension(ext).contains(QStringLiteral("public.audio"));
}

// Resolves a relative path against the current directory and drops ".", ".." and doubled
// separators, so "/m/a/../b/" and "/m/b" compare equal.
QString cleanFolder(const QString &path) { return QDir::cleanPath(QDir(path).absolutePath()); }

} // namespace

platform::VideoPlayer::Parameters MediaPlayback::videoParameters(const QString &path)
{
    platform::VideoPlayer::Parameters p;
    p.minBufferedDuration = 1.0;
    p.maxBufferedDuration = 2.0;
    // Exactly "wmv": "WMV" keeps the usual minimum.
    if (QFileInfo(path).suffix() == QLatin1String("wmv"))
        p.minBufferedDuration = 5.0;
    p.deinterlace = platform::Device::idiom() == platform::Device::Idiom::Pad;
    return p;
}

// On failure the new screen is scheduled for deletion and null comes back, so the caller never
// holds a screen that was not presented.
VideoPlayerViewController *MediaPlayback::presentVideoPlayer(const QString &path, platform::ViewController *presenter)
{
    auto *screen = new VideoPlayerViewController(path, videoParameters(path));
    if (!presenter || !presenter->present(screen, true)) {
        screen->deleteLater();
        return nullptr;
    }
    return screen;
}

QList<QUrl> MediaPlayback::audioPlaylist(const QList<QUrl> &listing, const QUrl &tapped, const QString &browserFolder,
                                         bool playAll, int *selected)
{
    // For example, a tapped "/m/b/x.mp3" with browser folder "/m/a/../b" plays the whole folder; a
    // file from another folder plays alone.
    const bool all = playAll && !browserFolder.isEmpty()
                     && cleanFolder(QFileInfo(tapped.toLocalFile()).absolutePath()) == cleanFolder(browserFolder);
    QList<QUrl> list;
    if (all) {
        // The tapped file is sound whatever its name says (an Ogg Vorbis
        // file, an M4A named .mp4): it keeps its place in the list.
        for (const QUrl &url : listing)
            if (isAudio(url) || QDir::cleanPath(url.toLocalFile()) == QDir::cleanPath(tapped.toLocalFile()))
                list << url;
    }
    if (list.isEmpty())
        list << tapped;
    // If the tapped file is not among the list's entries, the index stays 0, the list's first
    // entry.
    int index = 0;
    for (int i = 0; i < list.size(); ++i)
        if (QDir::cleanPath(list[i].toLocalFile()) == QDir::cleanPath(tapped.toLocalFile())) {
            index = i;
            break;
        }
    if (selected)
        *selected = index;
    return list;
}

MusicPlayerViewController *MediaPlayback::presentMusicPlayer(const QList<QUrl> &playlist, int selected,
                                                             const QString &folderPath,
                                                             platform::ViewController *presenter, BackAction back)
{
    MusicPlayerViewController *player = MusicPlayerViewController::shared();
    // `back` is captured by value, and the shared screen and the ContinuePlay preference are read
    // when the player closes, not when it opens.
    player->setBackAction([back] {
        MusicPlayerViewController *shared = MusicPlayerViewController::shared();
        if (back == BackAction::Browser
            && !platform::UserDefaults::standard().boolForKey(Pref::ContinuePlay))
            shared->stop();
        if (platform::ViewController *presenting = shared->presentingViewController())
            presenting->dismiss(true);
    });
    if (player->isPlaying())
        player->stop();
    player->setHidesNextPreviousAtEnds(true);
    // When the presentation fails, null comes back before the provider is replaced, so the
    // previous provider keeps feeding the screen.
    if (player->presentingViewController() == nullptr && (!presenter || !presenter->present(player, true)))
        return nullptr;

    std::vector<AudioFileItem> items;
    items.reserve(size_t(playlist.size()));
    for (const QUrl &url : playlist)
        items.emplace_back(url);
    // The previous provider goes; the new one feeds the shared screen.
    delete g_provider.data();
    auto *provider = new LocalMusicPlayerProvider(std::move(items), folderPath, selected, qApp);
    g_provider = provider;
    // Data source and delegate are set before the track is chosen and the data reloaded, so the
    // screen asks the new provider and not the deleted one.
    player->setDataSource(provider);
    player->setDelegate(provider);
    provider->setController(player);
    player->setCurrentTrack(selected);
    player->reloadData();
    player->play();
    return player;
}

bool MediaPlayback::showMusicPlayer(platform::ViewController *presenter)
{
    MusicPlayerViewController *player = MusicPlayerViewController::shared();
    if (!player->isPlaying() || player->presentingViewController() || !presenter)
        return false;
    return presenter->present(player, true);
}

LocalMusicPlayerProvider *MediaPlayback::provider() { return g_provider; }
