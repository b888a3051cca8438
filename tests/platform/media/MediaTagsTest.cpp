// What media files say about themselves: titles in every encoding ID3 tags
// use, and which streams a file holds whatever its name says.
#include "platform/media/MediaProbe.h"
#include "platform/media/MediaTags.h"

#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QStringEncoder>
#include <QtEndian>

using platform::MediaProbe;
using platform::MediaTags;

namespace {

// An ID3v2 tag of one TIT2 frame: `encoding` byte, then `text` as given.
QByteArray id3v2Title(int version, char encoding, const QByteArray &text)
{
    // The body is the encoding byte followed by the text bytes exactly as given, with no
    // terminator added.
    const QByteArray body = QByteArray(1, encoding) + text;
    QByteArray frame = "TIT2";
    // Version 2.3 sizes are plain, 2.4 "sync-safe": the same below 128.
    EXPECT_LT(body.size(), 128);
    char size[4];
    qToBigEndian(quint32(body.size()), size);
    // Frame layout: the four-letter id, a 4-byte big-endian body size, two zero flag bytes, then
    // the body.
    frame += QByteArray(size, 4) + QByteArray(2, '\0') + body;
    // Tag header: ID3, the major version byte, a zero revision and a zero flags byte, followed by
    // the big-endian size of everything after the 10-byte header.
    QByteArray tag = QByteArray("ID3") + char(version) + QByteArray(2, '\0');
    qToBigEndian(quint32(frame.size()), size); // below 128 as well
    return tag + QByteArray(size, 4) + frame;
}

// The 128-byte ID3v1 tag at a file's end: fixed fields of raw Latin-1.
QByteArray id3v1(const QByteArray &title, const QByteArray &artist)
{
    // Each field is cut to its width and padded with zero bytes, so a long title is truncated and
    // never shifts the later fields.
    auto field = [](const QByteArray &text, int size) { return text.left(size).leftJustified(size, '\0'); };
    // 3 + 3×30 + 4 + 30 + 1 = 128 bytes: the marker, then title, artist and album, the year, a
    // zeroed comment and a final genre byte.
    return "TAG" + field(title, 30) + field(artist, 30) + field("Album", 30) + "2001" + QByteArray(30, '\0') +
        QByteArray(1, char(0xff));
}

QByteArray utf16(const QString &text, QStringConverter::Encoding encoding, bool bom)
{
    // With WriteBom the output starts with a byte-order mark in the chosen byte order; without it
    // the bytes are bare.
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

} // namespace

class MediaTagsTest : public TestHome {
protected:
    // A second of MP3 without any tag.
    QByteArray plainMp3()
    {
        const QString path = docPath(QStringLiteral("plain.mp3"));
        QDir().mkpath(documents());
        // Generated only when the file is not already there. The options leave out both ID3
        // versions, all metadata and the Xing header, so the only tags in the file are those a
        // test adds.
        if (!QFile::exists(path)) {
            QString log;
            EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", "-id3v2_version", "0",
                                   "-write_id3v1", "0", "-map_metadata", "-1", "-write_xing", "0", path},
                                  &log))
                << log.toStdString();
        }
        return readFile(path);
    }
};

