/*
 * Covers tag reading, audio playback on a silent clock, export sessions, the video player,
 * waveform peaks and the recorder, mostly with media made by ffmpeg in the test home. The fixture
 * sets the audio output variable to none so players run without a sound device. It resets the
 * silent clock rate in both set-up and tear-down, so a test that raises it cannot affect the next.
 * Export tests also require an empty temporary folder afterwards, and an Error that is false means
 * success.
 */
#include "platform/foundation/AppHome.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/MediaTags.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/Waveform.h"

#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

using platform::AssetExportSession;
using platform::AudioPlayer;
using platform::Error;
using platform::MediaTags;
using platform::VideoPlayer;

class MediaPlaybackTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // No sound device here, and none wanted: the players keep time silently.
        qputenv("BREVANE_AUDIO_OUTPUT", "none");
        AudioPlayer::setSilentClockRate(1.0);
    }
    void TearDown() override
    {
        AudioPlayer::setSilentClockRate(1.0);
        TestHome::TearDown();
    }
    // Writes a tone with fixed title, artist and album tags, plus cover art when asked, creating
    // the file's folder first. The ffmpeg log is shown only on failure.
    QString tone(const QString &name, double seconds, bool cover = false)
    {
        const QString path = docPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString log;
        EXPECT_TRUE(makeTone(path, seconds, "Song Title", "Some Artist", "An Album", cover, {}, &log))
            << log.toStdString();
        return path;
    }
    QStringList tempLeftovers() const
    {
        // Hidden files are listed too, so a dot-named temporary file left by an export is still
        // caught.
        return QDir(platform::AppHome::temporaryDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(MediaPlaybackTest, TagsAndCoverArtAreRead)
{
    const QString mp3 = tone("a.mp3", 2, true);
    Error error;
    const MediaTags tags = MediaTags::read(mp3, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(tags.title, "Song Title");
    EXPECT_EQ(tags.artist, "Some Artist");
    EXPECT_EQ(tags.album, "An Album");
    EXPECT_NEAR(tags.duration, 2.0, 0.1);
    ASSERT_FALSE(tags.artwork.isNull());
    EXPECT_EQ(dominantPrimary(centreColour(tags.artwork)), "red");

    // The same Error is reused: a non-audio file must set it and leave the tags empty.
    const MediaTags none = MediaTags::read(makeFile("notes.mp3", "not audio at all"), &error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(none.title.isEmpty());
}

TEST_F(MediaPlaybackTest, SilentClockPlaysToTheEndAndSaysThereIsNoDevice)
{
    AudioPlayer::setSilentClockRate(4.0);
    Error error;
    auto player = AudioPlayer::create(tone("b.m4a", 2), &error);
    ASSERT_TRUE(player) << error.description.toStdString();
    EXPECT_FALSE(player->hasOutputDevice());
    EXPECT_TRUE(player->outputDescription().contains("No sound output device"));
    EXPECT_NEAR(player->duration(), 2.0, 0.1);

    int finishes = 0;
    bool success = false;
    // Counts end signals and keeps the last success flag, so a repeated end shows up as a count
    // above one.
    QObject::connect(player.get(), &AudioPlayer::finishedPlaying, [&](bool ok) {
        ++finishes;
        success = ok;
    });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.5; }, 3000));
    player->pause();
    const double pausedAt = player->currentTime();
    EXPECT_FALSE(player->isPlaying());
    // A predicate that never holds just runs the event loop for 100 ms, giving a clock that kept
    // running time to move.
    waitUntil([] { return false; }, 100); // time passes while paused
    EXPECT_DOUBLE_EQ(player->currentTime(), pausedAt);

    // Seeking while paused takes effect at once, and resuming from 1.5 s leaves only the last half
    // second of the 2 s tone.
    player->setCurrentTime(1.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.5);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return finishes > 0; }, 3000));
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(success);
    EXPECT_FALSE(player->isPlaying());
    // Reaching the end stops the player and rewinds it to zero, after exactly one end signal with
    // success.
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
}

