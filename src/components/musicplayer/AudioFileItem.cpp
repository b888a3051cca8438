/*
 * Reads the file's tags when constructed and on each reloadTags() call, replacing every cached
 * value each time.
 */
#include "AudioFileItem.h"

#include "platform/media/MediaTags.h"

#include <QFileInfo>

AudioFileItem::AudioFileItem(const QUrl &fileUrl) : m_url(fileUrl) { reloadTags(); }

void AudioFileItem::reloadTags()
{
    const platform::MediaTags tags = platform::MediaTags::read(path());
    // With no title tag, the file name minus its last suffix is used. "My Song.live.mp3" gives "My
    // Song.live".
    m_title = tags.title.isEmpty() ? QFileInfo(path()).completeBaseName() : tags.title;
    m_artist = tags.artist;
    m_album = tags.album;
    m_duration = std::max(0.0, tags.duration);
    m_cover = tags.artwork;
}