TEST_F(MediaTagsTest, TitlesDecodeInEveryEncodingTheTagsUse)
{
    const QString latin = QStringLiteral("Vieux caf\u00e9");
    // Mixes Latin-1, CJK ideographs and a code point above U+FFFF, which UTF-16 must write as a
    // surrogate pair, so only the Unicode encodings can hold this title.
    const QString wide = QStringLiteral("Vieux caf\u00e9 \u6771\u4eac \U0001F3B5");
    const QByteArray audio = plainMp3();
    ASSERT_FALSE(audio.isEmpty());
    // Encoding bytes follow ID3v2: 0 is ISO-8859-1, 1 is UTF-16 with a byte-order mark, 2 is
    // UTF-16 big-endian without one, and 3 is UTF-8. ID3v1 has no encoding byte and is read as
    // Latin-1.
    const struct {
        const char *name;
        QByteArray before; // tag bytes in front of the sound
        QByteArray after;  // and after it
        QString title;
        QString artist;
    } cases[] = {
        {"ID3v1, Latin-1",
         {},
         id3v1(latin.toLatin1(), "Artiste \xe9t\xe9"),
         latin,
         QStringLiteral("Artiste \u00e9t\u00e9")},
        {"ID3v1, plain ASCII",
         {},
         id3v1("Plain Title", "Someone"),
         QStringLiteral("Plain Title"),
         QStringLiteral("Someone")},
        {"ID3v2.3, ISO-8859-1", id3v2Title(3, 0, latin.toLatin1()), {}, latin, {}},
        {"ID3v2.3, UTF-16 little-endian with BOM",
         id3v2Title(3, 1, utf16(wide, QStringConverter::Utf16LE, true)),
         {},
         wide,
         {}},
        {"ID3v2.3, UTF-16 big-endian with BOM",
         id3v2Title(3, 1, utf16(wide, QStringConverter::Utf16BE, true)),
         {},
         wide,
         {}},
        {"ID3v2.4, UTF-16BE without BOM",
         id3v2Title(4, 2, utf16(wide, QStringConverter::Utf16BE, false)),
         {},
         wide,
         {}},
        {"ID3v2.4, UTF-8", id3v2Title(4, 3, wide.toUtf8()), {}, wide, {}},
        {"ID3v2 wins over ID3v1", id3v2Title(4, 3, wide.toUtf8()), id3v1("Old Title", "Someone"), wide, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case wraps its tag bytes around the same untagged audio under one file name. The
        // artist is compared only when a case gives one.
        const QString path = makeFile(QStringLiteral("tagged.mp3"), c.before + audio + c.after);
        platform::Error error;
        const MediaTags tags = MediaTags::read(path, &error);
        EXPECT_FALSE(error) << error.description.toStdString();
        EXPECT_EQ(tags.title, c.title);
        if (!c.artist.isEmpty()) {
            EXPECT_EQ(tags.artist, c.artist);
        }
        // No replacement character means every byte was decoded in the intended encoding rather
        // than patched over.
        EXPECT_FALSE(tags.title.contains(QChar::ReplacementCharacter));
        // The tags must not change the measured length of the one-second sound.
        EXPECT_NEAR(tags.duration, 1.0, 0.2);
    }
}

TEST_F(MediaTagsTest, StreamsDecideWhetherAFileIsSoundOnly)
{
    QDir().mkpath(documents());
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=330:duration=1"};
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=s=32x24:r=10:d=1"};
    // Several containers often used for video here hold only sound, so the verdict must come from
    // the streams found, not from the file name.
    const struct {
        const char *name;
        QStringList arguments; // inputs and codecs for ffmpeg
        bool video;
        bool audio;
    } cases[] = {
        {"vorbis.ogg", tone + QStringList{"-c:a", "libvorbis"}, false, true},
        {"theora.ogg", picture + tone + QStringList{"-c:v", "libtheora", "-c:a", "libvorbis"}, true, true},
        {"aac.mp4", tone + QStringList{"-c:a", "aac"}, false, true},
        {"aac.m4a", tone + QStringList{"-c:a", "aac"}, false, true},
        {"vorbis.mkv", tone + QStringList{"-c:a", "libvorbis"}, false, true},
        {"opus.webm", tone + QStringList{"-c:a", "libopus"}, false, true},
        {"silent.mkv", picture + QStringList{"-c:v", "mpeg4"}, true, false},
        {"clip.mp4", picture + tone + QStringList{"-c:v", "mpeg4", "-c:a", "aac"}, true, true},
        // Cover art is a picture stream, not a video.
        {"cover.mp4",
         tone +
             QStringList{"-f", "lavfi", "-i", "color=c=red:s=16x16:d=1", "-frames:v", "1", "-map", "0:a", "-map", "1:v",
                         "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic"},
         false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = docPath(QString::fromLatin1(c.name));
        QString log;
        ASSERT_TRUE(runFfmpeg(c.arguments + QStringList{"-shortest", path}, &log)) << log.toStdString();
        // readable, video and audio are judged separately, and sound only means audio without
        // video.
        const MediaProbe streams = MediaProbe::probe(path);
        EXPECT_TRUE(streams.readable) << streams.error.description.toStdString();
        EXPECT_EQ(streams.video, c.video);
        EXPECT_EQ(streams.audio, c.audio);
        EXPECT_EQ(streams.isAudioOnly(), !c.video && c.audio);
    }

    // What cannot be read says why and is never sound only.
    for (const QString &path :
         {makeFile(QStringLiteral("junk.mp4"), QByteArray(4096, 'j')), makeFile(QStringLiteral("empty.ogg"), {}),
          docPath(QStringLiteral("missing.mkv")), makeFolder(QStringLiteral("folder.mp4"))}) {
        // Random bytes, an empty file, a missing path and a folder with a media extension must
        // each probe as unreadable, give a reason, and never count as sound only.
        SCOPED_TRACE(path.toStdString());
        const MediaProbe streams = MediaProbe::probe(path);
        EXPECT_FALSE(streams.isAudioOnly());
        EXPECT_FALSE(streams.readable);
        EXPECT_FALSE(streams.error.description.isEmpty());
    }
}