TEST_F(MediaPlaybackTest, FilesWithoutPlayableSoundAreRefused)
{
    // A text file with an audio extension, a path that does not exist and a zero-length file: each
    // must give no player and a described error.
    const QString cases[] = {makeFile("text.mp3", "hello"), docPath("missing.mp3"), makeFile("empty.m4a", {})};
    for (const QString &path : cases) {
        Error error;
        EXPECT_FALSE(AudioPlayer::create(path, &error)) << path.toStdString();
        EXPECT_TRUE(error) << path.toStdString();
        EXPECT_FALSE(error.description.isEmpty());
    }
}

TEST_F(MediaPlaybackTest, TruncatedFilePlaysWhatItHasAndEnds)
{
    AudioPlayer::setSilentClockRate(8.0);
    const QString full = tone("full.mp3", 4);
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Keeps the first half of the bytes, so the stream stops midway. Only the end signal is
    // awaited, not its success flag.
    const QByteArray half = f.read(f.size() / 2);
    const QString cut = makeFile("cut.mp3", half);
    auto player = AudioPlayer::create(cut);
    ASSERT_TRUE(player);
    bool ended = false;
    QObject::connect(player.get(), &AudioPlayer::finishedPlaying, [&](bool) { ended = true; });
    player->play();
    EXPECT_TRUE(waitUntil([&] { return ended; }, 4000));
}

TEST_F(MediaPlaybackTest, AacCutCoversTheRangeRoundedOutwardsToHundredths)
{
    const QString source = tone("long.mp3", 10);
    const QString output = docPath("cut.m4a");
    AssetExportSession session(source, AssetExportSession::Preset::AppleM4A);
    session.setOutputPath(output);
    // The start rounds down and the end rounds up, so the expected length is 5.01 − 2.00 = 3.01 s.
    session.setTimeRange(2.004, 5.001); // 2.00 .. 5.01
    bool called = false;
    session.exportAsynchronously([&] { called = true; });
    session.waitUntilFinished();
    EXPECT_TRUE(called);
    ASSERT_EQ(session.status(), AssetExportSession::Status::Completed) << session.error().description.toStdString();
    const auto probe = probeAudio(output);
    EXPECT_EQ(probe.first, "aac");
    EXPECT_NEAR(probe.second, 3.01, 0.03);
    EXPECT_EQ(MediaTags::read(output).title, "Song Title");
    EXPECT_TRUE(tempLeftovers().isEmpty()) << tempLeftovers().join(",").toStdString();
}

TEST_F(MediaPlaybackTest, FailedExportsLeaveNothingBehind)
{
    // A source that is not media, and an output that already exists.
    const QString junk = makeFile("junk.mp3", QByteArray(4096, 'x'));
    // Both the re-encoding and the pass-through preset must fail on junk input without creating
    // the output.
    for (auto preset : {AssetExportSession::Preset::AppleM4A, AssetExportSession::Preset::Passthrough}) {
        AssetExportSession session(junk, preset);
        session.setOutputPath(docPath("out.m4a"));
        session.exportSynchronously();
        EXPECT_EQ(session.status(), AssetExportSession::Status::Failed);
        EXPECT_TRUE(session.error());
        EXPECT_FALSE(QFileInfo::exists(docPath("out.m4a")));
    }
    // An output path that already exists makes the export fail, and the existing bytes stay
    // untouched.
    const QString existing = makeFile("taken.m4a", "keep me");
    AssetExportSession session(tone("t.mp3", 1), AssetExportSession::Preset::AppleM4A);
    session.setOutputPath(existing);
    session.exportSynchronously();
    EXPECT_EQ(session.status(), AssetExportSession::Status::Failed);
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_TRUE(tempLeftovers().isEmpty()) << tempLeftovers().join(",").toStdString();
}

TEST_F(MediaPlaybackTest, CancelledExportRemovesItsTemporaryFile)
{
    const QString source = tone("c.mp3", 30);
    AssetExportSession session(source, AssetExportSession::Preset::AppleM4A);
    session.setOutputPath(docPath("c.m4a"));
    // Cancelling before the export starts still ends in the Cancelled status, with neither the
    // output nor a temporary file left.
    session.cancelExport();
    session.exportSynchronously();
    EXPECT_EQ(session.status(), AssetExportSession::Status::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(docPath("c.m4a")));
    EXPECT_TRUE(tempLeftovers().isEmpty());
}

