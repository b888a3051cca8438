#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

// One track of the music player: a file and what its tags say. Made from a
// file URL; reloadTags() reads the file again (after it was replaced).
class AudioFileItem {
public:
    explicit AudioFileItem(const QUrl &fileUrl);

    QUrl fileURL() const { return m_url; }
    QString path() const { return m_url.toLocalFile(); }
    // The title tag, or the file name without extension.
    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QString album() const { return m_album; }
    double duration() const { return m_duration; }
    QImage coverImage() const { return m_cover; }
    void reloadTags();

private:
    QUrl m_url;
    QString m_title;
    QString m_artist;
    QString m_album;
    double m_duration = 0;
    QImage m_cover;
};
