#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>

namespace platform {

// One song of the music library. A song listed in a play list but missing
// from the disk has no asset URL ("not stored on this device").
struct MediaItem {
    QUrl assetURL;
    QString title;
    QString artist;
    QString album;
    double duration = -1;
    bool hasAsset() const { return assetURL.isValid() && !assetURL.isEmpty(); }
};

/*
 * The music library: the audio files under the user's Music folder (XDG
 * Music) and its sub-folders, described by their tags, plus the entries of
 * the play lists (.m3u) there whose files are missing. Symbolic links are
 * not followed; the walk stops at MaxSongs files and MaxDepth folders down.
 * Reading tags opens every file: call it off the main thread.
 */
class MediaLibrary {
public:
    static constexpr int MaxSongs = 20000;
    static constexpr int MaxDepth = 24;

    // The Music folder; a folder set here wins (tests, other installs).
    static QString musicFolder();
    static void setMusicFolder(const QString &path);

    // Songs in title order (case-insensitive), then by path.
    static QList<MediaItem> songs(Error *error = nullptr, const std::atomic<bool> *cancel = nullptr);
    // The entries of one .m3u file, in its order; missing files have no asset URL.
    static QList<MediaItem> playlistEntries(const QString &m3uPath);
};

} // namespace platform