TEST_F(MediaPlaybackTest, PassThroughKeepsTheCodecInAQuickTimeFile)
{
    const QString source = tone("p.mp3", 2);
    AssetExportSession session(source, AssetExportSession::Preset::Passthrough);
    // The probe below must still report mp3, so pass-through copies the stream into the QuickTime
    // container without re-encoding.
    session.setOutputFileType(AssetExportSession::FileTypeQuickTimeMovie);
    session.setOutputPath(docPath("p.mov"));
    session.exportSynchronously();
    ASSERT_EQ(session.status(), AssetExportSession::Status::Completed) << session.error().description.toStdString();
    const auto probe = probeAudio(docPath("p.mov"));
    EXPECT_EQ(probe.first, "mp3");
    EXPECT_NEAR(probe.second, 2.0, 0.1);
}

TEST_F(MediaPlaybackTest, VideoPlayerReachesTheEndOfAClipOnTheSilentClock)
{
    const QString clip = docPath("clip.mp4");
    QString log;
    // 3 s of pictures with a sound track.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=3", "-f", "lavfi", "-i",
                           "sine=frequency=300:duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", clip},
                          &log))
        << log.toStdString();
    // Three seconds at 25 frames per second is 75 frames, and at least 70 must be counted as shown
    // or dropped. open returns an Error, so false means success.
    VideoPlayer player(clip, {1.0, 2.0, true});
    ASSERT_FALSE(player.open());
    EXPECT_TRUE(player.hasVideo());
    EXPECT_TRUE(player.hasAudio());
    EXPECT_TRUE(player.audioOutputDescription().contains("No sound output device"));
    bool done = false, ok = false;
    QObject::connect(&player, &VideoPlayer::finished, [&](bool success) {
        done = true;
        ok = success;
    });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    EXPECT_TRUE(ok);
    EXPECT_GE(player.framesShown() + player.droppedFrames(), 70);
    EXPECT_FALSE(player.currentFrame().isNull());
    EXPECT_NEAR(player.position(), 3.0, 0.2);
}

TEST_F(MediaPlaybackTest, VideoPlayerWaitsForTheMinimumBufferAndSeeks)
{
    const QString clip = docPath("quiet.mp4");
    // Red for the first two seconds, blue for the next two, and no sound track.
    ASSERT_TRUE(makeColourVideo(clip, {{"red", 2}, {"blue", 2}}, "32x24"));
    AudioPlayer::setSilentClockRate(2.0);
    VideoPlayer player(clip, {1.5, 2.0, false});
    ASSERT_FALSE(player.open());
    EXPECT_FALSE(player.hasAudio());
    // Right after open the player is still buffering. A seek to 2.5 s before play lands in the
    // blue half, so the first frame shown must be blue and no earlier than 2.5 s.
    EXPECT_TRUE(player.isBuffering());
    player.seek(2.5);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.framesShown() > 0; }, 5000));
    EXPECT_EQ(dominantPrimary(centreColour(player.currentFrame())), "blue");
    EXPECT_GE(player.position(), 2.5);
    ASSERT_TRUE(waitUntil([&] { return player.isFinished(); }, 5000));
}

TEST_F(MediaPlaybackTest, WaveformFollowsTheSound)
{
    // One second of tone, then one of silence.
    const QString path = docPath("half.wav");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-af", "apad=pad_dur=1", path}));
    Error error;
    // Twenty buckets over the 2 s file are 0.1 s each: buckets 0 to 9 hold the tone and 10 to 19
    // the silence. The edge buckets 0, 9 and 10 are not checked.
    const auto peaks = platform::Waveform::peaks(path, 20, &error);
    ASSERT_EQ(peaks.size(), 20u) << error.description.toStdString();
    for (int i = 1; i < 9; ++i)
        EXPECT_GT(peaks[i], 0.05f) << i;
    for (int i = 11; i < 20; ++i)
        EXPECT_LT(peaks[i], 0.01f) << i;
    EXPECT_TRUE(platform::Waveform::peaks(makeFile("x.wav", "junk"), 20, &error).empty());

    // A long track in long buckets: loud for 60 s, then quiet for 60 s.
    const QString mp3 = docPath("long.mp3");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-af", "apad=pad_dur=60", "-c:a",
                           "libmp3lame", mp3}));
    // 120 s in 40 buckets gives 3 s each: the first 20 are loud and the last 20 quiet, and buckets
    // 19 and 20 at the edge are left unchecked.
    const auto outline = platform::Waveform::peaks(mp3, 40, &error);
    ASSERT_EQ(outline.size(), 40u);
    for (int i = 0; i < 19; ++i)
        EXPECT_GT(outline[i], 0.05f) << i;
    for (int i = 21; i < 40; ++i)
        EXPECT_LT(outline[i], 0.01f) << i;
    EXPECT_TRUE(error);
}

TEST_F(MediaPlaybackTest, TheRealDeviceProbeAnswersAndPlaybackEndsEitherWay)
{
    // With the variable removed the player probes for a real device. Its report must match the
    // global probe, and playback must end whether or not a device exists.
    qunsetenv("BREVANE_AUDIO_OUTPUT");
    AudioPlayer::setSilentClockRate(4.0);
    auto player = AudioPlayer::create(tone("probe.m4a", 1));
    ASSERT_TRUE(player);
    bool ended = false;
    QObject::connect(player.get(), &AudioPlayer::finishedPlaying, [&](bool) { ended = true; });
    player->play();
    EXPECT_EQ(player->hasOutputDevice(), AudioPlayer::outputDeviceAvailable());
    EXPECT_FALSE(player->outputDescription().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return ended; }, 5000));
}

namespace {
// Builds 16-bit mono PCM of a 440 Hz sine: one second at 44100 Hz is 44100 samples, or 88200
// bytes. The amplitude of 12000 is about 0.37 of full scale, above the 0.3 level checked later.
QByteArray sinePcm(double seconds, int rate)
{
    QByteArray pcm;
    const int n = int(seconds * rate);
    pcm.resize(n * 2);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < n; ++i)
        s[i] = qint16(12000 * std::sin(2 * M_PI * 440 * i / rate));
    return pcm;
}
} // namespace

TEST_F(MediaPlaybackTest, RecorderSaysThereIsNoInputAndWritesNothing)
{
    // With no input device, record must fail with the fixed no-input text and create no file, and
    // stop has nothing to report. The variable is cleared straight after, so later tests see the
    // real input.
    qputenv("BREVANE_AUDIO_INPUT", "none");
    platform::AudioRecorder recorder;
    const QString path = docPath("memo.m4a");
    const Error error = recorder.record(path);
    qunsetenv("BREVANE_AUDIO_INPUT");
    EXPECT_TRUE(error);
    EXPECT_EQ(error.description, platform::AudioRecorder::noInputDeviceText());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(recorder.stop());
}

TEST_F(MediaPlaybackTest, RecorderEncodesWhatComesInAndSkipsThePause)
{
    QBuffer input;
    input.setData(sinePcm(1.0, 44100));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    platform::AudioRecorder recorder;
    const QString path = docPath("memo.m4a");
    // Records from the buffer as 44100 Hz mono. recordFrom returns an Error, so false means
    // recording started.
    ASSERT_FALSE(recorder.recordFrom(&input, 44100, 1, path));
    ASSERT_TRUE(waitUntil([&] { return recorder.currentTime() >= 1.0; }, 3000));
    EXPECT_GT(recorder.level(), 0.3f);
    recorder.pause();
    // Two seconds appended while paused must be dropped: the saved file lasts about 1 s, not 3 s.
    input.buffer().append(sinePcm(2.0, 44100)); // arrives while paused
    waitUntil([] { return false; }, 150);
    recorder.resume();
    ASSERT_FALSE(recorder.stop());
    const auto probe = probeAudio(path);
    EXPECT_EQ(probe.first, "aac");
    EXPECT_NEAR(probe.second, 1.0, 0.05);

    // Nothing recorded: no file is left.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // Here stop returns an error, because not a single sample arrived.
    ASSERT_FALSE(recorder.recordFrom(&empty, 44100, 1, docPath("none.m4a")));
    EXPECT_TRUE(recorder.stop());
    EXPECT_FALSE(QFileInfo::exists(docPath("none.m4a")));
}
